// Writing an expense: the checks of a new or changed expense, its types found or made by
// name, its number, its lines and its partner, shared by the expense form, the partner
// page's entries and payroll's salary expenses. The caller checks the permission. Runs on
// the worker thread inside the caller's transaction; every check comes before the first
// write, so a refusal writes nothing.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "data/operation_context.hpp"

namespace vorn::areas::expenses {

struct ExpenseLineWrite {
  std::optional<std::string> categoryId;
  std::optional<std::string> categoryName;
  nlohmann::json amount;  // checked: a whole amount above 0
  std::optional<std::string> note;
};

struct ExpensePartnerWrite {
  std::string partnerId;
  std::string way;  // "paid_by" or "charged_to"
};

struct ExpenseWrite {
  std::optional<std::string> id;  // the expense to change; none for a new one
  std::string date;
  std::optional<std::string> note;
  std::vector<ExpenseLineWrite> lines;
  // Absent: a new expense has none and a changed one keeps its own; null: none.
  std::optional<std::optional<ExpensePartnerWrite>> partner;
  // Absent: a changed expense keeps its slip.
  std::optional<std::optional<std::string>> slipUri;
};

struct WrittenLine {
  std::string categoryId;
  std::string categoryName;
};

struct WrittenExpense {
  std::string id;
  std::string number;
  std::vector<WrittenLine> lines;
};

// Creates or changes the expense. Refusals, in this order: "expense.not_found" (a changed
// expense missing), "payroll.expense_linked" (written by a live pay run), "date.invalid",
// "expense.empty", "expense.invalid_amount" (a line or the total not a whole amount above 0
// within the money range), "expense.invalid_category" (a type id of no type of the shop),
// "category.name_required" (a line with neither), "partner.not_found" (missing, or archived
// unless a changed expense keeps it).
WrittenExpense writeExpense(data::OperationContext& ctx, const ExpenseWrite& write);

// The live pay run that wrote the expense, as {workerName, periodFrom, periodTo}, or null.
nlohmann::json livePayRunOf(data::OperationContext& ctx, const std::string& expenseId);

// "payroll.expense_linked" when a live pay run wrote the expense.
void refuseLinkedToPayRun(data::OperationContext& ctx, const std::string& expenseId);

// The shop's expense types by name, as {id, name}.
nlohmann::json expenseTypes(data::OperationContext& ctx);

}  // namespace vorn::areas::expenses
