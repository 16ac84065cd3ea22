// editorSaveLayout, editorEnsureOwner and editorCreateService: the small records the editor
// makes on the spot.
#include "areas/editor/editor_products.hpp"
#include "areas/editor/operations.generated.hpp"
#include "areas/products/services.hpp"
#include "areas/settings/services.hpp"
#include "areas/staff/services.hpp"

namespace vorn::areas::editor {

using nlohmann::json;

// A field that was not sent stays out of the patch, while an empty list that was sent goes in.
// With neither field sent, nothing is saved.
nlohmann::json editorSaveLayout(Ctx& ctx, const EditorSaveLayoutArgs& args) {
  json patch = json::object();
  if (args.formHidden) patch["formHidden"] = *args.formHidden;
  if (args.billHidden) patch["billHidden"] = *args.billHidden;
  if (!patch.empty()) settings::saveOrganization(ctx, patch);
  return nullptr;
}

nlohmann::json editorEnsureOwner(Ctx& ctx, const EditorEnsureOwnerArgs&) {
  staff::ensureOwnerRecord(ctx);
  return nullptr;
}

nlohmann::json editorCreateService(Ctx& ctx, const EditorCreateServiceArgs& args) {
  const json row = products::createProduct(
      ctx, {{"name", args.name}, {"kind", "service"}, {"unit", args.unit}, {"saleRate", args.rate}});
  // The created row supplies just the id. Reading the product again through lineProduct gives the
  // editor the same shape as its other products, or null if it is not found.
  auto product = lineProduct(ctx, row["id"].get<std::string>());
  return product ? *product : json();
}

}  // namespace vorn::areas::editor
