// editorSaveDraft: the editor's draft saved, as a new draft or over the one it loaded.
#include "areas/documents/services.hpp"
#include "areas/editor/editor_products.hpp"
#include "areas/editor/operations.generated.hpp"

namespace vorn::areas::editor {

using nlohmann::json;

nlohmann::json editorSaveDraft(Ctx& ctx, const Args& args) {
  const json input = args.is_object() ? args.value("input", json()) : json();
  const std::string id = textArg(args, "id");
  if (id.empty()) return documents::createDraftDocument(ctx, documents::draftInputOf(input));
  documents::updateDraftDocument(ctx, id, documents::draftInputOf(input), documents::versionArg(args));
  return id;
}

}  // namespace vorn::areas::editor
