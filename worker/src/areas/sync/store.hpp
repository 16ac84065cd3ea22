// The sync bookkeeping kept in the shop's own database: the one sync_state row, the outbox
// the capture triggers fill, the inbox of pulled changes and the list of conflicts. Every
// function runs on the data worker thread, on the database it is given; those that write
// run inside the caller's transaction unless they say otherwise.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "data/database.hpp"

namespace vorn::areas::sync {

struct SyncState {
  bool record = false;
  std::optional<std::string> shopId;
  std::string series;
  std::int64_t cursor = 0;
  std::int64_t staged = 0;
  std::optional<std::int64_t> joinedAt;
  std::optional<std::int64_t> lastSync;
  std::optional<std::string> lastError;
  bool paused = false;
  bool reconcileDue = false;

  // In a shop without recording: the PC holds none of the shop's records yet (it was
  // cleared), and its next run takes them whole, as a joining PC does.
  bool takesShopRecords() const { return shopId.has_value() && !record; }
};

// The row; defaults when it is missing.
SyncState readState(data::Database& db);
// Distinct records waiting in the outbox, as kept beside it (pending_count.hpp).
std::int64_t pendingCount(data::Database& db);
// Whether anything waits to be sent: what a command's quick push asks, without counting.
bool hasPending(data::Database& db);

// Recording on for `shopId` with `series`; the join time kept when set, else `now`.
void startRecording(data::Database& db, const std::string& shopId, const std::string& series, std::int64_t now);
// An outbox row (table, record id, "*", now) for every row of every synced table.
void queueAllRecords(data::Database& db, std::int64_t now);
void setPaused(data::Database& db, bool paused);
// Out of the shop: nothing recorded, no shop, cursors 0, outbox and inbox emptied.
void leave(data::Database& db);
// Cursor and staged 0, inbox emptied; the outbox stays.
void resetForRefetch(data::Database& db);
// A successful run (no error) or a failed one: its message, cut to 300 characters.
void noteResult(data::Database& db, std::int64_t now, const std::optional<std::string>& error);

// Lists one conflict (reason cut to 200 characters), keeping the newest 200. `once` first
// removes an equal (table, record, reason) row, so a repeated conflict is listed once.
void noteConflict(data::Database& db, std::int64_t at, std::string_view table, std::string_view rid,
                  std::string_view reason, bool once = false);
// The newest `n` conflicts, newest first: [{id, at, tbl, rid, reason}].
nlohmann::json recentConflicts(data::Database& db, int n = 20);

// Row counts of the synced tables above 0, parties split by kind ("party:client") and
// documents by type ("document:invoice").
nlohmann::json localCounts(data::Database& db);
// True when the PC holds records of its own: a document, product, payment or expense, or a
// party other than the walk-in client.
bool hasOwnRecords(data::Database& db);

// Text of the record id of `row` (a synced table's key columns joined with '|').
std::string recordIdOf(std::string_view table, const nlohmann::json& row);

}  // namespace vorn::areas::sync
