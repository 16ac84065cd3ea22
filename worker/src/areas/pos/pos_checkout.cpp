// posCheckout: the till's sale created, issued and paid in the command's one transaction.
#include "areas/documents/services.hpp"
#include "areas/inventory/services.hpp"
#include "areas/payments/services.hpp"
#include "areas/pos/operations.generated.hpp"
#include "areas/pos/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::pos {

using data::DomainError;
using nlohmann::json;

CheckedOut checkoutSale(data::OperationContext& ctx, const TillSale& sale) {
  const std::string type = sale.draft.type.value_or("");
  if (type != "invoice" && type != "estimate") {
    throw DomainError("document.invalid_input", "The till makes invoices and estimates only");
  }
  const bool takesPayment = sale.paid && sale.total > 0;
  if (takesPayment) ctx.requirePermission("payments.record");
  const inventory::SettingsScope settings(ctx);

  documents::DraftInput input = sale.draft;
  input.partyId = sale.partyId;
  input.issueDate = sale.issueDate;
  input.isPos = type == "invoice";
  const std::string id = documents::createDraftDocument(ctx, input);

  // The page priced the cart itself; the receipt is for that sum, so it must be the one the
  // document is priced at. Issuing keeps the stored total for the same reason.
  const data::Money priced =
      ctx.db().get("SELECT total FROM document WHERE id = ?1", id)->get<std::int64_t>(0);
  if (priced != sale.total) {
    throw DomainError("document.total_changed",
                      "The total changed since the bill was shown. Check it and save again.");
  }

  std::vector<payments::IssuePayment> receipts;
  if (takesPayment) {
    payments::IssuePayment receipt;
    receipt.amount = sale.total;
    receipt.paidOn = sale.issueDate;
    receipt.tendered = sale.tendered;
    receipts.push_back(receipt);
  }
  const std::string number =
      payments::issueAndRecordPayments(ctx, id, std::nullopt, std::nullopt, receipts);
  return {id, number};
}

// The first sale after a start costs what later ones do: its receipt's voucher number counts
// the old receipts without a number once per connection, and that count is taken here, while
// the page loads, rather than inside the first sale.
void warm(Ctx& ctx) { documents::nextVoucherNumber(ctx.db(), ctx.orgId(), "in"); }

json posCheckout(Ctx& ctx, const PosCheckoutArgs& args) {
  TillSale sale;
  sale.draft = args.draft;
  sale.paid = args.paid;
  sale.total = args.total;
  sale.partyId = args.partyId;
  sale.issueDate = args.issueDate;
  // Its rules (above 0, not below the amount) are the receipt's own.
  sale.tendered = args.tendered;
  const CheckedOut done = checkoutSale(ctx, sale);
  // The number the till's next sale takes, so the page shows it without asking again.
  return {{"id", done.id}, {"number", done.number},
          {"next", documents::previewDocumentNumber(ctx.db(), ctx.orgId(), *sale.draft.type)}};
}

}  // namespace vorn::areas::pos
