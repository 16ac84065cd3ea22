// recurringSetStatus: stops or activates a template; one activated queues what is due.
#include "areas/recurring/operations.generated.hpp"
#include "areas/recurring/templates.hpp"

namespace vorn::areas::recurring {

using nlohmann::json;

json recurringSetStatus(Ctx& ctx, const RecurringSetStatusArgs& args) {
  readTemplate(ctx, args.id);
  ctx.db().run("UPDATE recurring_invoice SET status = ?2, updated_at = ?3, version = version + 1 WHERE id = ?1",
               args.id, args.status, ctx.now());
  if (args.status == "active") queueDue(ctx, args.id);
  return nullptr;
}

}  // namespace vorn::areas::recurring
