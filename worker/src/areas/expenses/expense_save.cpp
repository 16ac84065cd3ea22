// expenseSave: a new expense with the next number, or an expense changed whole (its lines
// replaced); types named on the lines are found by name or made on the spot.
#include "areas/expenses/expense_write.hpp"
#include "areas/expenses/operations.generated.hpp"

namespace vorn::areas::expenses {

using nlohmann::json;

json expenseSave(Ctx& ctx, const ExpenseSaveArgs& args) {
  ExpenseWrite write;
  write.id = args.id;
  write.date = args.expenseDate;
  write.note = args.note;
  for (const ExpenseLineInput& line : args.lines) {
    write.lines.push_back(
        {line.categoryId, line.categoryName, line.amount ? json(*line.amount) : json(), line.note});
  }
  if (args.partner) {
    write.partner.emplace();
    if (*args.partner)
      *write.partner = ExpensePartnerWrite{(*args.partner)->partnerId, (*args.partner)->way};
  }
  write.slipUri = args.slipUri;
  const WrittenExpense written = writeExpense(ctx, write);
  json lines = json::array();
  for (const WrittenLine& line : written.lines) {
    lines.push_back({{"categoryId", line.categoryId}, {"categoryName", line.categoryName}});
  }
  return {{"id", written.id}, {"number", written.number}, {"lines", lines}};
}

}  // namespace vorn::areas::expenses
