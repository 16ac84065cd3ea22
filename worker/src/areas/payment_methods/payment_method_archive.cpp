#include "areas/payment_methods/payment_method_rules.hpp"

namespace vorn::areas::payment_methods {

using nlohmann::json;

// Payments that name the method keep it; it only leaves the pickers and the default.
json paymentMethodArchive(Ctx& ctx, const PaymentMethodArchiveArgs& args) {
  const std::string id = namedMethod(ctx, args.id).id;
  ctx.db().run(
      "UPDATE payment_method SET archived_at = ?2, is_default = 0, updated_at = ?2, "
      "version = version + 1 WHERE id = ?1 AND archived_at IS NULL",
      id, ctx.now());
  return nullptr;
}

}  // namespace vorn::areas::payment_methods
