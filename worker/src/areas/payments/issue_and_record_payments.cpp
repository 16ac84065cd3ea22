// Issuing a document with the money taken beside it: the document side issues it, this one
// applies a job's advances and records the payments. Runs in the caller's transaction on the
// worker thread.
#include "areas/documents/services.hpp"
#include "areas/payments/services.hpp"

namespace vorn::areas::payments {

std::string issueAndRecordPayments(data::OperationContext& ctx, const std::string& documentId,
                                   const std::optional<std::string>& number,
                                   const std::optional<std::string>& direction,
                                   const std::vector<IssuePayment>& payments) {
  documents::IssueOptions options;
  options.number = number;
  options.keepStoredTotal = !payments.empty();
  const std::string issued = documents::issueDocument(ctx, documentId, options);
  // An invoice of a repair job or CCTV project takes the advances paid for the job first
  // (a no-op for any other document).
  applyJobAdvances(ctx, documentId);
  if (payments.empty()) return issued;
  const std::string type =
      ctx.db().get("SELECT type FROM document WHERE id = ?1", documentId)->get<std::string>(0);
  for (const IssuePayment& payment : payments) {
    DocumentPayment receipt;
    receipt.documentId = documentId;
    receipt.direction = direction.value_or(type == "purchase" ? "out" : "in");
    receipt.amount = payment.amount;
    receipt.paidOn = payment.paidOn;
    receipt.note = payment.note;
    receipt.methodId = payment.methodId;
    receipt.slipUri = payment.slipUri;
    receipt.tendered = payment.tendered;
    recordDocumentPayment(ctx, receipt);
  }
  return issued;
}

}  // namespace vorn::areas::payments
