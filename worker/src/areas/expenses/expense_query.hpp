// The one filter of the expense list and its summary: the FROM and WHERE clauses the page's
// dates, type, partner, way and search make, the amount a row shows and the list's order.
// A search runs in SQL over the folded texts of the expense key table, whatever its letters,
// and a type filter over the kept type rows, so the list pages by key with or without them. Runs on the worker thread inside the
// operation's transaction.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "data/operation_context.hpp"
#include "data/paging.hpp"

namespace vorn::areas::expenses {

struct ExpenseFilter {
  std::string search;  // folded; empty for none
  std::string from;
  std::string to;
  std::string sort = "date";
  std::string categoryId;
  std::string partnerId;
  std::string partnerWay;  // "paid_by", "charged_to", "none" or empty for any
};

ExpenseFilter expenseFilter(const std::optional<std::string>& search,
                            const std::optional<std::string>& from,
                            const std::optional<std::string>& to, const std::string& sort,
                            const std::optional<std::string>& categoryId,
                            const std::optional<std::string>& partnerId,
                            const std::optional<std::string>& partnerWay);

// The expenses the filter keeps: `e` the expense; with a search, `k` its keys; with a type
// and no search, `t` its row of that type. `shown` is the amount a row shows, its `?` values
// first; then the FROM clause and the WHERE clause with theirs.
struct ExpenseQuery {
  std::string shown;
  // How the order names the shown amount: its column, or the alias `shown` when it is
  // computed.
  std::string shownTerm;
  std::vector<nlohmann::json> shownParams;
  std::string from;
  std::string where;
  std::vector<nlohmann::json> params;
  // The alias whose date, creation and id the order walks: `k` with a search, `t` with a
  // type alone, else `e`.
  std::string order;
};

ExpenseQuery expenseQuery(data::OperationContext& ctx, const ExpenseFilter& filter);

// The list's order: with sort "amount" the shown amount first, then date, creation and id,
// all descending. `shown` names the shown amount's column.
std::vector<data::SortTerm> expenseOrder(const ExpenseQuery& query, const std::string& sort);

// Positional values bound from JSON values (which must outlive the call).
std::vector<data::Param> boundParams(const std::vector<nlohmann::json>& params);

}  // namespace vorn::areas::expenses
