// docReceive: money received (or paid) on one document, the rest written off when asked.
// The party, the direction and the balance come from the document itself, never from the
// page, so a stale page cannot write off more than is due or book money to someone else.
#include "areas/payment_methods/services.hpp"
#include "areas/payments/operations.generated.hpp"
#include "areas/payments/payment_rules.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::payments {


// The page's partyId, direction and balance are what it showed; they are never read.
nlohmann::json docReceive(Ctx& ctx, const DocReceiveArgs& args) {
  const std::string& documentId = args.documentId;
  auto doc =
      ctx.db().get("SELECT type FROM document WHERE org_id = ?1 AND id = ?2 AND deleted_at IS NULL",
                   ctx.orgId(), documentId);
  if (!doc)
    throw data::DomainError("document.not_found", "Payments are recorded against a document");
  const std::string_view direction = directionOf(doc->get<std::string>(0));
  const Money amount = paymentAmount(args.amount);
  const bool writeOff = args.writeOff;
  const Money balance = documentBalance(ctx, documentId).balance;

  DocumentPayment payment;
  payment.documentId = documentId;
  // A type that takes no payments is refused by the recording itself.
  payment.direction = direction.empty() ? "in" : std::string(direction);
  payment.paidOn = args.paidOn;
  payment.methodId = payment_methods::preselectedPaymentMethod(ctx);
  payment.note = trimmedText(args.note);
  if (amount > 0 || !writeOff) {
    payment.amount = amount;
    payment.slipUri = trimmedText(args.slipUri);
    if (args.tendered) payment.tendered = paymentAmount(*args.tendered);
    recordDocumentPayment(ctx, payment);
  }
  if (writeOff && balance - amount > 0) {
    payment.kind = "writeoff";
    payment.amount = balance - amount;
    payment.slipUri.reset();
    payment.tendered.reset();
    recordDocumentPayment(ctx, payment);
  }
  return nullptr;
}

}  // namespace vorn::areas::payments
