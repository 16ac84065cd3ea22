// commissionTotals: how many commissions of a tab the viewer may see, what they come to and
// what was paid of them.
#include "areas/staff/commission_rows.hpp"
#include "areas/staff/operations.generated.hpp"

namespace vorn::areas::staff {

nlohmann::json commissionTotals(Ctx& ctx, const CommissionTotalsArgs& args) {
  CommissionFilter filter;
  if (args.tab == "paid") filter.statuses = {"paid"};
  if (args.tab == "unpaid") filter.statuses = {"unpaid", "partial"};
  std::int64_t count = 0;
  data::Money amount = 0;
  data::Money paid = 0;
  for (const CommissionEntry& row : commissionsForViewer(ctx, filter)) {
    ++count;
    amount += row.amount;
    paid += row.paid;
  }
  return {{"count", count}, {"amount", amount}, {"paid", paid}};
}

}  // namespace vorn::areas::staff
