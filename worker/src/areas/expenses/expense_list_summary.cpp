// expenseListSummary: the count and total of every expense the list's filter keeps, and for
// the list by date the month headers' totals from the month of the last row shown onward.
#include "areas/expenses/expense_query.hpp"
#include "areas/expenses/operations.generated.hpp"

namespace vorn::areas::expenses {

using nlohmann::json;

json expenseListSummary(Ctx& ctx, const ExpenseListSummaryArgs& args) {
  const ExpenseFilter filter = expenseFilter(args.search, args.from, args.to, args.sort,
                                             args.categoryId, args.partnerId, args.partnerWay);
  const ExpenseQuery query = expenseQuery(ctx, filter);
  std::vector<json> params = query.shownParams;
  params.insert(params.end(), query.params.begin(), query.params.end());
  const std::string rows = "SELECT " + query.order + ".expense_date AS day, " + query.shown +
                           " AS shown" + query.from + query.where;

  json answer = {{"months", json::object()}, {"sum", {{"count", 0}, {"total", 0}}}};
  auto sum = ctx.db().getWith("SELECT count(*), coalesce(sum(shown), 0) FROM (" + rows + ")",
                              data::Bindings{boundParams(params), nullptr});
  answer["sum"] = {{"count", sum->get<std::int64_t>(0)}, {"total", sum->get<std::int64_t>(1)}};

  if (filter.sort == "date" && args.through && args.through->size() >= 7) {
    const std::string month = args.through->substr(0, 7);
    params.push_back(month);
    for (const data::Row& row :
         ctx.db().allWith("SELECT substr(day, 1, 7) AS month, sum(shown) FROM (" + rows +
                              ") WHERE substr(day, 1, 7) >= ? GROUP BY month",
                          data::Bindings{boundParams(params), nullptr})) {
      answer["months"][row.get<std::string>(0)] = row.get<std::int64_t>(1);
    }
  }
  return answer;
}

}  // namespace vorn::areas::expenses
