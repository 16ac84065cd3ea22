// moneyExpense: the expenses of a range by expense type or by period (5025).
#include <algorithm>

#include "areas/money_reports/operations.generated.hpp"
#include "areas/money_reports/report_rows.hpp"
#include "data/collation.hpp"

namespace vorn::areas::money_reports {

using data::Money;
using data::Row;

// Reads the expense lines of the range once into memory, then groups them by category or by
// period. By category, each line gets its own child row; by period, the lines of one category are
// merged into one child row. The grand total is built from the group sums, and its row is written
// even when nothing was found.
data::ReportDoc expenseReport(data::OperationContext& ctx, const MoneyQuery& query) {
  const Unit unit = groupingOf(query, {"month", "week", "day"}, Unit::Month);
  const bool byExpense = query.shownBy && *query.shownBy == "expense";
  struct Line {
    std::string date, categoryId, categoryName, text;
    Money amount = 0;
  };
  std::vector<Line> lines;
  // An expense with two lines gives two rows, both carrying its date and number. The line's own
  // note wins, and a blank one falls back to the note of the expense. The left join keeps lines
  // whose category has no record, and a null ?4 switches the category filter off.
  for (const Row& r : ctx.db().all(
           "SELECT e.expense_date, e.number, coalesce(nullif(trim(coalesce(el.note, '')), ''), "
           "trim(coalesce(e.note, ''))), el.category_id, coalesce(ec.name, ''), el.amount "
           "FROM expense e JOIN expense_line el ON el.expense_id = e.id "
           "LEFT JOIN expense_category ec ON ec.id = el.category_id "
           "WHERE e.org_id = ?1 AND e.expense_date BETWEEN ?2 AND ?3 AND (?4 IS NULL OR "
           "el.category_id = ?4) ORDER BY e.expense_date, e.created_at, e.id, el.rowid",
           ctx.orgId(), lowBound(query.range), highBound(query.range), query.filter.expenseCategoryId)) {
    std::string text = reports::reportDate(r.get<std::string>(0));
    // Empty parts are skipped so the text gets no doubled or trailing spaces.
    for (const std::string& part : {r.get<std::string>(1), r.get<std::string>(2)})
      if (!part.empty()) text += " " + part;
    std::string name = r.get<std::string>(4);
    lines.push_back({r.get<std::string>(0), r.get<std::string>(3), name.empty() ? "Uncategorised" : name,
                     std::move(text), r.get<std::int64_t>(5)});
  }
  data::ReportDoc doc = newDoc("Expense Report", query.range, false);
  doc.columns = {column("type", byExpense ? "Expense type" : periodHeading(unit)),
                 column("amount", curLabel("Expense Value ({cur})"), "right")};
  Money total = 0;
  // Keys are (id, name) pairs, but the name is compared first, so groups come out by name, not by
  // id. The maps also use this to tell keys apart: two keys of which neither sorts before the
  // other share one group.
  const auto byName = [](const std::pair<std::string, std::string>& a, const std::pair<std::string, std::string>& b) {
    return nameBefore(a.second, a.first, b.second, b.first);
  };
  if (byExpense) {
    std::map<std::pair<std::string, std::string>, std::vector<const Line*>, decltype(byName)> groups(byName);
    // The pointers stay valid because lines no longer grows after the query loop.
    for (const Line& line : lines) groups[{line.categoryId, line.categoryName}].push_back(&line);
    for (const auto& [category, members] : groups) {
      Money sum = 0;
      for (const Line* line : members) sum += line->amount;
      doc.rows.push_back(reportRow("group", {category.second, moneyCell(sum)}));
      for (const Line* line : members) doc.rows.push_back(reportRow("child", {line->text, moneyCell(line->amount)}));
      total += sum;
    }
  } else {
    std::map<std::string, std::map<std::pair<std::string, std::string>, Money, decltype(byName)>> periods;
    for (const Line& line : lines) {
      // try_emplace hands byName to the inner map of a new period and leaves an existing period as
      // it is.
      auto& period = periods.try_emplace(periodKeyOf(line.date, unit), byName).first->second;
      // Lines of 300 and 200 in one category and month become one child of 500.
      period[{line.categoryId, line.categoryName}] += line.amount;
    }
    // Periods run oldest first. The sum is taken in a pass of its own because the group row must
    // precede its children.
    for (const auto& [key, categories] : periods) {
      Money sum = 0;
      for (const auto& [category, amount] : categories) sum += amount;
      doc.rows.push_back(reportRow("group", {periodLabelOf(key, unit), moneyCell(sum)}));
      for (const auto& [category, amount] : categories)
        doc.rows.push_back(reportRow("child", {category.second, moneyCell(amount)}));
      total += sum;
    }
  }
  doc.rows.push_back(reportRow("total", {"Total", moneyCell(total, true)}));
  return doc;
}

nlohmann::json moneyExpense(Ctx& ctx, const MoneyExpenseArgs& args) {
  return reportDocJson(expenseReport(ctx, queryOf(args)));
}

}  // namespace vorn::areas::money_reports
