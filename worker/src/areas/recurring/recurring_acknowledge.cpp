// recurringAcknowledge: the user lets the template run out; it no longer counts as expiring.
#include "areas/recurring/operations.generated.hpp"
#include "areas/recurring/templates.hpp"

namespace vorn::areas::recurring {

nlohmann::json recurringAcknowledge(Ctx& ctx, const RecurringAcknowledgeArgs& args) {
  readTemplate(ctx, args.id);
  ctx.db().run("UPDATE recurring_invoice SET expiry_ack = 1, updated_at = ?2 WHERE id = ?1", args.id, ctx.now());
  return nullptr;
}

}  // namespace vorn::areas::recurring
