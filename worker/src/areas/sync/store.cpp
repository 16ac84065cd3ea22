/*
 * Keeps a PC's sync position, switches and last result in one database row, and the outbox, inbox
 * and conflict list in step with it. Nothing is cached in memory: each call reads or writes the
 * database it is given. startRecording creates the row; the other functions here only update it,
 * so before it exists their updates match nothing. Leaving and refetching reset the positions
 * together with the inbox.
 */
#include "areas/sync/store.hpp"

#include "areas/sync/pending_count.hpp"
#include "data/capture.hpp"

namespace vorn::areas::sync {

using nlohmann::json;

namespace {

constexpr std::size_t kErrorChars = 300;
constexpr std::size_t kReasonChars = 200;
constexpr int kKeptConflicts = 200;

// Cuts UTF-8 text to at most `chars` characters, never inside one.
std::string cutChars(std::string_view text, std::size_t chars) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character; any other byte starts one. The cut falls at
    // the start of the first character too many: "añb" is four bytes, and with `chars` 2 it is cut
    // at byte 3, giving "añ".
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (count == chars) return std::string(text.substr(0, i));
      ++count;
    }
  }
  return std::string(text);
}

// A table name cannot be a bound parameter, so it goes into the SQL text; callers here pass names
// from the sync table spec.
std::string sqlName(std::string_view name) { return "\"" + std::string(name) + "\""; }

// Booleans become "1" or "0", the form SQLite stores them in, and null becomes empty text.
std::string keyText(const json& value) {
  if (value.is_null()) return "";
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  return value.dump();
}

}  // namespace

SyncState readState(data::Database& db) {
  SyncState state;
  auto row = db.get(
      "SELECT record, shop_id, series, cursor, staged, joined_at, last_sync, last_error, paused, reconcile_due "
      "FROM sync_state WHERE id = 1");
  // Without a row the defaults say not recording, no shop and both positions 0.
  if (!row) return state;
  state.record = row->get<std::int64_t>(0) != 0;
  state.shopId = row->get<std::optional<std::string>>(1);
  state.series = row->get<std::optional<std::string>>(2).value_or("");
  state.cursor = row->get<std::int64_t>(3);
  state.staged = row->get<std::int64_t>(4);
  state.joinedAt = row->get<std::optional<std::int64_t>>(5);
  state.lastSync = row->get<std::optional<std::int64_t>>(6);
  state.lastError = row->get<std::optional<std::string>>(7);
  state.paused = row->get<std::int64_t>(8) != 0;
  state.reconcileDue = row->get<std::int64_t>(9) != 0;
  return state;
}

std::int64_t pendingCount(data::Database& db) { return keptPendingCount(db); }

bool hasPending(data::Database& db) {
  return db.get("SELECT EXISTS (SELECT 1 FROM sync_outbox)")->get<std::int64_t>(0) != 0;
}

void startRecording(data::Database& db, const std::string& shopId, const std::string& series, std::int64_t now) {
  // The update below would match nothing on a database that has no row yet.
  db.run("INSERT OR IGNORE INTO sync_state (id) VALUES (1)");
  db.run(
      "UPDATE sync_state SET record = 1, shop_id = ?1, series = ?2, joined_at = coalesce(joined_at, ?3), "
      "last_error = NULL WHERE id = 1",
      shopId, series, now);
}

void queueAllRecords(data::Database& db, std::int64_t now) {
  db.transaction([&] {
    for (const data::SyncTable& table : data::syncTableSpec()) {
      // `WHERE true` is needed: without it SQLite's parser takes ON for a join condition of the
      // SELECT. A record already queued whole only gets the new time.
      db.run("INSERT INTO sync_outbox (tbl, rid, col, at) SELECT ?1, " + data::recordIdSql(table, sqlName(table.name)) +
                 ", '*', ?2 FROM " + sqlName(table.name) + " WHERE true ON CONFLICT (tbl, rid, col) DO UPDATE SET at = excluded.at",
             table.name, now);
    }
  });
}

void setPaused(data::Database& db, bool paused) {
  if (paused) {
    // Pausing also clears the last error; resuming leaves it alone.
    db.run("UPDATE sync_state SET paused = 1, last_error = NULL WHERE id = 1");
  } else {
    db.run("UPDATE sync_state SET paused = 0 WHERE id = 1");
  }
}

