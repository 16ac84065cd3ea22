/*
 * Drives one exchange with the shop: syncRun settles whether this PC may exchange at all, then
 * sends the outbox, stages pulled pages in the inbox, applies them and runs the repairs. Progress
 * lives in the database rather than in memory: outbox rows go only after their push has returned,
 * and the staged mark moves together with the rows it covers. An interrupted run therefore repeats
 * work instead of skipping it. Pushing comes before pulling, and a join replaces both.
 */
#include "areas/sync/run.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <map>
#include <set>

#include "areas/cctv/services.hpp"
#include "areas/sync/record_rows.hpp"
#include "areas/sync/store.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::sync {

using nlohmann::json;
namespace asio = boost::asio;

namespace {

// Bounds one run: with the default batch of 200, at most 100,000 record groups go out, and what is
// left stays in the outbox for the next run.
constexpr int kPushRounds = 500;
constexpr int kPullPages = 500;

// "CASE tbl WHEN 'organization' THEN 1 ... END": a table's place in the list, in SQL.
std::string tablePositionSql() {
  // Places count from 1 in the order of the synced table list, and a table outside it gets 0.
  // outboxOrder negates the place to turn the order round for removals.
  std::string out = "CASE tbl";
  int n = 0;
  for (const data::SyncTable& table : data::syncTableSpec()) {
    out += " WHEN '" + std::string(table.name) + "' THEN " + std::to_string(++n);
  }
  return out + " ELSE 0 END";
}

// A discarded value tells collectGroups to leave the column out, whereas null is a real value and
// is sent. With the default folder, "vpos-desktop:images/a.jpg" goes out as "vpos-image:a.jpg".
json outgoingValue(const data::SyncTable& table, const std::string& column, json value, const std::string& imageFolder) {
  if (value.is_binary() || value.is_object() || value.is_array()) return json(json::value_t::discarded);
  if (table.name == "organization" && column == "settings") return withoutLocalKeys(value);
  if (value.is_string() && isPictureColumn(table.name, column) && !imageFolder.empty()) {
    return replaceAll(value.get<std::string>(), imageFolder, kWirePicturePrefix);
  }
  return value;
}

std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

// Fields are given only for the kinds they belong to; lastPush is for callers in C++ and is left
// out of the JSON.
json RunResult::toJson() const {
  if (kind == "synced") {
    return {{"kind", kind}, {"pushed", pushed}, {"pulled", pulled}, {"conflicts", conflicts}, {"first", first}};
  }
  if (kind == "needs_join") return {{"kind", kind}, {"head", head}};
  return {{"kind", kind}};
}

namespace {

// The outbox's (table, record) groups in the order they go out: by their earliest change,
// records before removals, parents before children (children before parents for removals),
// then by record id; at most `limit` of them, read in one pass over the outbox.
std::vector<std::pair<std::string, std::string>> outboxOrder(data::Database& db, std::int64_t limit) {
  static const std::string position = tablePositionSql();
  std::vector<std::pair<std::string, std::string>> order;
  // Time comes first, so table order decides only between groups with the same earliest time and
  // the same removal flag. A parent at place 1 and its child at place 3 sort as 1, 3 when they are
  // records, and as -3, -1 when they are removals, so the child is removed first.
  for (const data::Row& g : db.all(
           "SELECT tbl, rid, max(col = '_deleted') AS removal FROM sync_outbox GROUP BY tbl, rid "
           "ORDER BY min(at), removal, CASE WHEN max(col = '_deleted') THEN -(" + position + ") ELSE " + position +
               " END, rid LIMIT ?1",
           limit)) {
    order.emplace_back(g.get<std::string>(0), g.get<std::string>(1));
  }
  return order;
}

// The changes of the groups [first, last) of `order` as they stand in the outbox now.
OutboxBatch collectGroups(data::Database& db, TableColumns& columns,
                          const std::vector<std::pair<std::string, std::string>>& order, std::size_t first,
                          std::size_t last, const std::string& imageFolder) {
  OutboxBatch out;
  for (std::size_t i = first; i < last; ++i) {
    const auto& [tbl, rid] = order[i];
    std::set<std::string> cols;
    std::int64_t at = 0;
    for (const data::Row& r : db.all("SELECT col, at FROM sync_outbox WHERE tbl = ?1 AND rid = ?2", tbl, rid)) {
      cols.insert(r.get<std::string>(0));
      at = std::max(at, r.get<std::int64_t>(1));
      // Each row read is put on the receipt before it is known whether the group yields a change.
      // Groups that turn out to have nothing to send are thus cleared by pushOutbox too, instead
      // of coming up again every round.
      out.receipt.emplace_back(tbl, rid, r.get<std::string>(0), r.get<std::int64_t>(1));
    }
    // Sent meanwhile or gone with a leave: nothing left of the group.
    if (cols.empty()) continue;
    const data::SyncTable* table = data::findSyncTable(tbl);
    if (table == nullptr) continue;
    const json record = readRecord(db, *table, rid);
    // The table, not the outbox, decides what is sent: a removal goes out only if the record is
    // really gone, and a change noted for a record that has vanished sends nothing.
    if (record.is_null()) {
      if (cols.count("_deleted")) out.changes.push_back({{"tbl", tbl}, {"id", rid}, {"deleted", true}, {"at", at}});
      continue;
    }
    // Either mark stands for the full record, so the columns need not be noted one by one.
    const bool whole = cols.count("*") || cols.count("_revive");
    json values = json::object();
    for (const std::string& column : columns.of(db, tbl)) {
      if (table->isLocal(column)) continue;
      if (!whole && !cols.count(column)) continue;
      json value = outgoingValue(*table, column, record.value(column, json(nullptr)), imageFolder);
      if (value.is_discarded()) continue;
      values[column] = std::move(value);
    }
    // Composite keys are sent with every change, even if only another column was noted, along with
    // the statement that the record is not deleted.
    if (table->compositeKey()) {
      for (std::string_view key : table->key) values[std::string(key)] = record.value(std::string(key), json(nullptr));
      values["_deleted"] = false;
    } else if (cols.count("_revive")) {
      values["_deleted"] = false;
    }
    // Empty when, for example, only columns local to this PC were noted.
    if (!values.empty()) out.changes.push_back({{"tbl", tbl}, {"id", rid}, {"cols", values}, {"at", at}});
  }
  return out;
}

}  // namespace

OutboxBatch collectOutboxChanges(data::Database& db, int batch, const std::string& imageFolder) {
  const auto order = outboxOrder(db, batch);
  TableColumns columns;
  return collectGroups(db, columns, order, 0, order.size(), imageFolder);
}

// The order of the outbox is read once for as many groups as the run may send, and walked
// a batch at a time, so that a push costs in proportion to what it sends. Changes noted
// during the push (while a batch is on its way) are ordered again once the first reading
// is used up.
asio::awaitable<std::int64_t> pushOutbox(data::OperationContext& ctx, Transport& transport, int batch,
                                         const std::string& imageFolder, std::optional<PushAnswer>& last) {
  std::int64_t pushed = 0;
  // At least 1, or the walk below would never advance.
  const std::size_t size = static_cast<std::size_t>(std::max(batch, 1));
  TableColumns columns;
  int round = 0;
  while (round < kPushRounds) {
    // Asks for no more groups than the remaining rounds can carry: at round 0 with size 200 that
    // is 500 * 200 = 100,000. Rows noted during the walk are picked up by the next reading, and an
    // empty reading ends the push.
    const auto order = outboxOrder(ctx.db(), static_cast<std::int64_t>(kPushRounds - round) * static_cast<std::int64_t>(size));
    if (order.empty()) break;
    for (std::size_t first = 0; first < order.size() && round < kPushRounds; first += size, ++round) {
      OutboxBatch next = collectGroups(ctx.db(), columns, order, first, std::min(order.size(), first + size), imageFolder);
      // A batch without changes skips the transport but still clears its receipt and uses up a
      // round.
      if (!next.changes.empty()) {
        const std::int64_t count = static_cast<std::int64_t>(next.changes.size());
        // Sent outside any transaction and before the delete. If it throws, the rows stay in the
        // outbox and are sent again by the next run.
        last = co_await transport.push(ctx, std::move(next.changes));
        pushed += count;
      }
      // Exactly the rows sent go: a change noted meanwhile has a later time and stays.
      data::Database& db = ctx.db();
      db.transaction([&] {
        for (const auto& [tbl, rid, col, at] : next.receipt) {
          db.run("DELETE FROM sync_outbox WHERE tbl = ?1 AND rid = ?2 AND col = ?3 AND at = ?4", tbl, rid, col, at);
        }
      });
    }
  }
  co_return pushed;
}

asio::awaitable<std::int64_t> pullInbox(data::OperationContext& ctx, Transport& transport,
                                        std::optional<std::int64_t> limit) {
  const SyncState state = readState(ctx.db());
  // With cursor 40 and staged 60 the pull starts at 60, because earlier pages up to there already
  // wait in the inbox.
  std::int64_t from = std::max(state.cursor, state.staged);
  std::int64_t staged = 0;
  for (int page = 0; page < kPullPages; ++page) {
    PullAnswer answer = co_await transport.pull(ctx, from, limit);
    data::Database& db = ctx.db();
    // The rows and the staged mark are committed together; a mark saved without its rows would
    // make the next pull pass over them.
    db.transaction([&] {
      for (const PulledRow& row : answer.rows) {
        if (data::findSyncTable(row.tbl) == nullptr) continue;
        // One inbox row per record: a later arrival replaces the waiting one and lifts its hold,
        // while its count of tries is kept. The returned total counts arrivals, so a record that
        // arrives twice counts twice.
        db.run(
            "INSERT INTO sync_inbox (tbl, rid, data, deleted, seq, tries, held) VALUES (?1, ?2, ?3, ?4, ?5, 0, 0) "
            "ON CONFLICT (tbl, rid) DO UPDATE SET data = excluded.data, deleted = excluded.deleted, "
            "seq = excluded.seq, held = 0",
            row.tbl, row.id, row.data.dump(), row.deleted ? 1 : 0, row.seq);
        ++staged;
      }
      db.run("UPDATE sync_state SET staged = ?1 WHERE id = 1", answer.next);
    });
    // Also stops when the answer does not move forward, which would otherwise fetch the same page
    // until the page limit.
    if (!answer.more || answer.next <= from) break;
    from = answer.next;
  }
  co_return staged;
}

void reconcileStep(data::OperationContext& ctx) {
  data::Database& db = ctx.db();
  if (!readState(db).reconcileDue) return;
  db.transaction([&] {
    // Projects that a row still waiting in the inbox refers to are left alone.
    std::set<std::string> skip;
    for (const data::Row& r : db.all("SELECT tbl, rid, data FROM sync_inbox WHERE tbl LIKE 'cctv_%'")) {
      if (r.get<std::string>(0) == "cctv_project") {
        skip.insert(r.get<std::string>(1));
        continue;
      }
      // Unreadable data gives no object and so protects no project.
      const json data = json::parse(r.get<std::string>(2), nullptr, false);
      if (data.is_object() && data.value("project_id", json(nullptr)).is_string()) {
        skip.insert(data["project_id"].get<std::string>());
      }
    }
    const cctv::ReconcileResult result =
        cctv::reconcileCctvAfterSync(ctx, std::vector<std::string>(skip.begin(), skip.end()));
    for (const cctv::ReconcileConflict& c : result.conflicts) {
      noteConflict(db, ctx.now(), c.table, c.projectId, c.message, true);
    }
    for (const cctv::ReconcileConflict& c : result.leftAlone) {
      noteConflict(db, ctx.now(), c.table, c.projectId, c.message, true);
    }
    // Cleared in the same transaction as the repairs, so a failure leaves the mark set. keepMark
    // leaves it set as well, and the next run tries again.
    if (!result.keepMark()) db.run("UPDATE sync_state SET reconcile_due = 0 WHERE id = 1");
  });
}

asio::awaitable<RunResult> syncRun(data::OperationContext& ctx, Transport& transport, RunOptions options) {
  RunResult result;
  result.kind = "synced";
  std::exception_ptr failure;
  try {
    SyncState state = readState(ctx.db());
    bool steps = true;
    // A PC cleared in its shop registers again and joins whatever the run was asked for.
    if (!(options.quick && state.shopId && !state.takesShopRecords())) {
      const Registration shop = co_await transport.registerPc(ctx);
      // Read again, since the state may have changed while the registration was awaited.
      state = readState(ctx.db());
      const bool takeShop = state.takesShopRecords();
      // Checked before the join cases, so a PC tied to one shop never pushes to or pulls from
      // another, even when a join was asked for.
      if (state.shopId && *state.shopId != shop.shopId) {
        result.kind = "other_shop";
        steps = false;
      } else if (state.shopId && !takeShop) {
        if (state.series != shop.series) {
          ctx.db().run("UPDATE sync_state SET series = ?1 WHERE id = 1", shop.series);
        }
      } else if (shop.head > 0) {
        steps = false;
        if (options.join || takeShop) {
          co_await pullInbox(ctx, transport, options.pullLimit);
          // Numbering carries on only for a PC taking its shop's records back under an unchanged
          // series.
          joinFromInbox(ctx, shop, options.imageFolder, takeShop && state.series == shop.series);
          reconcileStep(ctx);
          noteResult(ctx.db(), ctx.now(), std::nullopt);
          result.pulled = shop.head;
        } else {
          result.kind = "needs_join";
          result.head = shop.head;
        }
      } else if (options.joinOnly) {
        result.kind = "shop_empty";
        steps = false;
      } else {
        data::Database& db = ctx.db();
        // One transaction, so the PC is never recorded as belonging to the shop without its
        // existing records being queued. Steps stay on, and the push below sends them in this same
        // run.
        db.transaction([&] {
          startRecording(db, shop.shopId, shop.series, ctx.now());
          queueAllRecords(db, ctx.now());
        });
        result.first = true;
      }
    }
    if (steps) {
      result.pushed = co_await pushOutbox(ctx, transport, options.pushBatch, options.imageFolder, result.lastPush);
      if (options.pull) {
        result.pulled = co_await pullInbox(ctx, transport, options.pullLimit);
        const ApplyOutcome applied = co_await applyInbox(ctx, options.imageFolder);
        result.conflicts = applied.conflicts;
        reconcileStep(ctx);
      }
      noteResult(ctx.db(), ctx.now(), std::nullopt);
    }
  } catch (...) {
    // Kept and handled after the block, so a second failure while noting it cannot take its place.
    failure = std::current_exception();
  }
  if (failure) {
    try {
      noteResult(ctx.db(), ctx.now(), describe(failure));
    } catch (...) {
      // The run's own failure is the one to report.
    }
    std::rethrow_exception(failure);
  }
  co_return result;
}

}  // namespace vorn::areas::sync
