/*
 * Writes a salary as an expense of one line and deletes such an expense again by its id.
 */
#include "areas/expenses/expense_write.hpp"
#include "areas/expenses/services.hpp"

namespace vorn::areas::expenses {

WrittenSalary writeSalaryExpense(data::OperationContext& ctx, const SalaryExpense& salary) {
  ExpenseWrite write;
  write.date = salary.date;
  write.note = salary.note;
  write.lines.push_back({std::nullopt, std::string(kSalaryType), salary.amount, std::nullopt});
  const WrittenExpense written = writeExpense(ctx, write);
  return {written.id, written.number};
}

void removeSalaryExpense(data::OperationContext& ctx, const std::string& expenseId) {
  // The org condition keeps an id that belongs to another org from matching anything.
  ctx.db().run("DELETE FROM expense WHERE org_id = ?1 AND id = ?2", ctx.orgId(), expenseId);
}

}  // namespace vorn::areas::expenses
