// templateSave: the template draft in one write: the print options of bills through the
// shop's settings write (which asks settings.manage and checks each value), then the
// organization's template, hidden list and colour. A refusal leaves everything as it was.
#include "areas/printing/bill_look.hpp"
#include "areas/printing/operations.generated.hpp"
#include "areas/settings/services.hpp"

namespace vorn::areas::printing {

nlohmann::json templateSave(Ctx& ctx, const Args& args) {
  const BillLook look = checkedLook(args);
  return ctx.db().transaction([&] {
    nlohmann::json patch = nlohmann::json::object();
    for (const std::string& key : billPrintSettings())
      if (args.contains(key)) patch[key] = args[key];
    settings::shopWrite(ctx, patch);
    settings::saveOrganization(ctx, {{"billTemplate", look.templateId},
                                     {"billHidden", look.hidden},
                                     {"invoiceTheme", look.theme},
                                     {"billBlackWhite", look.blackWhite}});
    return savedTemplateDraft(ctx);
  });
}

}  // namespace vorn::areas::printing
