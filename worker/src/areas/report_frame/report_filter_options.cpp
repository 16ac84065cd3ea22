// The records a report's filter part can choose, by name: party categories, product
// categories, expense categories, payment methods (not archived) and active staff.
#include "areas/report_frame/operations.generated.hpp"
#include "areas/report_frame/services.hpp"
#include "data/collation.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::report_frame {

using nlohmann::json;

json reportFilterOptions(Ctx& ctx, const ReportFilterOptionsArgs& args) {
  // Each part's rows as one fixed text: the key chooses among them, nothing of it reaches
  // the SQL.
  std::string_view sql;
  if (args.key == "partyCategory") {
    sql = "SELECT id, name FROM party_category WHERE org_id = ?1";
  } else if (args.key == "productCategory") {
    sql = "SELECT id, name FROM product_category WHERE org_id = ?1";
  } else if (args.key == "expenseCategory") {
    sql = "SELECT id, name FROM expense_category WHERE org_id = ?1";
  } else if (args.key == "method") {
    sql = "SELECT id, name FROM payment_method WHERE org_id = ?1 AND archived_at IS NULL";
  } else if (args.key == "staff") {
    sql = "SELECT id, name FROM staff WHERE org_id = ?1 AND active = 1";
  } else {
    throw data::DomainError("report.filter", "No filter options for " + args.key);
  }
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& row : ctx.db().all(sql, ctx.orgId()))
    rows.emplace_back(row.get<std::string>("id"), row.get<std::string>("name"));
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    const int c = data::compareNames(a.second, b.second);
    return c != 0 ? c < 0 : a.first < b.first;
  });
  json out = json::array();
  for (const auto& [id, name] : rows) out.push_back({{"id", id}, {"name", name}});
  return out;
}

}  // namespace vorn::areas::report_frame