void leave(data::Database& db) {
  db.transaction([&] {
    db.run(
        "UPDATE sync_state SET record = 0, shop_id = NULL, series = '', cursor = 0, staged = 0, joined_at = NULL, "
        "last_error = NULL, paused = 0, reconcile_due = 0 WHERE id = 1");
    emptyOutbox(db);
    db.run("DELETE FROM sync_inbox");
  });
}

void resetForRefetch(data::Database& db) {
  // One transaction, so the positions never stand past changes the inbox has lost.
  db.transaction([&] {
    db.run("UPDATE sync_state SET cursor = 0, staged = 0 WHERE id = 1");
    db.run("DELETE FROM sync_inbox");
  });
}

void noteResult(data::Database& db, std::int64_t now, const std::optional<std::string>& error) {
  if (error) {
    // last_sync stays, so it still tells when a run last succeeded.
    db.run("UPDATE sync_state SET last_error = ?1 WHERE id = 1", cutChars(*error, kErrorChars));
  } else {
    db.run("UPDATE sync_state SET last_sync = ?1, last_error = NULL WHERE id = 1", now);
  }
}

void noteConflict(data::Database& db, std::int64_t at, std::string_view table, std::string_view rid,
                  std::string_view reason, bool once) {
  // Cut before the delete, which compares with reasons stored already cut.
  const std::string cut = cutChars(reason, kReasonChars);
  if (once) db.run("DELETE FROM sync_conflict WHERE tbl = ?1 AND rid = ?2 AND reason = ?3", table, rid, cut);
  db.run("INSERT INTO sync_conflict (at, tbl, rid, reason) VALUES (?1, ?2, ?3, ?4)", at, table, rid, cut);
  // Counts by id, not by rows: with a newest id of 250, ids up to 50 go. Gaps left by `once` count
  // too, so fewer than 200 rows may remain.
  db.run("DELETE FROM sync_conflict WHERE id <= (SELECT max(id) FROM sync_conflict) - ?1", kKeptConflicts);
}

json recentConflicts(data::Database& db, int n) {
  json out = json::array();
  for (const data::Row& row :
       db.all("SELECT id, at, tbl, rid, reason FROM sync_conflict ORDER BY id DESC LIMIT ?1", n)) {
    out.push_back(row.toJson());
  }
  return out;
}

json localCounts(data::Database& db) {
  json counts = json::object();
  for (const data::SyncTable& table : data::syncTableSpec()) {
    const std::string name(table.name);
    if (name == "party" || name == "document") {
      const char* split = name == "party" ? "kind" : "type";
      for (const data::Row& row : db.all("SELECT " + std::string(split) + ", count(*) FROM " + name + " GROUP BY 1 ORDER BY 1")) {
        // A null kind or type is counted under the bare prefix, such as "party:".
        counts[name + ":" + row.get<std::optional<std::string>>(0).value_or("")] = row.get<std::int64_t>(1);
      }
      continue;
    }
    const std::int64_t n = db.get("SELECT count(*) FROM " + sqlName(name))->get<std::int64_t>(0);
    if (n > 0) counts[name] = n;
  }
  return counts;
}

bool hasOwnRecords(data::Database& db) {
  // IS NOT also counts a party whose name is null, which <> would pass over.
  return db
      .get(
          "SELECT EXISTS (SELECT 1 FROM document) OR EXISTS (SELECT 1 FROM product) OR EXISTS (SELECT 1 FROM payment) "
          "OR EXISTS (SELECT 1 FROM expense) OR EXISTS (SELECT 1 FROM party WHERE name IS NOT 'Walk-In-Customer')")
      ->get<std::int64_t>(0) != 0;
}

std::string recordIdOf(std::string_view table, const json& row) {
  const data::SyncTable* spec = data::findSyncTable(table);
  if (spec == nullptr) return "";
  std::string id;
  for (std::size_t i = 0; i < spec->key.size(); ++i) {
    if (i > 0) id += '|';
    auto it = row.find(std::string(spec->key[i]));
    // A missing column adds no text but keeps its separator: a two-column key with only the second
    // value "x" gives "|x".
    if (it != row.end()) id += keyText(*it);
  }
  return id;
}

}  // namespace vorn::areas::sync
