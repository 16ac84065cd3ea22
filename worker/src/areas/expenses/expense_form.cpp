// expenseForm: what the expense form opens with. The next number is shown, not taken; an
// existing expense's archived partner stays offered so that saving keeps it.
#include "areas/documents/services.hpp"
#include "areas/expenses/expense_reads.hpp"
#include "areas/expenses/expense_write.hpp"
#include "areas/expenses/operations.generated.hpp"

namespace vorn::areas::expenses {

using nlohmann::json;

json expenseForm(Ctx& ctx, const ExpenseFormArgs& args) {
  json expense = nullptr;
  if (args.id) {
    expense = expenseRecord(ctx, *args.id);
    if (expense.is_null()) return nullptr;
    expense.erase("createdAt");
    expense.erase("updatedAt");
  }
  const std::string keep = expense.is_object() && expense["partner"].is_object()
                               ? expense["partner"]["partnerId"].get<std::string>()
                               : std::string();
  json partners = json::array();
  for (const data::Row& row :
       ctx.db().all("SELECT id, name FROM partner WHERE org_id = ?1 AND (archived_at IS NULL OR id "
                    "= ?2) ORDER BY name COLLATE vorn_name, id",
                    ctx.orgId(), keep)) {
    partners.push_back({{"id", row.get<std::string>(0)}, {"name", row.get<std::string>(1)}});
  }
  return {{"expense", expense},
          {"nextNumber", documents::previewDocumentNumber(ctx.db(), ctx.orgId(), "expense")},
          {"types", expenseTypes(ctx)},
          {"partners", partners}};
}

}  // namespace vorn::areas::expenses
