// paymentDelete: reverses every row of a voucher at one instant.
#include "areas/payments/operations.generated.hpp"
#include "areas/payments/payment_rules.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::payments {

nlohmann::json paymentDelete(Ctx& ctx, const PaymentDeleteArgs& args) {
  const VoucherRows voucher = voucherRows(ctx, args.key);
  if (voucher.rows.empty())
    throw data::DomainError("payment.voucher_not_found", "This payment no longer exists.");
  std::vector<std::string> ids;
  for (const data::Row& row : voucher.rows) ids.push_back(row.get<std::string>(0));
  // The rows stay in the books, marked as reversed, and all share one ctx.now(). voucherRows then
  // finds nothing under the key, so deleting the same voucher twice ends in
  // payment.voucher_not_found.
  reversePayments(ctx, ids, ctx.now());
  return nullptr;
}

}  // namespace vorn::areas::payments
