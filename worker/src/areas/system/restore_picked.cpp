// restorePicked (command, all topics): brings the picked records back from the attached
// backup, after a forced safety copy of the data in use, in one transaction: nothing
// changes when a record would collide with a unique name or number, or would point at a
// missing record. Stock batches and costs are worked out again afterwards.
//
//   args:   as restorePreview
//   answer: {added, replaced, skipped: [{kind, label, count}], queued, revived}
//   errors: "permission.denied", "backup.not_attached", "backup.safety_copy_failed",
//           "restore.conflict", "restore.broken_references"
#include "areas/system/clear_checks.hpp"
#include "areas/system/operations.generated.hpp"
#include "areas/system/restore_set.hpp"
#include "areas/system/shop_rules.hpp"
#include "data/safety_copy.hpp"

namespace vorn::areas::system {

using nlohmann::json;

boost::asio::awaitable<json> restorePicked(Ctx& ctx, RestorePickedArgs args) {
  requireShopOwner(ctx);
  requireAttached(ctx.db());
  const json picks = picksJson(args.picks);
  const json choices = args.choices ? json(*args.choices) : json::object();
  co_await data::requireSafetyCopy(ctx, "nothing was changed");
  json outcome = applyRestore(ctx, picks, choices);
  announceWholeShop(ctx);
  co_return outcome;
}

}  // namespace vorn::areas::system
