// expenseFilterOptions: the types and partners the list's filters offer; partners archived
// since keep their place so that their expenses can still be found.
#include "areas/expenses/expense_write.hpp"
#include "areas/expenses/operations.generated.hpp"

namespace vorn::areas::expenses {

using nlohmann::json;

json expenseFilterOptions(Ctx& ctx, const ExpenseFilterOptionsArgs&) {
  json partners = json::array();
  for (const data::Row& row : ctx.db().all(
           "SELECT p.id, p.name FROM partner p WHERE p.org_id = ?1 AND (p.archived_at IS NULL OR "
           "EXISTS (SELECT 1 FROM expense e WHERE e.partner_id = p.id)) ORDER BY p.name COLLATE "
           "vorn_name, p.id",
           ctx.orgId())) {
    partners.push_back({{"id", row.get<std::string>(0)}, {"name", row.get<std::string>(1)}});
  }
  return {{"types", expenseTypes(ctx)}, {"partners", partners}};
}

}  // namespace vorn::areas::expenses
