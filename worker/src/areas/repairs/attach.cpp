// At every attach the documents' service-work slot of repairs is filled: an issued invoice of
// a job takes the job's advances, and a voided one is let go by its job.
#include "areas/documents/services.hpp"
#include "areas/payments/services.hpp"
#include "areas/repairs/jobs.hpp"
#include "areas/repairs/operations.generated.hpp"

namespace vorn::areas::repairs {

namespace {

// The job's advances go onto its invoice once issued, while the invoice is still the
// customer's of the job (applyJobAdvances reads the job and its party itself).
void applyAdvancesOnIssue(data::OperationContext& ctx, const documents::ServiceDocument& doc) {
  if (doc.type != "invoice") return;
  if (!ctx.db().get("SELECT 1 FROM repair_job j JOIN document d ON d.id = j.invoice_document_id "
                    "WHERE j.invoice_document_id = ?1 AND j.party_id = d.party_id",
                    doc.id)) {
    return;
  }
  payments::applyJobAdvances(ctx, doc.id);
}

// A voided invoice no longer belongs to its job, which may be invoiced again.
void releaseOnVoid(data::OperationContext& ctx, const documents::ServiceDocument& doc) {
  if (doc.type != "invoice") return;
  auto job = ctx.db().get("SELECT id, status FROM repair_job WHERE invoice_document_id = ?1", doc.id);
  if (!job) return;
  const std::string jobId = job->get<std::string>(0);
  ctx.db().run(
      "UPDATE repair_job SET invoice_document_id = NULL, updated_at = ?2, version = version + 1 WHERE id = ?1",
      jobId, ctx.now());
  addEvent(ctx, jobId, job->get<std::string>(1), std::string("Invoice cancelled"));
}

}  // namespace

void onAttach(data::Database&) {
  documents::fillServiceHooks(documents::ServiceArea::kRepairs,
                              {.afterIssue = applyAdvancesOnIssue, .afterVoid = releaseOnVoid});
}

}  // namespace vorn::areas::repairs
