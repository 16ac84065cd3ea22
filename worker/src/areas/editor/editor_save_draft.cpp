// editorSaveDraft: the editor's draft saved, as a new draft or over the one it loaded.
#include "areas/documents/services.hpp"
#include "areas/editor/editor_products.hpp"
#include "areas/editor/operations.generated.hpp"

namespace vorn::areas::editor {

using nlohmann::json;

nlohmann::json editorSaveDraft(Ctx& ctx, const EditorSaveDraftArgs& args) {
  if (!args.id) return documents::createDraftDocument(ctx, args.input);
  documents::updateDraftDocument(ctx, *args.id, args.input, args.version);
  return *args.id;
}

}  // namespace vorn::areas::editor
