// editorIssue: the editor's issue, with the payments typed beside the bill and the
// invoice's own commission, all in the one transaction of the command.
#include "areas/documents/services.hpp"
#include "areas/payments/operations.generated.hpp"
#include "areas/payments/payment_rules.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::payments {

using nlohmann::json;

nlohmann::json editorIssue(Ctx& ctx, const Args& args) {
  const std::string documentId = args.value("documentId", "");
  // The page sends the version its save left; a draft saved elsewhere since is not issued
  // over what the page showed.
  if (const auto loaded = documents::versionArg(args)) {
    auto stored = ctx.db().get("SELECT version FROM document WHERE id = ?1 AND org_id = ?2 AND deleted_at IS NULL",
                               documentId, ctx.orgId());
    if (!stored) throw data::DomainError("document.not_found", "Document " + documentId + " not found");
    documents::checkLoadedVersion(stored->get<std::int64_t>(0), loaded);
  }
  std::vector<IssuePayment> payments;
  if (auto list = args.find("payments"); list != args.end() && list->is_array()) {
    for (const json& item : *list) payments.push_back(issuePaymentArg(item));
  }
  const std::optional<std::string> number = textArg(args, "number");
  const std::optional<std::string> direction = textArg(args, "direction");
  const std::string issued = issueAndRecordPayments(ctx, documentId, number, direction, payments);

  // A null commission is the editor's "unchanged": the stored one stays as it is.
  if (auto commission = args.find("commission");
      commission != args.end() && commission->is_object()) {
    documents::setInvoiceCommission(ctx, documentId, commissionDraftArg(*commission));
  }
  return issued;
}

}  // namespace vorn::areas::payments
