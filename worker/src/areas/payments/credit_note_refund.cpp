// creditNoteRefund: pays out part or all of a credit note's balance to its client, as one
// payment out on the credit note (never a voucher).
#include "areas/payments/credit_notes.hpp"
#include "areas/payments/operations.generated.hpp"
#include "areas/payments/payment_rules.hpp"
#include "areas/payments/services.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::payments {

using data::DomainError;

nlohmann::json creditNoteRefund(Ctx& ctx, const CreditNoteRefundArgs& args) {
  // Called for its refusal alone, the parsed value being dropped: 2026-02-30 ends here with
  // "date.invalid".
  data::parseIsoDate(args.paidOn);
  const CreditNote note = issuedCreditNote(ctx, args.creditNoteId);
  const data::Money left = creditBalance(ctx, note);
  if (args.amount <= 0) throw DomainError("credit.invalid_amount", "A refund needs an amount above 0");
  // Taking exactly what is left is allowed and brings the balance to 0.
  if (args.amount > left) {
    throw DomainError("credit.refund_exceeds_balance",
                      "Refund of " + std::to_string(args.amount) + " with " + std::to_string(left) + " left");
  }
  // Stays empty when no method is named and the shop has no active cash method; the payment is
  // then posted without one.
  std::optional<std::string> method;
  // An unknown id is refused rather than replaced by cash.
  if (args.methodId) {
    method = methodOrAutomatic(ctx, args.methodId);
  } else if (auto cash = ctx.db().get(
                 "SELECT id FROM payment_method WHERE org_id = ?1 AND kind = 'cash' AND archived_at IS NULL "
                 "ORDER BY created_at, id LIMIT 1",
                 ctx.orgId())) {
    method = cash->get<std::string>(0);
  }
  PaymentRow row;
  // This link makes the refund count: creditBalance sums the standing payments whose document is
  // the note.
  row.documentId = note.id;
  row.partyId = note.partyId;
  row.direction = "out";
  // A receipt with direction "out" gets no voucher number and stays off the list of money paid
  // out.
  row.kind = "receipt";
  row.methodId = method;
  row.amount = args.amount;
  row.paidOn = args.paidOn;
  row.note = trimmedText(args.note);
  row.slipUri = trimmedText(args.slipUri);
  row.createdAt = ctx.now();
  postPayment(ctx, row);
  return nullptr;
}

}  // namespace vorn::areas::payments
