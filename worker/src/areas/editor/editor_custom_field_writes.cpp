// editorAddCustomField, editorRenameCustomField and editorDeleteCustomField: the shop's
// custom fields changed from the editor, by the rules of the settings page.
#include "areas/editor/editor_products.hpp"
#include "areas/editor/operations.generated.hpp"
#include "areas/settings/services.hpp"

namespace vorn::areas::editor {

using nlohmann::json;

nlohmann::json editorAddCustomField(Ctx& ctx, const EditorAddCustomFieldArgs& args) {
  settings::saveCustomField(ctx, {{"label", args.label}, {"scope", args.scope == "item" ? "item" : "invoice"}});
  return nullptr;
}

nlohmann::json editorRenameCustomField(Ctx& ctx, const EditorRenameCustomFieldArgs& args) {
  settings::saveCustomField(ctx, {{"id", args.id}, {"label", args.label}});
  return nullptr;
}

nlohmann::json editorDeleteCustomField(Ctx& ctx, const EditorDeleteCustomFieldArgs& args) {
  settings::deleteCustomField(ctx, args.id);
  return nullptr;
}

}  // namespace vorn::areas::editor
