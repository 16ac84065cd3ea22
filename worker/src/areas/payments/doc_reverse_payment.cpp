// docReversePayment: reverses one payment row of a document.
#include "areas/payments/operations.generated.hpp"
#include "areas/payments/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::payments {

// Looks the payment up by organisation and id, then hands the id to reversePayments with the
// current time. An unknown id, or a row whose reversed_at is already set, is refused before that
// call is reached.
nlohmann::json docReversePayment(Ctx& ctx, const DocReversePaymentArgs& args) {
  const std::string& id = args.paymentId;
  auto row = ctx.db().get("SELECT reversed_at FROM payment WHERE org_id = ?1 AND id = ?2",
                          ctx.orgId(), id);
  if (!row) throw data::DomainError("payment.not_found", "Payment " + id + " not found");
  if (!row->isNull(0))
    throw data::DomainError("ledger.append_only", "This payment is already reversed");
  reversePayments(ctx, {id}, ctx.now());
  return nullptr;
}

}  // namespace vorn::areas::payments
