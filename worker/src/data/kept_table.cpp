#include "data/kept_table.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <span>
#include <stdexcept>
#include <thread>

#include "data/collation.hpp"
#include "data/migrations.hpp"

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

// The fills under way on this connection, in the order they were left: `after` is the last
// key filled (null before the first step), `batch` the keys of the next batch.
constexpr const char* kFillState =
    "CREATE TEMP TABLE IF NOT EXISTS kept_fill (name TEXT PRIMARY KEY, after TEXT, "
    "batch INTEGER NOT NULL)";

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

bool hasFillState(Database& db) {
  return db.get("SELECT 1 FROM temp.sqlite_master WHERE name = 'kept_fill'").has_value();
}

bool filling(Database& db, const std::string& name) {
  return hasFillState(db) &&
         db.get("SELECT 1 FROM temp.kept_fill WHERE name = ?1", name).has_value();
}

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
  const auto bytes = row->get<std::vector<std::uint8_t>>(0);
  return std::string(bytes.begin(), bytes.end());
}

void leaveToFill(Database& db, const KeptTable& table) {
  db.exec(kFillState);
  db.run("INSERT OR REPLACE INTO temp.kept_fill (name, after, batch) VALUES (?1, NULL, ?2)",
         table.name, kFirstBatch);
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
      db.run("UPDATE temp.kept_fill SET after = ?2 WHERE name = ?1", table.name, *last);
      return;
    }
    if (table.end) table.end(db, *after);
    const std::string stamp = keptStamp(db, table);
    db.run("INSERT OR REPLACE INTO main.\"" + metaName(table) + "\" (id, stamp) VALUES (1, ?1)",
           std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(stamp.data()),
                                         stamp.size()));
    db.run("DELETE FROM temp.kept_fill WHERE name = ?1", table.name);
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
    if (!hasFillState(db)) return false;
    auto row = only ? db.get("SELECT name, after, batch FROM temp.kept_fill WHERE name = ?1",
                             only->name)
                    : db.get("SELECT name, after, batch FROM temp.kept_fill ORDER BY rowid LIMIT 1");
    if (!row) return false;
    const std::string name = row->get<std::string>(0);
    const KeptTable* table = only ? only : lookUp(name);
    if (table == nullptr) {
      db.run("DELETE FROM temp.kept_fill WHERE name = ?1", name);
      continue;
    }
    std::int64_t batch = row->get<std::int64_t>(2);
#ifdef VORN_TEST_SEAMS
    if (seamCap > 0) batch = std::min<std::int64_t>(batch, seamCap);
    ++seamTaken;
#endif
    const Clock::duration took = fillBatch(db, *table, row->get<std::optional<std::string>>(1), batch);
    ++batches;
#ifdef VORN_TEST_SEAMS
    if (seamBatchMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(seamBatchMs));
#endif
    if (filling(db, name)) {
      db.run("UPDATE temp.kept_fill SET batch = ?2 WHERE name = ?1", name,
             nextBatch(row->get<std::int64_t>(2), took));
    }
#ifdef VORN_TEST_SEAMS
    if (seamBatches > 0 && batches >= seamBatches) {
      return only ? filling(db, only->name) : !keptFilling(db).empty();
    }
#endif
    // The next batch would take about the aimed time: stop when that would pass the budget.
    if (Clock::now() - started + kBatchAim >= budget) {
      return only ? filling(db, only->name) : !keptFilling(db).empty();
    }
  }
}

}  // namespace

std::string keptStamp(Database& db, const KeptTable& table) {
  std::string stamp = "rule " + std::to_string(table.rule) + "; migration " +
                      std::to_string(migrationNumber(db.raw()).value_or(0)) + ";";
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
    table.make(db);
    table.watch(db);
    // At an attach nothing has written to this file on this connection yet, so tables
    // stamped by this rule are in step with the records. A connection that reaches here
    // later may have written without the triggers.
    const bool whole = attaching && existed && storedStamp(db, table) == keptStamp(db, table);
    if (!whole) leaveToFill(db, table);
    return !whole && !attaching;
  });
  if (fillNow) {
    while (filling(db, table.name)) {
      auto row = db.get("SELECT after FROM temp.kept_fill WHERE name = ?1", table.name);
      fillBatch(db, table, row->get<std::optional<std::string>>(0), kMostBatch);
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
  if (!hasFillState(db)) return names;
  for (const Row& row : db.all("SELECT name FROM temp.kept_fill ORDER BY rowid")) {
    names.push_back(row.get<std::string>(0));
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
