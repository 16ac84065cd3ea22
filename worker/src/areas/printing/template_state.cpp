// templateState: what the invoice template page starts from.
#include "areas/printing/bill_look.hpp"
#include "areas/printing/operations.generated.hpp"
#include "areas/settings/services.hpp"

namespace vorn::areas::printing {

nlohmann::json templateState(Ctx& ctx, const TemplateStateArgs&) {
  const nlohmann::json org = settings::organizationView(ctx.db(), ctx.orgId());
  const nlohmann::json shop = settings::readSettings(ctx.db(), ctx.orgId());
  // A key that is missing, null or not a text reads as empty text.
  auto text = [&](const char* key) {
    const nlohmann::json& value = org.value(key, nlohmann::json());
    return value.is_string() ? value.get<std::string>() : std::string();
  };
  std::string signedBy = text("personName");
  // A name of spaces only counts as none, so "  " falls back to the shop's name, as it does in
  // templatePreview.
  if (signedBy.find_first_not_of(" \t\r\n") == std::string::npos) signedBy = text("name");
  // A shop with no `productCategories` setting counts as having it on.
  return {{"draft", savedTemplateDraft(ctx)},
          {"templates", templatePicker()},
          {"productCategories", shop.value("productCategories", true) == true},
          {"signedBy", signedBy}};
}

}  // namespace vorn::areas::printing
