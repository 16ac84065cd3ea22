// editorAddCustomField, editorRenameCustomField and editorDeleteCustomField: the shop's
// custom fields changed from the editor, by the rules of the settings page.
#include "areas/editor/editor_products.hpp"
#include "areas/editor/operations.generated.hpp"
#include "areas/settings/services.hpp"

namespace vorn::areas::editor {

using nlohmann::json;

nlohmann::json editorAddCustomField(Ctx& ctx, const Args& args) {
  settings::saveCustomField(
      ctx, {{"label", args.value("label", json())}, {"scope", textArg(args, "scope") == "item" ? "item" : "invoice"}});
  return nullptr;
}

nlohmann::json editorRenameCustomField(Ctx& ctx, const Args& args) {
  const std::string id = textArg(args, "id");
  // An empty id would add a field instead of renaming one.
  settings::saveCustomField(ctx, {{"id", id.empty() ? json("-") : json(id)}, {"label", args.value("label", json())}});
  return nullptr;
}

nlohmann::json editorDeleteCustomField(Ctx& ctx, const Args& args) {
  settings::deleteCustomField(ctx, textArg(args, "id"));
  return nullptr;
}

}  // namespace vorn::areas::editor
