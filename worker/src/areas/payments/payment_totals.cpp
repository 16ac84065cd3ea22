// paymentTotals: how many vouchers the filters keep and their sum.
#include "areas/payments/operations.generated.hpp"
#include "areas/payments/payment_list.hpp"

namespace vorn::areas::payments {

nlohmann::json paymentTotals(Ctx& ctx, const PaymentTotalsArgs& args) {
  return voucherTotals(ctx, filtersOf(args));
}

}  // namespace vorn::areas::payments
