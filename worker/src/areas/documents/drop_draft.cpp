// dropDraft: deletes a draft with its lines; a repair job or CCTV project whose invoice it
// was lets go of it.
#include "areas/documents/doc_kinds.hpp"
#include "areas/documents/drafts.hpp"
#include "areas/documents/operations.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::documents {

using data::DomainError;
using nlohmann::json;

void dropDraft(const DocScope& scope, const std::string& id) {
  auto& db = scope.db;
  auto stored = db.get("SELECT type, status, number FROM document WHERE org_id = ?1 AND id = ?2 AND deleted_at IS NULL",
                       scope.orgId, id);
  if (!stored) throw DomainError("document.not_found", "Document " + id + " not found");
  if (stored->get<std::string>(1) != "draft") {
    throw DomainError("document.not_draft", stored->get<std::optional<std::string>>(2).value_or(id) + " is not a draft");
  }
  scope.require(permissionFor(stored->get<std::string>(0), DocAction::kSaveDraft));

  if (auto job = db.get("SELECT id, status FROM repair_job WHERE invoice_document_id = ?1", id)) {
    db.run("UPDATE repair_job SET invoice_document_id = NULL, updated_at = ?2, version = version + 1 WHERE id = ?1",
           job->get<std::string>(0), scope.now);
    db.run("INSERT INTO repair_job_event (id, org_id, job_id, status, note, \"by\", at) "
           "VALUES (?1, ?2, ?3, ?4, 'Invoice cancelled', ?5, ?6)",
           data::newId(), scope.orgId, job->get<std::string>(0), job->get<std::string>(1), scope.staffId, scope.now);
  }
  if (auto project = db.get("SELECT id FROM cctv_project WHERE invoice_document_id = ?1", id)) {
    db.run("UPDATE cctv_project SET invoice_document_id = NULL, updated_at = ?2, version = version + 1 WHERE id = ?1",
           project->get<std::string>(0), scope.now);
    db.run("INSERT INTO cctv_event (id, org_id, project_id, kind, document_id, \"by\", at) "
           "VALUES (?1, ?2, ?3, 'invoice_cancelled', ?4, ?5, ?6)",
           data::newId(), scope.orgId, project->get<std::string>(0), id, scope.staffId, scope.now);
  }
  db.run("DELETE FROM document WHERE id = ?1", id);
}

data::Operation dropDraftOperation() {
  // The permission depends on the kind; dropDraft checks it itself.
  return {"dropDraft",
          data::OperationKind::kCommand,
          documentTopicList(),
          false,
          "",
          "deletes a draft document",
          data::SyncRun([](data::OperationContext& ctx, const json& args) -> json {
            // Inside the command's own transaction (see createDraft).
            dropDraft(scopeOf(ctx), args.value("id", ""));
            return nullptr;
          })};
}

}  // namespace vorn::areas::documents
