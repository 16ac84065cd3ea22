// editorSaveLayout, editorEnsureOwner and editorCreateService: the small records the editor
// makes on the spot.
#include "areas/editor/editor_products.hpp"
#include "areas/editor/operations.generated.hpp"
#include "areas/products/services.hpp"
#include "areas/settings/services.hpp"
#include "areas/staff/services.hpp"

namespace vorn::areas::editor {

using nlohmann::json;

nlohmann::json editorSaveLayout(Ctx& ctx, const Args& args) {
  json patch = json::object();
  for (const char* list : {"formHidden", "billHidden"}) {
    if (args.is_object() && args.contains(list)) patch[list] = args[list];
  }
  if (!patch.empty()) settings::saveOrganization(ctx, patch);
  return nullptr;
}

nlohmann::json editorEnsureOwner(Ctx& ctx, const Args&) {
  staff::ensureOwnerRecord(ctx);
  return nullptr;
}

nlohmann::json editorCreateService(Ctx& ctx, const Args& args) {
  const json row = products::createProduct(
      ctx, {{"name", args.value("name", json())},
            {"kind", "service"},
            {"unit", args.value("unit", json())},
            {"saleRate", args.value("rate", json())}});
  auto product = lineProduct(ctx, row["id"].get<std::string>());
  return product ? *product : json();
}

}  // namespace vorn::areas::editor
