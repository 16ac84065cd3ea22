// paymentPage: one page of vouchers with the group totals the page shows as headers.
#include "areas/payments/operations.generated.hpp"
#include "areas/payments/payment_list.hpp"

namespace vorn::areas::payments {

nlohmann::json paymentPage(Ctx& ctx, const Args& args) { return voucherPage(ctx, args); }

}  // namespace vorn::areas::payments
