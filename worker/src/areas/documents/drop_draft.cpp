// dropDraft: deletes a draft with its lines; a repair job or CCTV project whose invoice it
// was lets go of it.
#include "areas/documents/doc_kinds.hpp"
#include "areas/documents/drafts.hpp"
#include "areas/documents/operations.generated.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::documents {

using data::DomainError;
using nlohmann::json;

// The row is read before the permission is asked, because the kind of document decides which
// permission applies; a missing or issued document is therefore refused first. Several tables are
// written with no transaction opened here, so the caller's must cover them.
void dropDraftDocument(data::OperationContext& ctx, const std::string& id) {
  auto& db = ctx.db();
  auto stored = db.get("SELECT type, status, number FROM document WHERE org_id = ?1 AND id = ?2 AND deleted_at IS NULL",
                       ctx.orgId(), id);
  if (!stored) throw DomainError("document.not_found", "Document " + id + " not found");
  if (stored->get<std::string>(1) != "draft") {
    // Names the document by its number, or by its id when it has none.
    throw DomainError("document.not_draft", stored->get<std::optional<std::string>>(2).value_or(id) + " is not a draft");
  }
  ctx.requirePermission(permissionFor(stored->get<std::string>(0), DocAction::kSaveDraft));

  if (auto job = db.get("SELECT id, status FROM repair_job WHERE invoice_document_id = ?1", id)) {
    // The link is cleared while the document still exists, so the job does not point at a deleted
    // row.
    db.run("UPDATE repair_job SET invoice_document_id = NULL, updated_at = ?2, version = version + 1 WHERE id = ?1",
           job->get<std::string>(0), ctx.now());
    // The job keeps its status; the event repeats the one read above and only adds the note.
    db.run("INSERT INTO repair_job_event (id, org_id, job_id, status, note, \"by\", at) "
           "VALUES (?1, ?2, ?3, ?4, 'Invoice cancelled', ?5, ?6)",
           data::newId(), ctx.orgId(), job->get<std::string>(0), job->get<std::string>(1), ctx.currentStaffId(), ctx.now());
  }
  if (auto project = db.get("SELECT id FROM cctv_project WHERE invoice_document_id = ?1", id)) {
    db.run("UPDATE cctv_project SET invoice_document_id = NULL, updated_at = ?2, version = version + 1 WHERE id = ?1",
           project->get<std::string>(0), ctx.now());
    db.run("INSERT INTO cctv_event (id, org_id, project_id, kind, document_id, \"by\", at) "
           "VALUES (?1, ?2, ?3, 'invoice_cancelled', ?4, ?5, ?6)",
           data::newId(), ctx.orgId(), project->get<std::string>(0), id, ctx.currentStaffId(), ctx.now());
  }
  // Names just the document row. The lines must go with it, which the drafts test checks by
  // counting them.
  db.run("DELETE FROM document WHERE id = ?1", id);
}

json dropDraft(Ctx& ctx, const DropDraftArgs& args) {
  // The permission depends on the kind; dropDraftDocument checks it itself.
  dropDraftDocument(ctx, args.id);
  // Becomes a JSON null, as a drop has no result to return.
  return nullptr;
}

}  // namespace vorn::areas::documents
