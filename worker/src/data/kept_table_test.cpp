// The kept-table facility over a real file, with a small table of its own: a fill stopped by
// a close goes on at the next start from the key it reached, writes made on either side of
// the close are kept, a migration leaves the tables filled and a raised rule refills only its
// own table.
#include "data/kept_table.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/migrations.hpp"
#include "testing/test_shop.hpp"

namespace vorn::data {
namespace {

// Per item of a small ledger its number of lines and their total. The triggers move the
// filled rows by what each write adds or takes away, as the shop's totals do, so a row filled
// twice over or missed by a write shows in the sums.
KeptTable itemSums(const std::string& name, int rule, std::vector<std::string>* fills) {
  KeptTable table;
  table.name = name;
  table.rule = rule;
  table.tables = [name](Database&) { return std::vector<std::string>{name}; };
  table.make = [name](Database& db) {
    db.exec("CREATE TABLE IF NOT EXISTS main." + name +
            " (item_id TEXT PRIMARY KEY, lines INTEGER NOT NULL, total INTEGER NOT NULL) WITHOUT ROWID");
  };
  table.watch = [name](Database& db) {
    const auto add = [&](const std::string& row, const std::string& sign) {
      return "UPDATE " + name + " SET lines = lines " + sign + " 1, total = total " + sign + " " + row +
             ".qty WHERE item_id = " + row + ".item_id;";
    };
    db.exec("CREATE TEMP TRIGGER IF NOT EXISTS " + name + "_line_insert AFTER INSERT ON main.line BEGIN " +
            add("NEW", "+") + " END;" + "CREATE TEMP TRIGGER IF NOT EXISTS " + name +
            "_line_update AFTER UPDATE OF item_id, qty ON main.line BEGIN " + add("OLD", "-") + add("NEW", "+") +
            " END;" + "CREATE TEMP TRIGGER IF NOT EXISTS " + name + "_line_delete AFTER DELETE ON main.line BEGIN " +
            add("OLD", "-") + " END;" + "CREATE TEMP TRIGGER IF NOT EXISTS " + name +
            "_item_insert AFTER INSERT ON main.item BEGIN INSERT OR IGNORE INTO " + name +
            " VALUES (NEW.id, 0, 0); END;" + "CREATE TEMP TRIGGER IF NOT EXISTS " + name +
            "_item_delete AFTER DELETE ON main.item BEGIN DELETE FROM " + name + " WHERE item_id = OLD.id; END;");
  };
  table.marker = name + "_item_delete";
  table.fill = [name, fills](Database& db, const std::string& after, std::int64_t limit) -> std::optional<std::string> {
    if (fills != nullptr) fills->push_back(after);
    auto last = db.get("SELECT max(id) FROM (SELECT id FROM main.item WHERE id > ?1 ORDER BY id LIMIT ?2)",
                       after, limit);
    if (!last || last->isNull(0)) return std::nullopt;
    const std::string upTo = last->get<std::string>(0);
    db.run("DELETE FROM main." + name + " WHERE item_id > ?1 AND item_id <= ?2", after, upTo);
    db.run("INSERT INTO main." + name +
               " SELECT i.id, count(l.rowid), coalesce(sum(l.qty), 0) FROM main.item i LEFT JOIN main.line l "
               "ON l.item_id = i.id WHERE i.id > ?1 AND i.id <= ?2 GROUP BY i.id",
           after, upTo);
    return upTo;
  };
  table.plain = [] {
    return std::string(
        "SELECT i.id AS item_id, count(l.rowid) AS lines, coalesce(sum(l.qty), 0) AS total FROM main.item i "
        "LEFT JOIN main.line l ON l.item_id = i.id GROUP BY i.id");
  };
  return table;
}

// The ledger's schema, as the file's first migration; a later one adds an unrelated table.
const std::vector<Migration> kFirst = {
    {"0000_ledger",
     {"CREATE TABLE item (id TEXT PRIMARY KEY)",
      "CREATE TABLE line (id INTEGER PRIMARY KEY, item_id TEXT NOT NULL REFERENCES item (id), qty INTEGER NOT "
      "NULL)"},
     true,
     1000,
     ""}};

std::vector<Migration> withNote() {
  std::vector<Migration> list = kFirst;
  list.push_back({"0001_note", {"CREATE TABLE note (id INTEGER PRIMARY KEY, text TEXT)"}, true, 2000, ""});
  return list;
}

// Twenty items "i00".."i19" with two lines each.
std::unique_ptr<Database> ledger(const std::filesystem::path& file) {
  auto db = Database::open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  runMigrations(db->raw(), kFirst);
  db->exec(
      "WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < 19) "
      "INSERT INTO item SELECT printf('i%02d', k) FROM n;"
      "INSERT INTO line (item_id, qty) SELECT id, 10 FROM item;"
      "INSERT INTO line (item_id, qty) SELECT id, 3 FROM item;");
  return db;
}

// A worker's start: its connection, whose fill steps the test takes.
std::unique_ptr<Database> start(const std::filesystem::path& file, const std::vector<const KeptTable*>& tables) {
  auto db = Database::open(file.string(), SQLITE_OPEN_READWRITE);
  driveKeptFills(*db);
  for (const KeptTable* table : tables) ensureKept(*db, *table, true);
  return db;
}

std::string rowsOf(Database& db, const std::string& sql) {
  std::string text;
  for (const Row& row : db.all(sql + " ORDER BY 1")) {
    text += row.get<std::string>(0) + ' ' + std::to_string(row.get<std::int64_t>(1)) + ' ' +
            std::to_string(row.get<std::int64_t>(2)) + '\n';
  }
  return text;
}

// Writes on both sides of the cursor: lines added to an early and a late item, a line moved
// from the late one to another early one, an item removed from each end with its lines, and
// items added amid the early ones and after the last.
void writeAround(Database& db, int round) {
  const std::string added = std::to_string(round);
  db.transaction([&] {
    db.run("INSERT INTO line (item_id, qty) VALUES ('i01', 100), ('i18', 100)");
    db.run("UPDATE line SET item_id = 'i02', qty = qty + 1 WHERE id = (SELECT max(id) FROM line WHERE item_id = 'i18')");
    const std::string gone = "(SELECT min(id) FROM item WHERE id > 'i03'), (SELECT max(id) FROM item WHERE id < 'i16')";
    db.run("DELETE FROM line WHERE item_id IN (" + gone + ")");
    db.run("DELETE FROM item WHERE id IN (" + gone + ")");
    db.run("INSERT INTO item (id) VALUES (?1), (?2)", "i00." + added, "j." + added);
    db.run("INSERT INTO line (item_id, qty) VALUES (?1, 7), (?2, 5)", "i00." + added, "j." + added);
  });
}

struct FillShape {
  FillShape() { shapeKeptStepsForTests(2, 1); }
  ~FillShape() { shapeKeptStepsForTests(0, 0); }
};

TEST(KeptFill, AStartClosedMidwayLeavesTheNextToGoOnFromItsKey) {
  struct Case {
    const char* what;
    // The rule of the second start: a raised one fills from the first key again.
    int secondRule;
  };
  for (const Case& c : {Case{"same rule", 1}, Case{"raised rule", 2}}) {
    SCOPED_TRACE(c.what);
    ::vorn::test::TestFolder folder;
    const auto file = folder.file("shop.db");
    ledger(file).reset();
    FillShape shape;
    std::vector<std::string> fills;
    const KeptTable first = itemSums("item_sums", 1, &fills);
    std::string reached;
    {
      auto db = start(file, {&first});
      writeAround(*db, 0);
      for (int step = 0; step < 3; ++step) ASSERT_TRUE(fillKeptTables(*db, std::chrono::milliseconds(0)));
      writeAround(*db, 1);
      reached = db->get("SELECT after FROM kept_fill WHERE name = 'item_sums'")->get<std::string>(0);
      EXPECT_EQ(keptFilling(*db), std::vector<std::string>{"item_sums"});
      EXPECT_FALSE(keptWhole(*db, "item_sums"));
    }
    EXPECT_GT(reached, "i03");

    fills.clear();
    const KeptTable second = itemSums("item_sums", c.secondRule, &fills);
    auto db = start(file, {&second});
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills.front(), c.secondRule == 1 ? reached : "");
    int round = 2;
    writeAround(*db, round);
    while (fillKeptTables(*db, std::chrono::milliseconds(0))) writeAround(*db, ++round);
    EXPECT_TRUE(keptWhole(*db, "item_sums"));
    EXPECT_TRUE(keptFilling(*db).empty());
    EXPECT_EQ(rowsOf(*db, "SELECT * FROM main.item_sums"), rowsOf(*db, second.plain()));
    EXPECT_EQ(db->get("SELECT count(*) FROM main.kept_fill")->get<std::int64_t>(0), 0);
  }
}

TEST(KeptFill, OnlyATableWhoseRuleWasRaisedFillsAgain) {
  ::vorn::test::TestFolder folder;
  const auto file = folder.file("shop.db");
  ledger(file).reset();
  std::vector<std::string> fillsA;
  std::vector<std::string> fillsB;
  const KeptTable a = itemSums("sums_a", 1, &fillsA);
  const KeptTable b = itemSums("sums_b", 1, &fillsB);
  {
    auto db = start(file, {&a, &b});
    fillKeptTables(*db);
    ASSERT_TRUE(keptWhole(*db, "sums_a") && keptWhole(*db, "sums_b"));
  }

  // A migration that touches neither table.
  {
    auto db = Database::open(file.string(), SQLITE_OPEN_READWRITE);
    runMigrations(db->raw(), withNote());
    ASSERT_EQ(migrationNumber(db->raw()), 2000);
  }
  fillsA.clear();
  fillsB.clear();
  {
    auto db = start(file, {&a, &b});
    EXPECT_TRUE(keptFilling(*db).empty());
    EXPECT_TRUE(keptWhole(*db, "sums_a") && keptWhole(*db, "sums_b"));
    EXPECT_TRUE(fillsA.empty());
    EXPECT_TRUE(fillsB.empty());
  }

  const KeptTable raised = itemSums("sums_a", 2, &fillsA);
  auto db = start(file, {&raised, &b});
  fillKeptTables(*db);
  EXPECT_FALSE(fillsA.empty());
  EXPECT_EQ(fillsA.front(), "");
  EXPECT_TRUE(fillsB.empty());
  EXPECT_EQ(rowsOf(*db, "SELECT * FROM main.sums_a"), rowsOf(*db, raised.plain()));
}

}  // namespace
}  // namespace vorn::data
