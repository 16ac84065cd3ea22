// editorDropFresh: the editor leaves a draft it made from another document (a conversion or
// a delivery note) without keeping it. Only such a draft, never saved again, is dropped:
// anything the user saved stays.
#include "areas/documents/services.hpp"
#include "areas/editor/editor_products.hpp"
#include "areas/editor/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::editor {

nlohmann::json editorDropFresh(Ctx& ctx, const EditorDropFreshArgs& args) {
  const std::string& id = args.id;
  auto row = ctx.db().get(
      "SELECT status, version, source_document_id IS NOT NULL FROM document "
      "WHERE id = ?1 AND org_id = ?2 AND deleted_at IS NULL",
      id, ctx.orgId());
  if (!row) throw data::DomainError("document.not_found", "Document " + id + " not found");
  if (row->get<std::string>(0) != "draft") throw data::DomainError("document.not_draft", id + " is not a draft");
  if (row->get<std::int64_t>(1) != 1 || !row->get<bool>(2)) {
    throw data::DomainError("document.not_fresh", id + " was saved and is kept");
  }
  documents::dropDraftDocument(ctx, id);
  return nullptr;
}

}  // namespace vorn::areas::editor
