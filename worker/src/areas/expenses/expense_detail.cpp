// expenseDetail: one expense with its lines, its partner and the live pay run that wrote it.
#include "areas/expenses/expense_reads.hpp"
#include "areas/expenses/expense_write.hpp"
#include "areas/expenses/operations.generated.hpp"

namespace vorn::areas::expenses {

using nlohmann::json;

json expenseDetail(Ctx& ctx, const ExpenseDetailArgs& args) {
  json detail = expenseRecord(ctx, args.id);
  if (detail.is_null()) return nullptr;
  detail.erase("version");
  detail["payroll"] = livePayRunOf(ctx, args.id);
  return detail;
}

}  // namespace vorn::areas::expenses
