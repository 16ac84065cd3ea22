/*
 * Makes one active method the shop's default. The method is looked up and refused if unknown or
 * archived before anything is written, so a refusal leaves the present default in place.
 */
#include "areas/payment_methods/payment_method_rules.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::payment_methods {

using nlohmann::json;

// At most one default: every other default of the shop is cleared first.
json paymentMethodDefault(Ctx& ctx, const PaymentMethodDefaultArgs& args) {
  data::Database& db = ctx.db();
  const NamedMethod named = namedMethod(ctx, args.id);
  const std::string& id = named.id;
  if (named.archived()) {
    throw data::DomainError("payment_method.archived", "an archived method cannot be the default");
  }
  // The chosen method is left out here and the next update skips it if already default, so
  // repeating the command changes no row and no version.
  db.run(
      "UPDATE payment_method SET is_default = 0, updated_at = ?2, version = version + 1 "
      "WHERE org_id = ?1 AND is_default = 1 AND id <> ?3",
      ctx.orgId(), ctx.now(), id);
  db.run(
      "UPDATE payment_method SET is_default = 1, updated_at = ?2, version = version + 1 "
      "WHERE id = ?1 AND is_default = 0",
      id, ctx.now());
  return nullptr;
}

}  // namespace vorn::areas::payment_methods
