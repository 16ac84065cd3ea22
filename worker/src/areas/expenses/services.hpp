// What other areas use of the expenses: payroll's salary expense. A pay run writes its
// salary as an expense of one "Salary" line and keeps its id (pay_run.expense_id); while the
// run is live the expense refuses changes and deletion ("payroll.expense_linked"), and
// voiding the run removes it. Runs on the data worker thread inside the caller's
// transaction; the caller checks its own permission.
#pragma once

#include <optional>
#include <string>

#include "data/money.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::expenses {

struct SalaryExpense {
  std::string date;        // the day the pay was given
  data::Money amount = 0;  // above 0
  std::optional<std::string> note;
};

struct WrittenSalary {
  std::string id;
  std::string number;
};

// The name of the type salary expenses are written under; the shop's type of that name
// (ignoring case) when it has one, else made on the first salary.
inline constexpr const char* kSalaryType = "Salary";

// Writes the salary expense with the next expense number. Refuses as an expense save does
// ("date.invalid", "expense.invalid_amount").
WrittenSalary writeSalaryExpense(data::OperationContext& ctx, const SalaryExpense& salary);

// Removes a pay run's salary expense and its lines, before or after the run is voided (the
// schema then clears the run's link). Nothing when it is already gone.
void removeSalaryExpense(data::OperationContext& ctx, const std::string& expenseId);

}  // namespace vorn::areas::expenses
