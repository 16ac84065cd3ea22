// editorIssue: the editor's issue, with the payments typed beside the bill and the
// invoice's own commission, all in the one transaction of the command.
#include "areas/documents/services.hpp"
#include "areas/payments/operations.generated.hpp"
#include "areas/payments/payment_rules.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::payments {

// The page's partyId is the draft's, already saved; it is never read here.
nlohmann::json editorIssue(Ctx& ctx, const EditorIssueArgs& args) {
  const std::string& documentId = args.documentId;
  // The page sends the version its save left; a draft saved elsewhere since is not issued
  // over what the page showed.
  if (args.version) {
    auto stored = ctx.db().get("SELECT version FROM document WHERE id = ?1 AND org_id = ?2 AND deleted_at IS NULL",
                               documentId, ctx.orgId());
    if (!stored) throw data::DomainError("document.not_found", "Document " + documentId + " not found");
    documents::checkLoadedVersion(stored->get<std::int64_t>(0), args.version);
  }
  std::vector<IssuePayment> payments;
  if (args.payments) {
    for (const IssuedPayment& item : *args.payments) payments.push_back(issuePaymentOf(item));
  }
  const std::string issued = issueAndRecordPayments(ctx, documentId, trimmedText(args.number),
                                                    trimmedText(args.direction), payments);

  // A null commission is the editor's "unchanged": the stored one stays as it is.
  if (args.commission) documents::setInvoiceCommission(ctx, documentId, commissionDraftOf(*args.commission));
  return issued;
}

}  // namespace vorn::areas::payments
