/*
 * Turns the list's raw filter arguments into SQL pieces that the page and the summary assemble
 * alike. The filter is normalized first, then expenseQuery picks the table that leads (search
 * keys, type rows or the expenses themselves) and adds the remaining conditions, and expenseOrder
 * names the sort columns on that leading table. Placeholders are positional, so a caller must bind
 * shownParams before params, as the shown amount stands ahead of FROM and WHERE.
 */
#include "areas/expenses/expense_query.hpp"

#include "areas/expenses/expense_keys.hpp"
#include "data/collation.hpp"
#include "data/dates.hpp"

namespace vorn::areas::expenses {

using nlohmann::json;

namespace {

// A date bound that is not a date is no bound at all, as in every list of the shop.
std::string dateOrEmpty(const std::optional<std::string>& text) {
  if (!text || text->empty()) return {};
  try {
    data::parseIsoDate(*text);
    return *text;
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

ExpenseFilter expenseFilter(const std::optional<std::string>& search,
                            const std::optional<std::string>& from,
                            const std::optional<std::string>& to, const std::string& sort,
                            const std::optional<std::string>& categoryId,
                            const std::optional<std::string>& partnerId,
                            const std::optional<std::string>& partnerWay) {
  ExpenseFilter filter;
  // Folded because search_text holds folded text; a search that folds to nothing counts as no
  // search.
  filter.search = data::foldName(search.value_or(""));
  filter.from = dateOrEmpty(from);
  filter.to = dateOrEmpty(to);
  // Any other value falls back to date, so later code meets just these two.
  filter.sort = sort == "amount" ? "amount" : "date";
  filter.categoryId = categoryId.value_or("");
  filter.partnerId = partnerId.value_or("");
  filter.partnerWay = partnerWay.value_or("");
  return filter;
}

ExpenseQuery expenseQuery(data::OperationContext& ctx, const ExpenseFilter& filter) {
  ExpenseQuery query;
  if (!filter.search.empty()) {
    // The keys lead: a search walks their index in the list's order.
    query.order = "k";
    query.from = " FROM " + expenseKeysFrom(ctx.db()) + " k JOIN expense e ON e.id = k.expense_id";
    // instr takes the search literally, so % and _ are no wildcards as they would be with LIKE.
    query.where = " WHERE k.org_id = ? AND instr(k.search_text, ?) > 0";
    query.params.push_back(ctx.orgId());
    query.params.push_back(filter.search);
    if (filter.categoryId.empty()) {
      query.shown = "e.total";
    } else {
      // With lines of 300 and 200 of the type and 1000 of another, this shows 500. Its placeholder
      // sits in the select list, hence the separate shownParams.
      query.shown =
          "(SELECT coalesce(sum(sl.amount), 0) FROM expense_line sl WHERE sl.expense_id = e.id "
          "AND sl.category_id = ?)";
      query.shownParams.push_back(filter.categoryId);
      // Without this, expenses having no line of the type would be listed with 0.
      query.where +=
          " AND EXISTS (SELECT 1 FROM expense_line fl WHERE fl.expense_id = e.id AND "
          "fl.category_id = ?)";
      query.params.push_back(filter.categoryId);
    }
    // Ordering by the alias `shown`, which the caller must give the column, avoids repeating the
    // subquery and its placeholder.
    query.shownTerm = query.shown == "e.total" ? "e.total" : "shown";
  } else if (!filter.categoryId.empty()) {
    // The type's rows lead: one range of their index holds the type's expenses in either
    // order, each with the sum of its lines of that type.
    query.order = "t";
    query.shown = "t.shown";
    query.shownTerm = "t.shown";
    query.from =
        " FROM " + expenseTypeRowsFrom(ctx.db()) + " t JOIN expense e ON e.id = t.expense_id";
    query.where = " WHERE t.org_id = ? AND t.category_id = ?";
    query.params.push_back(ctx.orgId());
    query.params.push_back(filter.categoryId);
  } else {
    query.order = "e";
    query.shown = "e.total";
    query.shownTerm = "e.total";
    query.from = " FROM expense e";
    query.where = " WHERE e.org_id = ?";
    query.params.push_back(ctx.orgId());
  }
  // The dates are tested on the leading table, whose index holds them; the partner is tested on
  // `e`, as the key tables lack it.
  const std::string& o = query.order;
  if (!filter.from.empty()) {
    query.where += " AND " + o + ".expense_date >= ?";
    query.params.push_back(filter.from);
  }
  if (!filter.to.empty()) {
    query.where += " AND " + o + ".expense_date <= ?";
    query.params.push_back(filter.to);
  }
  // "none" overrides a given partnerId.
  if (filter.partnerWay == "none") {
    query.where += " AND e.partner_id IS NULL";
  } else {
    if (!filter.partnerId.empty()) {
      query.where += " AND e.partner_id = ?";
      query.params.push_back(filter.partnerId);
    }
    // Any other way adds no condition.
    if (filter.partnerWay == "paid_by" || filter.partnerWay == "charged_to") {
      query.where += " AND e.partner_way = ?";
      query.params.push_back(filter.partnerWay);
    }
  }
  return query;
}

std::vector<data::SortTerm> expenseOrder(const ExpenseQuery& query, const std::string& sort) {
  using data::SortDirection;
  const std::string& o = query.order;
  std::vector<data::SortTerm> terms;
  if (sort == "amount") terms.push_back({query.shownTerm, SortDirection::kDesc});
  terms.push_back({o + ".expense_date", SortDirection::kDesc});
  terms.push_back({o + ".created_at", SortDirection::kDesc});
  // The id settles ties of date and creation, so paging by key has one definite order. Cursor
  // values must follow these terms one for one.
  terms.push_back({o + (o == "e" ? ".id" : ".expense_id"), SortDirection::kDesc});
  return terms;
}

// Keeps the order, on which the positional placeholders depend.
std::vector<data::Param> boundParams(const std::vector<json>& params) {
  std::vector<data::Param> out;
  out.reserve(params.size());
  for (const json& value : params) out.push_back(data::toParam(value));
  return out;
}

}  // namespace vorn::areas::expenses
