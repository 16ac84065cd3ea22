/*
 * Gates a clear and announces its result. checkBeforeClear throws a DomainError at the first
 * condition that fails, and its normal return is the permission to remove records. It relies on
 * the copy time remembered for the open database, so clearSafetyCopy must have accepted a copy
 * beforehand.
 */
#include "areas/system/clear_checks.hpp"

#include "areas/system/services.hpp"
#include "areas/system/shop_rules.hpp"
#include "data/domain_error.hpp"
#include "data/safety_copy.hpp"
#include "data/topics.hpp"

namespace vorn::areas::system {

using nlohmann::json;

namespace {

// How fresh the last sync must be before records of a syncing shop are cleared.
constexpr std::int64_t kSyncFreshMs = 120000;

}  // namespace

void announceWholeShop(data::OperationContext& ctx) {
  std::vector<std::string> topics(data::allTopics().begin(), data::allTopics().end());
  ctx.changed(topics);
}

boost::asio::awaitable<void> checkBeforeClear(data::OperationContext& ctx, std::string confirm, bool onlyCopy,
                                              ClearKind kind) {
  requireShopOwner(ctx);
  if (confirm != "CLEAR") {
    throw data::DomainError("clear.confirm", "The confirmation word was not typed");
  }
  data::Database& db = ctx.db();
  const std::int64_t now = ctx.now();
  const std::optional<std::int64_t> madeAt = clearCopyTime(db);
  // A copy time later than now is refused like a missing one, so a clock set back cannot stretch
  // the window.
  if (!madeAt || *madeAt > now || now - *madeAt > kClearCopyValidMs) {
    throw data::DomainError("clear.safety_copy_needed", "A safety copy of the last 10 minutes is needed first");
  }
  if (shopSyncs(db)) {
    // Sync now; whatever became of it, the state it left decides.
    co_await syncNowQuietly(ctx);
    data::Database& synced = ctx.db();
    auto status = synced.get("SELECT last_sync, last_error FROM sync_state WHERE id = 1");
    // The clock is read again because the sync took time. A last sync 120000 ms ago still passes,
    // one 180000 ms ago does not.
    const bool fresh = status && status->isNull(1) && !status->isNull(0) &&
                       ctx.now() - status->get<std::int64_t>(0) <= kSyncFreshMs;
    if (!fresh) throw data::DomainError("clear.offline", "The shop must be reached and in sync first");
    if (kind == ClearKind::kThisPc && pendingRecords(synced) > 0) {
      throw data::DomainError("clear.unsent", "Some changes of this PC are not sent yet");
    }
  } else if (!onlyCopy) {
    throw data::DomainError("clear.only_copy", "This PC holds the only copy of the records: tick that to go on");
  }
  co_await data::requireSafetyCopy(ctx, "nothing was cleared");
  // Reached only when nothing refused, so a failed attempt leaves the accepted copy usable until
  // it is too old.
  forgetClearCopy(ctx.db());
}

}  // namespace vorn::areas::system
