// paymentTotals: how many vouchers the filters keep and their sum.
#include "areas/payments/operations.generated.hpp"
#include "areas/payments/payment_list.hpp"

namespace vorn::areas::payments {

nlohmann::json paymentTotals(Ctx& ctx, const Args& args) {
  Money total = 0;
  const std::vector<VoucherListRow> rows = listVouchers(ctx, args);
  for (const VoucherListRow& row : rows) total += row.amount;
  return {{"count", rows.size()}, {"total", total}};
}

}  // namespace vorn::areas::payments
