#include "data/kept_table.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <span>
#include <stdexcept>
#include <thread>

#include "data/collation.hpp"

namespace vorn::data {

namespace {

using Clock = std::chrono::steady_clock;

// What one batch of a fill aims at, and the sizes it keeps between.
constexpr std::chrono::microseconds kBatchAim{4000};
constexpr std::int64_t kFirstBatch = 64;
constexpr std::int64_t kLeastBatch = 8;
constexpr std::int64_t kMostBatch = 1 << 20;
// What an attach spends on each table's fill before leaving the rest to the queue.
constexpr std::chrono::milliseconds kAttachStep{8};

// The fills under way in the file, in the order they were left, written in the same
// transaction as each step so that a later start goes on where this one stopped: `after` is
// the last key filled (null before the first step) and `stamp` the one the fill runs under
// (a fill left under another stamp starts again). It is kept beside the migrated schema with
// the tables it serves (isAttachedObject): never synced, made again when missing.
constexpr const char* kFillTable =
    "CREATE TABLE IF NOT EXISTS main.kept_fill (name TEXT PRIMARY KEY, after TEXT, "
    "stamp BLOB NOT NULL)";
// The size of each fill's next batch on this connection: what one step learnt of the
// file's speed is worth nothing to the next start.
constexpr const char* kBatchState =
    "CREATE TEMP TABLE IF NOT EXISTS kept_batch (name TEXT PRIMARY KEY, batch INTEGER NOT NULL)";

// Every kept table reached so far, by name: the fill steps and the readers of another
// area's table find it here. Tables are declared once, for the program's life; connections
// of other threads (a test's, a backup check's) reach the same declarations.
std::mutex knownMutex;
std::map<std::string, const KeptTable*> knownTables;

void remember(const KeptTable& table) {
  std::lock_guard lock(knownMutex);
  knownTables[table.name] = &table;
}

const KeptTable* lookUp(const std::string& name) {
  std::lock_guard lock(knownMutex);
  const auto found = knownTables.find(name);
  return found == knownTables.end() ? nullptr : found->second;
}

bool hasMain(Database& db, const std::string& name) {
  return db.get("SELECT 1 FROM main.sqlite_master WHERE name = ?1", name).has_value();
}

bool watched(Database& db, const KeptTable& table) {
  return db.get("SELECT 1 FROM temp.sqlite_master WHERE type = 'trigger' AND name = ?1",
                table.marker)
      .has_value();
}

bool hasFillTable(Database& db) { return hasMain(db, "kept_fill"); }

// Whether a fill of the table is under way in the file, left by this start or an earlier one.
// Asked on a connection that keeps the table, whose attach made the progress table.
bool filling(Database& db, const std::string& name) {
  return db.get("SELECT 1 FROM main.kept_fill WHERE name = ?1", name).has_value();
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string textOf(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Whether a worker takes this connection's fill steps between its operations.
bool driven(Database& db) {
  return db.get("SELECT 1 FROM temp.sqlite_master WHERE name = 'kept_driven'").has_value();
}

std::string metaName(const KeptTable& table) { return table.name + "_meta"; }

// The meta table, made when missing; one of an earlier shape (without the stamp) is made
// again, and the table with it is filled again.
void makeMeta(Database& db, const KeptTable& table) {
  const std::string meta = metaName(table);
  if (hasMain(db, meta) &&
      !db.get("SELECT 1 FROM pragma_table_info(?1, 'main') WHERE name = 'stamp'", meta)) {
    db.exec("DROP TABLE main.\"" + meta + "\"");
  }
  db.exec("CREATE TABLE IF NOT EXISTS main.\"" + meta +
          "\" (id INTEGER PRIMARY KEY CHECK (id = 1), stamp BLOB NOT NULL)");
}

std::optional<std::string> storedStamp(Database& db, const KeptTable& table) {
  auto row = db.get("SELECT stamp FROM main.\"" + metaName(table) + "\" WHERE id = 1");
  if (!row) return std::nullopt;
  return textOf(row->get<std::vector<std::uint8_t>>(0));
}

// The stamp of the fill of `table` under way in the file, if any.
std::optional<std::string> fillStamp(Database& db, const KeptTable& table) {
  if (!hasFillTable(db)) return std::nullopt;
  auto row = db.get("SELECT stamp FROM main.kept_fill WHERE name = ?1", table.name);
  if (!row) return std::nullopt;
  return textOf(row->get<std::vector<std::uint8_t>>(0));
}

void setBatch(Database& db, const std::string& name, std::int64_t batch) {
  db.exec(kBatchState);
  db.run("INSERT OR REPLACE INTO temp.kept_batch (name, batch) VALUES (?1, ?2)", name, batch);
}

// A fill from the first key, under the stamp of now.
void leaveToFill(Database& db, const KeptTable& table) {
  db.exec(kFillTable);
  db.run("INSERT OR REPLACE INTO main.kept_fill (name, after, stamp) VALUES (?1, NULL, ?2)",
         table.name, bytesOf(keptStamp(db, table)));
  setBatch(db, table.name, kFirstBatch);
}

// The next fill to take a batch of (of `only`, when given): the first one left whose table
// this connection keeps. A fill of a table it does not keep (whose area did not attach, or
// one of another build) waits for a connection that does: filled here, without the
// triggers, its filled part would go stale unseen.
struct NextFill {
  const KeptTable* table;
  std::optional<std::string> after;
  std::int64_t batch;
};

std::optional<NextFill> nextFill(Database& db, const KeptTable* only) {
  if (!hasFillTable(db)) return std::nullopt;
  db.exec(kBatchState);
  for (const Row& row : db.all("SELECT f.name, f.after, b.batch FROM main.kept_fill f LEFT JOIN "
                               "temp.kept_batch b USING (name) ORDER BY f.rowid")) {
    const std::string name = row.get<std::string>(0);
    if (only != nullptr && name != only->name) continue;
    const KeptTable* table = only != nullptr ? only : lookUp(name);
    if (table == nullptr || !watched(db, *table)) continue;
    return NextFill{table, row.get<std::optional<std::string>>(1),
                    row.isNull(2) ? kFirstBatch : row.get<std::int64_t>(2)};
  }
  return std::nullopt;
}

// One batch of the first fill under way, in its own transaction. Answers the time it took.
Clock::duration fillBatch(Database& db, const KeptTable& table, std::optional<std::string> after,
                          std::int64_t batch) {
  const auto started = Clock::now();
  db.transaction([&] {
    if (!after) {
      db.run("DELETE FROM main.\"" + metaName(table) + "\"");
      if (table.begin) {
        table.begin(db);
      } else {
        // Dropping a table drops the connection's triggers on it too: they are made again.
        for (const std::string& name : table.tables(db)) db.exec("DROP TABLE IF EXISTS main.\"" + name + "\"");
        table.make(db);
        table.watch(db);
      }
      after = std::string();
    }
    const std::optional<std::string> last = table.fill(db, *after, batch);
    if (last) {
      db.run("UPDATE main.kept_fill SET after = ?2 WHERE name = ?1", table.name, *last);
      return;
    }
    if (table.end) table.end(db, *after);
    db.run("INSERT OR REPLACE INTO main.\"" + metaName(table) + "\" (id, stamp) VALUES (1, ?1)",
           bytesOf(keptStamp(db, table)));
    db.run("DELETE FROM main.kept_fill WHERE name = ?1", table.name);
  });
  return Clock::now() - started;
}

// The next batch's size: the one that would have taken the aimed time.
std::int64_t nextBatch(std::int64_t batch, Clock::duration took) {
  const auto micros = std::max<std::int64_t>(
      1, std::chrono::duration_cast<std::chrono::microseconds>(took).count());
  const double scaled = static_cast<double>(batch) * static_cast<double>(kBatchAim.count()) /
                        static_cast<double>(micros);
  // Never more than four times larger at once: a fast batch of few keys says little.
  const double capped = std::min(scaled, static_cast<double>(batch) * 4.0);
  return std::clamp<std::int64_t>(static_cast<std::int64_t>(capped), kLeastBatch, kMostBatch);
}

// The test builds' shape of a step: at most `cap` keys a batch, `batches` batches a step.
#ifdef VORN_TEST_SEAMS
std::atomic<std::int64_t> seamCap{0};
std::atomic<int> seamBatches{0};
std::atomic<std::uint64_t> seamTaken{0};
std::atomic<std::int64_t> seamBatchMs{0};
#endif

// Batches of the fills under way (of `only`, when given) until `budget` would be passed.
// Answers whether some fill (of `only`) is left.
bool fillSteps(Database& db, const KeptTable* only, std::chrono::milliseconds budget) {
  const auto started = Clock::now();
  int batches = 0;
  for (;;) {
    const std::optional<NextFill> next = nextFill(db, only);
    if (!next) return false;
    const KeptTable& table = *next->table;
    std::int64_t batch = next->batch;
#ifdef VORN_TEST_SEAMS
    if (seamCap > 0) batch = std::min<std::int64_t>(batch, seamCap);
    ++seamTaken;
#endif
    const Clock::duration took = fillBatch(db, table, next->after, batch);
    ++batches;
#ifdef VORN_TEST_SEAMS
    if (seamBatchMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(seamBatchMs));
#endif
    if (filling(db, table.name)) setBatch(db, table.name, nextBatch(next->batch, took));
#ifdef VORN_TEST_SEAMS
    if (seamBatches > 0 && batches >= seamBatches) return nextFill(db, only).has_value();
#endif
    // The next batch would take about the aimed time: stop when that would pass the budget.
    if (Clock::now() - started + kBatchAim >= budget) return nextFill(db, only).has_value();
  }
}

}  // namespace

std::string keptStamp(Database& db, const KeptTable& table) {
  std::string stamp = "rule " + std::to_string(table.rule) + ";";
  if (table.collation) {
    for (const char* name : {"a", "B", "é", "Z 10", "ß", "中"}) stamp += nameSortKey(name) + '\x01';
  }
  if (table.stampMore) stamp += table.stampMore(db);
  return stamp;
}

void ensureKept(Database& db, const KeptTable& table, bool attaching) {
  if (watched(db, table)) return;
  remember(table);
  // The triggers and the fill compute sort keys and compare names by the worker's rule.
  registerNameRules(db.raw());
  const bool fillNow = db.transaction([&] {
    const std::vector<std::string> tables = table.tables(db);
    const bool existed = std::all_of(tables.begin(), tables.end(),
                                     [&](const std::string& name) { return hasMain(db, name); });
    makeMeta(db, table);
    db.exec(kFillTable);
    table.make(db);
    table.watch(db);
    // At an attach nothing has written to this file on this connection yet, so tables
    // stamped by this rule are in step with the records, and so is the filled part of a
    // fill an earlier start left under this rule: the triggers kept it until that start
    // closed, and the next keys are read from the records when their step comes. A
    // connection that reaches here later may have written without the triggers.
    const std::string stamp = keptStamp(db, table);
    const std::optional<std::string> left = fillStamp(db, table);
    const bool goOn = attaching && existed && left == stamp;
    const bool whole = attaching && existed && !left && storedStamp(db, table) == stamp;
    if (goOn) {
      setBatch(db, table.name, kFirstBatch);
    } else if (!whole) {
      leaveToFill(db, table);
    }
    return !whole && !attaching;
  });
  if (fillNow) {
    while (const std::optional<NextFill> next = nextFill(db, &table)) {
      fillBatch(db, table, next->after, kMostBatch);
    }
  } else if (attaching) {
    // A small shop's table is whole before the first operation; a large one's first step
    // stays short, whatever the number of tables to fill.
    fillSteps(db, &table, kAttachStep);
  }
}

bool keptWhole(Database& db, const KeptTable& table) {
  ensureKept(db, table);
  if (!filling(db, table.name)) return true;
  if (driven(db)) return false;
  // Nobody takes this connection's steps: the first reader fills the table whole.
  while (fillSteps(db, &table, std::chrono::milliseconds(1000))) {
  }
  return true;
}

bool keptWhole(Database& db, const std::string& name) {
  const KeptTable* table = lookUp(name);
  return table != nullptr && watched(db, *table) && !filling(db, name);
}

std::string keptFrom(Database& db, const KeptTable& table) {
  return keptWhole(db, table) ? "main." + table.name : "(" + table.plain() + ")";
}

void driveKeptFills(Database& db) {
  db.exec("CREATE TEMP TABLE IF NOT EXISTS kept_driven (id INTEGER PRIMARY KEY)");
}

bool fillKeptTables(Database& db, std::chrono::milliseconds budget) {
  return fillSteps(db, nullptr, budget);
}

void fillKeptTables(Database& db) {
  while (fillKeptTables(db, std::chrono::milliseconds(1000))) {
  }
}

std::vector<std::string> keptFilling(Database& db) {
  std::vector<std::string> names;
  if (!hasFillTable(db)) return names;
  for (const Row& row : db.all("SELECT name FROM main.kept_fill ORDER BY rowid")) {
    const std::string name = row.get<std::string>(0);
    const KeptTable* table = lookUp(name);
    if (table != nullptr && watched(db, *table)) names.push_back(name);
  }
  return names;
}

#ifdef VORN_TEST_SEAMS
void shapeKeptStepsForTests(std::int64_t keysPerBatch, int batchesPerStep,
                            std::chrono::milliseconds batchTime) {
  seamCap = keysPerBatch;
  seamBatches = batchesPerStep;
  seamBatchMs = batchTime.count();
}

std::uint64_t keptBatchesTaken() { return seamTaken; }
#endif

void refillKept(Database& db, const KeptTable& table) {
  ensureKept(db, table, true);
  db.transaction([&] {
    db.run("DELETE FROM main.\"" + metaName(table) + "\"");
    leaveToFill(db, table);
  });
}

}  // namespace vorn::data
