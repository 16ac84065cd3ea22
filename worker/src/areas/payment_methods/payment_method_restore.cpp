#include "areas/payment_methods/payment_method_rules.hpp"

namespace vorn::payment_methods {

using nlohmann::json;

json paymentMethodRestore(Ctx& ctx, const Args& args) {
  data::Database& db = ctx.db();
  const auto id = args.value("id", std::string());
  const json method = methodJson(db, ctx.orgId(), id);
  if (method["archivedAt"].is_null()) return nullptr;
  checkedName(db, ctx.orgId(), method["name"], id);
  db.run(
      "UPDATE payment_method SET archived_at = NULL, updated_at = ?2, version = version + 1 "
      "WHERE id = ?1",
      id, ctx.now());
  return nullptr;
}

}  // namespace vorn::payment_methods
