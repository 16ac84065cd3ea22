// recurringDelete: a template goes with its queued and skipped runs; one that generated an
// invoice stays.
#include "areas/recurring/operations.generated.hpp"
#include "areas/recurring/templates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::recurring {

using nlohmann::json;

json recurringDelete(Ctx& ctx, const RecurringDeleteArgs& args) {
  readTemplate(ctx, args.id);
  if (ctx.db().get("SELECT 1 FROM recurring_run WHERE recurring_id = ?1 AND status = 'generated' LIMIT 1", args.id)) {
    throw data::DomainError("recurring.has_generated",
                            "Invoice already generated. This recurring invoice can't be deleted.");
  }
  ctx.db().run("DELETE FROM recurring_run WHERE recurring_id = ?1", args.id);
  ctx.db().run("DELETE FROM recurring_invoice WHERE id = ?1", args.id);
  return nullptr;
}

}  // namespace vorn::areas::recurring
