// commissionInvoices: the issued invoices a commission of their own can be added to (those
// without one), searched by number or client name ignoring case, newest first. A viewer who
// sees only their own commissions picks only among the invoices they made.
#include <stdexcept>

#include "areas/staff/commission_rows.hpp"
#include "areas/staff/operations.generated.hpp"
#include "data/collation.hpp"

namespace vorn::areas::staff {

using data::SortDirection;
using nlohmann::json;

// The statement grows piece by piece with unnumbered placeholders, so each value must be pushed in
// the order in which its question mark appears.
json commissionInvoices(Ctx& ctx, const CommissionInvoicesArgs& args) {
  // One list drives both the sorting and the cursor condition, which must agree or pages would
  // skip or repeat invoices. The id makes the order complete when date and creation time are
  // equal.
  static const std::vector<data::SortTerm> order = {{"d.issue_date", SortDirection::kDesc},
                                                    {"d.created_at", SortDirection::kDesc},
                                                    {"d.id", SortDirection::kDesc}};
  // Only a commission on the whole invoice (no line_id) excludes it; commissions on single lines
  // do not.
  std::string sql =
      "SELECT d.id, d.number, p.name AS party_name, d.total, d.issue_date, d.created_at "
      "FROM document d JOIN party p ON p.id = d.party_id "
      "WHERE d.org_id = ? AND d.type = 'invoice' AND d.status = 'issued' AND d.deleted_at IS NULL "
      "AND NOT EXISTS (SELECT 1 FROM commission c WHERE c.document_id = d.id AND c.line_id IS NULL)";
  std::vector<json> params{ctx.orgId()};
  if (const std::optional<std::string> agent = viewerAgent(ctx)) {
    sql += " AND d.created_by = ?";
    params.push_back(*agent);
  }
  const std::string search = data::foldName(args.search);
  if (!search.empty()) {
    sql += " AND (fold_name(coalesce(d.number, '')) LIKE ? ESCAPE '!' OR fold_name(p.name) LIKE ? ESCAPE '!')";
    // Pushed twice, once for the number and once for the client name.
    params.push_back(data::likeContains(search));
    params.push_back(data::likeContains(search));
  }
  if (!args.after.is_null()) {
    const json& c = args.after;
    if (!c.is_object() || !c.contains("d") || !c.contains("c") || !c.contains("i")) {
      throw std::invalid_argument("commissionInvoices: the cursor is {d, c, i}");
    }
    // Same order as the sort terms: issue date, creation time, id.
    const std::vector<json> values = {c.at("d"), c.at("c"), c.at("i")};
    data::KeysetCondition condition = data::keysetAfter(order, values);
    sql += " AND " + condition.sql;
    params.insert(params.end(), condition.params.begin(), condition.params.end());
  }
  sql += " " + data::orderClause(order) + " LIMIT ?";
  // Asks for one row more than the page holds, 21 for a limit of 20, so that pageOf can tell
  // whether more follow.
  params.push_back(args.limit + 1);

  std::vector<data::Param> bound;
  for (const json& value : params) bound.push_back(data::toParam(value));
  std::vector<json> rows;
  for (const data::Row& row : ctx.db().allWith(sql, data::Bindings{bound, nullptr})) {
    const auto number = row.get<std::optional<std::string>>("number");
    // Each row carries its own cursor, with the three members that args.after must have to
    // continue behind that row. A missing number is answered as null.
    rows.push_back({{"id", row.get<std::string>("id")},
                    {"number", number ? json(*number) : json(nullptr)},
                    {"partyName", row.get<std::string>("party_name")},
                    {"total", row.get<std::int64_t>("total")},
                    {"cursor",
                     {{"d", row.get<std::string>("issue_date")},
                      {"c", row.get<std::int64_t>("created_at")},
                      {"i", row.get<std::string>("id")}}}});
  }
  return data::pageOf(std::move(rows), static_cast<int>(args.limit));
}

}  // namespace vorn::areas::staff
