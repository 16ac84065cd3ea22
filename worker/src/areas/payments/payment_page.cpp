// paymentPage: one page of vouchers with the group totals the page shows as headers.
#include "areas/payments/operations.generated.hpp"
#include "areas/payments/payment_list.hpp"

namespace vorn::areas::payments {

nlohmann::json paymentPage(Ctx& ctx, const PaymentPageArgs& args) {
  nlohmann::json filters = filtersOf(args);
  filters["after"] = args.after;
  filters["limit"] = args.limit;
  return voucherPage(ctx, filters);
}

}  // namespace vorn::areas::payments
