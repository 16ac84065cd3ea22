// One sync run: register this PC with the shop when needed, push the outbox, pull the
// shop's changes into the inbox and apply them, placing records whose parents have not
// arrived yet later and settling name clashes. Runs on the data worker thread as a long
// operation: it never holds a transaction across an await, and applies the inbox in slices
// of one transaction each, letting the worker's queue run between them. On failure the
// run's message is noted in sync_state and the failure thrown on; outbox and inbox are
// kept, so the next run continues from the same place.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "areas/sync/transport.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::sync {

inline constexpr const char* kLocalPicturePrefix = "vpos-desktop:images/";
inline constexpr const char* kWirePicturePrefix = "vpos-image:";

struct RunOptions {
  bool quick = false;
  bool pull = true;  // false: push only
  bool join = false;
  bool joinOnly = false;  // a staff account: never starts an empty shop
  int pushBatch = 200;
  std::optional<std::int64_t> pullLimit;
  std::string imageFolder = kLocalPicturePrefix;
};

struct RunResult {
  std::string kind;  // "synced", "needs_join", "other_shop", "shop_empty"
  std::int64_t pushed = 0;
  std::int64_t pulled = 0;
  std::int64_t conflicts = 0;
  bool first = false;
  std::int64_t head = 0;
  // The last push answer, for the controller's caught-up sequence.
  std::optional<PushAnswer> lastPush;

  nlohmann::json toJson() const;
};

boost::asio::awaitable<RunResult> syncRun(data::OperationContext& ctx, Transport& transport, RunOptions options);

// The next batch of the outbox as changes to send, and the outbox rows it stands for.
struct OutboxBatch {
  nlohmann::json changes = nlohmann::json::array();
  std::vector<std::tuple<std::string, std::string, std::string, std::int64_t>> receipt;  // tbl, rid, col, at
};
OutboxBatch collectOutboxChanges(data::Database& db, int batch, const std::string& imageFolder);

// Pushes the outbox in batches; answers the number of changes sent.
boost::asio::awaitable<std::int64_t> pushOutbox(data::OperationContext& ctx, Transport& transport, int batch,
                                                const std::string& imageFolder, std::optional<PushAnswer>& last);
// Pulls from max(cursor, staged) into the inbox; answers the number of rows staged.
boost::asio::awaitable<std::int64_t> pullInbox(data::OperationContext& ctx, Transport& transport,
                                               std::optional<std::int64_t> limit);

// What one apply did.
struct ApplyOutcome {
  std::int64_t applied = 0;
  std::int64_t conflicts = 0;
};
// Applies the inbox in slices. Throws "sync.waiting_for_records" when records still wait
// for parents that may arrive any moment.
boost::asio::awaitable<ApplyOutcome> applyInbox(data::OperationContext& ctx, const std::string& imageFolder);

// Builds this PC's shop records from the inbox (a PC joining a shop that has records).
// `keepNumbers`: the PC numbers on with its series in the same shop (a cleared PC taking
// the shop's records back), so each document type's next number stays at least where it was
// here, and no number it gave is given again.
void joinFromInbox(data::OperationContext& ctx, const Registration& shop, const std::string& imageFolder,
                   bool keepNumbers = false);

// The repairs after a sync, when reconcile_due is set: advances and CCTV projects.
void reconcileStep(data::OperationContext& ctx);

}  // namespace vorn::areas::sync
