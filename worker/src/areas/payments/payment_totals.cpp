// paymentTotals: how many vouchers the filters keep and their sum.
#include "areas/payments/operations.generated.hpp"
#include "areas/payments/payment_list.hpp"

namespace vorn::areas::payments {

nlohmann::json paymentTotals(Ctx& ctx, const Args& args) { return voucherTotals(ctx, args); }

}  // namespace vorn::areas::payments
