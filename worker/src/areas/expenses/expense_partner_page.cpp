// expensePartnerPage: a partner's account as the partners area computes it, with the expense
// types and payment modes its "Add Entry" dialog offers; null for no partner of the shop.
#include "areas/expenses/expense_write.hpp"
#include "areas/expenses/operations.generated.hpp"
#include "areas/partners/services.hpp"
#include "areas/payment_methods/services.hpp"

namespace vorn::areas::expenses {

using nlohmann::json;

json expensePartnerPage(Ctx& ctx, const ExpensePartnerPageArgs& args) {
  const auto partner = partners::partnerBrief(ctx, args.id);
  if (!partner) return nullptr;
  json methods = json::array();
  for (const data::Row& row :
       ctx.db().all("SELECT id, name FROM payment_method WHERE org_id = ?1 AND archived_at IS "
                    "NULL ORDER BY name COLLATE vorn_name, id",
                    ctx.orgId())) {
    methods.push_back({{"id", row.get<std::string>(0)}, {"name", row.get<std::string>(1)}});
  }
  const std::optional<std::string> preselected = payment_methods::preselectedPaymentMethod(ctx);
  return {
      {"partner", {{"id", partner->id}, {"name", partner->name}, {"archived", partner->archived}}},
      {"account", partners::partnerAccountJson(ctx, partner->id)},
      {"types", expenseTypes(ctx)},
      {"methods", methods},
      {"defaultMethodId", preselected ? json(*preselected) : json()}};
}

}  // namespace vorn::areas::expenses
