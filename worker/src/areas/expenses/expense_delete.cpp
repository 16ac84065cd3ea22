// expenseDelete: an expense and its lines, unless a live pay run wrote it.
#include "areas/expenses/expense_write.hpp"
#include "areas/expenses/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::expenses {

nlohmann::json expenseDelete(Ctx& ctx, const ExpenseDeleteArgs& args) {
  if (!ctx.db().get("SELECT 1 FROM expense WHERE org_id = ?1 AND id = ?2", ctx.orgId(), args.id)) {
    throw data::DomainError("expense.not_found", "This expense no longer exists.");
  }
  refuseLinkedToPayRun(ctx, args.id);
  ctx.db().run("DELETE FROM expense WHERE id = ?1", args.id);
  return nullptr;
}

}  // namespace vorn::areas::expenses
