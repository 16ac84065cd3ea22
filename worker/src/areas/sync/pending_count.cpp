#include "areas/sync/pending_count.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vorn::areas::sync {

using data::Database;

namespace {

constexpr const char* kTables = R"sql(
CREATE TABLE IF NOT EXISTS main.sync_pending (
  tbl TEXT PRIMARY KEY NOT NULL,
  records INTEGER NOT NULL
) WITHOUT ROWID;
)sql";

// Trigger bodies name tables without a schema (no TEMP table shares these names). The
// insert's check runs before the row is written: a record with no row yet is new. The
// update trigger only matters to a row moved to another record, which nothing does today.
// No statement of a body may meet a conflict: the conflict rule of the statement that fired
// the trigger (capture's INSERT OR REPLACE) would stand in for the body's own, and an OR
// IGNORE would replace the table's count with a zero. A missing row is made only when it
// is missing.
constexpr const char* kDeleteTrigger = R"sql(
CREATE TEMP TRIGGER IF NOT EXISTS sync_pending_delete AFTER DELETE ON main.sync_outbox
WHEN NOT EXISTS (SELECT 1 FROM sync_outbox WHERE tbl = OLD.tbl AND rid = OLD.rid)
BEGIN
  UPDATE sync_pending SET records = records - 1 WHERE tbl = OLD.tbl;
END;
)sql";

constexpr const char* kOtherTriggers = R"sql(
CREATE TEMP TRIGGER IF NOT EXISTS sync_pending_insert BEFORE INSERT ON main.sync_outbox
WHEN NOT EXISTS (SELECT 1 FROM sync_outbox WHERE tbl = NEW.tbl AND rid = NEW.rid)
BEGIN
  INSERT INTO sync_pending (tbl, records)
    SELECT NEW.tbl, 0 WHERE NOT EXISTS (SELECT 1 FROM sync_pending WHERE tbl = NEW.tbl);
  UPDATE sync_pending SET records = records + 1 WHERE tbl = NEW.tbl;
END;
CREATE TEMP TRIGGER IF NOT EXISTS sync_pending_update AFTER UPDATE OF tbl, rid ON main.sync_outbox
WHEN OLD.tbl IS NOT NEW.tbl OR OLD.rid IS NOT NEW.rid
BEGIN
  UPDATE sync_pending SET records = records - 1
    WHERE tbl = OLD.tbl AND NOT EXISTS (SELECT 1 FROM sync_outbox WHERE tbl = OLD.tbl AND rid = OLD.rid);
  INSERT INTO sync_pending (tbl, records)
    SELECT NEW.tbl, 0 WHERE NOT EXISTS (SELECT 1 FROM sync_pending WHERE tbl = NEW.tbl);
  UPDATE sync_pending SET records = records + 1
    WHERE tbl = NEW.tbl AND (SELECT count(*) FROM sync_outbox WHERE tbl = NEW.tbl AND rid = NEW.rid) = 1;
END;
)sql";

constexpr const char* kMarker = "sync_pending_update";

void watch(Database& db) {
  db.exec(kDeleteTrigger);
  db.exec(kOtherTriggers);
}

constexpr const char* kRecount =
    "SELECT tbl, count(*) AS records FROM (SELECT DISTINCT tbl, rid FROM main.sync_outbox) GROUP BY tbl";

// The tables after `after` up to `limit` of them, in name order, each found by one step of
// the outbox's key and counted.
std::optional<std::string> fillCounts(Database& db, const std::string& after, std::int64_t limit) {
  std::vector<std::string> names;
  std::string from = after;
  while (static_cast<std::int64_t>(names.size()) < limit) {
    auto next = db.get("SELECT min(tbl) FROM main.sync_outbox WHERE tbl > ?1", from);
    if (!next || next->isNull(0)) break;
    from = next->get<std::string>(0);
    names.push_back(from);
  }
  if (names.empty()) return std::nullopt;
  db.run("DELETE FROM main.sync_pending WHERE tbl > ?1 AND tbl <= ?2", after, names.back());
  for (const std::string& name : names) {
    db.run(
        "INSERT INTO main.sync_pending (tbl, records) "
        "SELECT ?1, count(*) FROM (SELECT DISTINCT rid FROM main.sync_outbox WHERE tbl = ?1)",
        name);
  }
  return names.back();
}

data::KeptTable makeTable() {
  data::KeptTable table;
  table.name = "sync_pending";
  table.tables = [](Database&) { return std::vector<std::string>{"sync_pending"}; };
  table.make = [](Database& db) { db.exec(kTables); };
  table.watch = watch;
  table.marker = kMarker;
  table.fill = fillCounts;
  table.end = [](Database& db, const std::string& last) {
    db.run("DELETE FROM main.sync_pending WHERE tbl > ?1", last);
  };
  table.plain = [] { return std::string(kRecount); };
  return table;
}

bool watched(Database& db, const char* trigger) {
  return db.get("SELECT 1 FROM temp.sqlite_master WHERE type = 'trigger' AND name = ?1", trigger).has_value();
}

}  // namespace

const data::KeptTable& pendingTable() {
  static const data::KeptTable table = makeTable();
  return table;
}

std::int64_t keptPendingCount(Database& db) {
  return db.get("SELECT coalesce(sum(records), 0) FROM " + data::keptFrom(db, pendingTable()))->get<std::int64_t>(0);
}

std::int64_t recountPending(Database& db) {
  return db.get("SELECT count(*) FROM (SELECT DISTINCT tbl, rid FROM main.sync_outbox)")->get<std::int64_t>(0);
}

void emptyOutbox(Database& db) {
  // Without a delete trigger on the table SQLite empties it at once.
  const bool kept = watched(db, "sync_pending_delete");
  if (kept) db.exec("DROP TRIGGER temp.sync_pending_delete");
  db.exec("DELETE FROM main.sync_outbox");
  if (db.get("SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = 'sync_pending'")) {
    db.exec("DELETE FROM main.sync_pending");
  }
  if (kept) db.exec(kDeleteTrigger);
}

}  // namespace vorn::areas::sync
