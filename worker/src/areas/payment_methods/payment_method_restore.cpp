/*
 * Brings an archived method back into use, though not as the default, since archiving cleared that
 * mark.
 */
#include "areas/payment_methods/payment_method_rules.hpp"

namespace vorn::areas::payment_methods {

using nlohmann::json;

json paymentMethodRestore(Ctx& ctx, const PaymentMethodRestoreArgs& args) {
  data::Database& db = ctx.db();
  const NamedMethod named = namedMethod(ctx, args.id);
  const std::string& id = named.id;
  // An active method is left untouched, version included.
  if (!named.archived()) return nullptr;
  // Called only for its refusal: another active method may have taken the name meanwhile.
  checkedName(db, ctx.orgId(), named.method["name"].get<std::string>(), id);
  db.run(
      "UPDATE payment_method SET archived_at = NULL, updated_at = ?2, version = version + 1 "
      "WHERE id = ?1",
      id, ctx.now());
  return nullptr;
}

}  // namespace vorn::areas::payment_methods
