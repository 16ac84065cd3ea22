// recurringCounts: the queued runs, the active templates running out within 30 days that
// nobody let expire, and whether this PC queues runs.
#include "areas/recurring/operations.generated.hpp"
#include "areas/recurring/templates.hpp"

namespace vorn::areas::recurring {

using nlohmann::json;

json recurringCounts(Ctx& ctx, const RecurringCountsArgs&) {
  const std::string today = todayOf(ctx);
  const std::int64_t queued =
      ctx.db()
          .get("SELECT count(*) FROM recurring_run r JOIN recurring_invoice t ON t.id = r.recurring_id "
               "WHERE t.org_id = ?1 AND r.status = 'queued'",
               ctx.orgId())
          ->get<std::int64_t>(0);
  std::int64_t expiring = 0;
  for (const Template& tpl : activeTemplates(ctx)) {
    if (!tpl.expiryAck && endingSoon(tpl.schedule, today)) ++expiring;
  }
  return {{"queued", queued}, {"expiring", expiring}, {"queues", queuesHere(ctx)}};
}

}  // namespace vorn::areas::recurring
