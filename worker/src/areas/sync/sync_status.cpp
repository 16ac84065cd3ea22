// syncStatus (query): where this PC stands in the shop's sync, for the sync page, the
// status pill and the first-start screens (setup: {kind: "checking" | "ask" | "otherShop" |
// "staffEmpty" | "failed" | "staffWaiting", ...} or null).
#include "areas/documents/services.hpp"
#include "areas/sync/controller.hpp"
#include "areas/sync/operations.generated.hpp"
#include "areas/sync/store.hpp"

namespace vorn::areas::sync {

using nlohmann::json;

// Reads the stored state once and adds what the controller holds only in memory, such as the error
// code, live and setup.
json syncStatus(Ctx& ctx, const SyncStatusArgs&) {
  data::Database& db = ctx.db();
  Controller& c = controllerOf(ctx);
  const SyncState state = readState(db);
  const bool on = state.shopId && !state.paused;
  // The inner LIMIT caps the figure: 3 conflicts give 3, while 400 give 50. With sync paused or no
  // shop joined the answer is 0 without a query.
  const std::int64_t conflicts =
      on ? db.get("SELECT count(*) FROM (SELECT id FROM sync_conflict ORDER BY id DESC LIMIT 50)")->get<std::int64_t>(0)
         : 0;
  auto prefix = db.get("SELECT prefix FROM document_sequence WHERE org_id = ?1 AND doc_type = 'invoice'", ctx.orgId());
  // Only a missing invoice row falls back to INV; a row whose prefix is null gives an empty
  // prefix.
  const std::string invoicePrefix = prefix ? prefix->get<std::optional<std::string>>(0).value_or("") : "INV";
  std::string example;
  try {
    // A prefix or series the formatter refuses must not fail the whole status, so series B would
    // then show as B1.
    example = documents::formatDocumentNumber(invoicePrefix, state.series, 1);
  } catch (const std::exception&) {
    example = state.series + "1";
  }
  json setup = c.setup;
  // A setup set by the controller wins. The staff notice goes into the local copy, so c.setup
  // stays null.
  if (setup.is_null() && c.waitingForStaffRow(ctx)) setup = {{"kind", "staffWaiting"}};
  return {{"phase", c.shownPhase(ctx)},
          {"lastSync", state.lastSync ? json(*state.lastSync) : json(nullptr)},
          {"error", c.errorCode ? json(*c.errorCode) : json(nullptr)},
          {"pending", pendingCount(db)},
          {"series", state.series},
          {"conflicts", conflicts},
          {"shopRecords", c.shopRecords ? json(*c.shopRecords) : json(nullptr)},
          {"limitReset", c.limitUntil ? json(*c.limitUntil) : json(nullptr)},
          {"inShop", state.shopId.has_value()},
          {"paused", state.paused},
          {"approved", c.link.approved},
          {"live", c.live},
          {"setup", setup},
          {"seriesExample", example}};
}

}  // namespace vorn::areas::sync
