// repairInvoice: starts the job's invoice, an empty draft for the job's customer that the
// user fills with the parts and services and issues; the job holds it from now on.
#include "areas/documents/services.hpp"
#include "areas/repairs/jobs.hpp"
#include "areas/repairs/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::repairs {

using data::DomainError;
using nlohmann::json;

json repairInvoice(Ctx& ctx, const RepairInvoiceArgs& args) {
  const Job job = readJob(ctx, args.id);
  if (job.invoiceId) throw DomainError("repair.invoice_exists", "This repair job already has an invoice.");
  if (job.status != "ready" && job.status != "returned") {
    throw DomainError("repair.not_ready_for_invoice", "The repair job is not ready to be invoiced.");
  }
  const json draft = {{"type", "invoice"},
                      {"partyId", job.partyId},
                      {"issueDate", todayOf(ctx)},
                      {"discountLevel", "item"},
                      {"note", "Repair job " + job.number},
                      {"lines", json::array()}};
  const std::string documentId = documents::createDraftDocument(ctx, documents::draftInputOf(draft));
  ctx.db().run(
      "UPDATE repair_job SET invoice_document_id = ?2, updated_at = ?3, version = version + 1 WHERE id = ?1",
      job.id, documentId, ctx.now());
  return {{"documentId", documentId}};
}

}  // namespace vorn::areas::repairs
