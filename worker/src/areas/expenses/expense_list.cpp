// expenseList: a page of expenses, newest first or by the amount shown, continuing after the
// last row shown by the keys of its order, so rows added or removed between pages are
// neither skipped nor shown twice.
#include "areas/expenses/expense_query.hpp"
#include "areas/expenses/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::expenses {

using nlohmann::json;

namespace {

// The cursor's values in the order's terms: {s: shown, d: date, c: created, i: id}.
std::vector<json> cursorValues(const json& after, const std::string& sort) {
  const bool valid = after.is_object() && after.contains("d") && after["d"].is_string() &&
                     after.contains("c") && after["c"].is_number_integer() && after.contains("i") &&
                     after["i"].is_string() &&
                     (sort != "amount" || (after.contains("s") && after["s"].is_number_integer()));
  if (!valid) throw std::invalid_argument("expenseList: the cursor is not one of this order");
  std::vector<json> values;
  if (sort == "amount") values.push_back(after["s"]);
  values.push_back(after["d"]);
  values.push_back(after["c"]);
  values.push_back(after["i"]);
  return values;
}

}  // namespace

json expenseList(Ctx& ctx, const ExpenseListArgs& args) {
  const ExpenseFilter filter = expenseFilter(args.search, args.from, args.to, args.sort,
                                             args.categoryId, args.partnerId, args.partnerWay);
  const ExpenseQuery query = expenseQuery(ctx, filter);
  const std::vector<data::SortTerm> order = expenseOrder(query, filter.sort);

  std::vector<json> params = query.shownParams;
  params.insert(params.end(), query.params.begin(), query.params.end());
  std::string sql = "SELECT e.id, e.number, e.expense_date, e.note, e.total, e.created_at, " +
                    query.shown + " AS shown" + query.from + query.where;
  if (!args.after.is_null()) {
    const std::vector<json> values = cursorValues(args.after, filter.sort);
    const data::KeysetCondition after = data::keysetAfter(order, values);
    sql += " AND " + after.sql;
    params.insert(params.end(), after.params.begin(), after.params.end());
  }
  sql += " " + data::orderClause(order) + " LIMIT ?";
  params.push_back(args.limit + 1);

  std::vector<json> rows;
  std::string ids;
  for (const data::Row& row : ctx.db().allWith(sql, data::Bindings{boundParams(params), nullptr})) {
    const std::string id = row.get<std::string>(0);
    const std::int64_t shown = row.get<std::int64_t>(6);
    json cursor = {{"d", row.get<std::string>(2)}, {"c", row.get<std::int64_t>(5)}, {"i", id}};
    if (filter.sort == "amount") cursor["s"] = shown;
    rows.push_back({{"id", id},
                    {"number", row.get<std::string>(1)},
                    {"expenseDate", row.get<std::string>(2)},
                    {"note", row.isNull(3) ? json() : json(row.get<std::string>(3))},
                    {"total", row.get<std::int64_t>(4)},
                    {"lineCount", 0},
                    {"lines", json::array()},
                    {"partnerName", nullptr},
                    {"partnerWay", nullptr},
                    {"shownAmount", shown},
                    {"cursor", cursor}});
  }
  json page = data::pageOf(std::move(rows), static_cast<int>(args.limit));

  // Every line of a row (the page shows only the chosen type's when filtered) and its partner.
  for (json& row : page["rows"]) {
    const std::string id = row["id"];
    for (const data::Row& line :
         ctx.db().all("SELECT l.category_id, c.name, l.amount FROM expense_line l JOIN "
                      "expense_category c ON "
                      "c.id = l.category_id WHERE l.expense_id = ?1 ORDER BY l.rowid",
                      id)) {
      row["lineCount"] = row["lineCount"].get<std::int64_t>() + 1;
      row["lines"].push_back({{"categoryId", line.get<std::string>(0)},
                              {"categoryName", line.get<std::string>(1)},
                              {"amount", line.get<std::int64_t>(2)}});
    }
    if (auto partner = ctx.db().get(
            "SELECT p.name, e.partner_way FROM expense e JOIN partner p ON p.id = e.partner_id "
            "WHERE e.id = ?1",
            id)) {
      row["partnerName"] = partner->get<std::string>(0);
      row["partnerWay"] = partner->get<std::string>(1);
    }
  }
  return page;
}

}  // namespace vorn::areas::expenses
