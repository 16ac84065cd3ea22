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
  std::string page =
      "SELECT e.id, e.number, e.expense_date, e.note, e.total, e.created_at, e.partner_id, "
      "e.partner_way, " +
      query.shown + " AS shown" + query.from + query.where;
  if (!args.after.is_null()) {
    const std::vector<json> values = cursorValues(args.after, filter.sort);
    const data::KeysetCondition after = data::keysetAfter(order, values);
    page += " AND " + after.sql;
    params.insert(params.end(), after.params.begin(), after.params.end());
  }
  page += " " + data::orderClause(order) + " LIMIT ?";
  params.push_back(args.limit + 1);

  // The page's rows with every line (the page shows only the chosen type's when filtered)
  // and the partner, in one statement: one joined row per line, a row's lines together.
  std::vector<data::SortTerm> pageOrder;
  if (filter.sort == "amount") pageOrder.push_back({"pg.shown", data::SortDirection::kDesc});
  for (const char* column : {"pg.expense_date", "pg.created_at", "pg.id"})
    pageOrder.push_back({column, data::SortDirection::kDesc});
  pageOrder.push_back({"l.rowid", data::SortDirection::kAsc});
  const std::string sql =
      "SELECT pg.id, pg.number, pg.expense_date, pg.note, pg.total, pg.created_at, pg.shown, "
      "p.name, pg.partner_way, l.category_id, c.name, l.amount FROM (" +
      page +
      ") pg LEFT JOIN partner p ON p.id = pg.partner_id LEFT JOIN expense_line l ON "
      "l.expense_id = pg.id LEFT JOIN expense_category c ON c.id = l.category_id " +
      data::orderClause(pageOrder);

  // Each row's object filled in place (an initializer list would make every member a pair
  // first) as SQLite steps to its first joined row, its texts read where they lie, and its
  // lines appended as their joined rows come: the joined result is never gathered first.
  std::vector<json> rows;
  rows.reserve(static_cast<std::size_t>(args.limit) + 1);
  json* lines = nullptr;
  std::string lastId;
  ctx.db().eachWith(sql, data::Bindings{boundParams(params), nullptr}, [&](const data::RowView& row) {
    const auto id = row.get<std::string_view>(0);
    if (lines == nullptr || id != lastId) {
      if (lines != nullptr) rows.back()["lineCount"] = static_cast<std::int64_t>(lines->size());
      lastId = id;
      const std::int64_t shown = row.get<std::int64_t>(6);
      const auto date = row.get<std::string_view>(2);
      json::object_t c;
      c.emplace("d", date);
      c.emplace("c", row.get<std::int64_t>(5));
      c.emplace("i", id);
      if (filter.sort == "amount") c.emplace("s", shown);
      const auto partner = row.get<std::optional<std::string_view>>(7);
      const auto way = partner ? row.get<std::optional<std::string_view>>(8) : std::nullopt;
      const auto note = row.get<std::optional<std::string_view>>(3);
      json::object_t o;
      o.emplace("id", id);
      o.emplace("number", row.get<std::string_view>(1));
      o.emplace("expenseDate", date);
      o.emplace("note", note ? json(*note) : json());
      o.emplace("total", row.get<std::int64_t>(4));
      o.emplace("lineCount", 0);
      o.emplace("lines", json::array());
      o.emplace("partnerName", partner ? json(*partner) : json());
      o.emplace("partnerWay", way ? json(*way) : json());
      o.emplace("shownAmount", shown);
      o.emplace("cursor", json(std::move(c)));
      rows.emplace_back(std::move(o));
      lines = &rows.back()["lines"];
    }
    if (row.isNull(10)) return;  // no line (or none of a type still there)
    json::object_t l;
    l.emplace("categoryId", row.get<std::string_view>(9));
    l.emplace("categoryName", row.get<std::string_view>(10));
    l.emplace("amount", row.get<std::int64_t>(11));
    lines->push_back(json(std::move(l)));
  });
  if (lines != nullptr) rows.back()["lineCount"] = static_cast<std::int64_t>(lines->size());
  return data::pageOf(std::move(rows), static_cast<int>(args.limit));
}

}  // namespace vorn::areas::expenses
