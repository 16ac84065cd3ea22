/*
 * Exercises the SQLite wrapper from the outside: its statement cache, parameter binding, typed
 * reads, row-by-row reading, nested transactions and errors. A test that needs a database opens
 * its own in memory, so neither rows nor cached statements pass from one test to the next. Where
 * the wrapper's own cache count would not show a leaked statement, the connection behind raw() is
 * asked directly.
 */
#include "data/database.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vorn::data {
namespace {

// Each open of ":memory:" yields a separate empty database that is gone once its connection
// closes. name and bytes accept NULL, so a test may insert an id alone.
std::unique_ptr<Database> memoryDb() {
  auto db = Database::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  db->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, bytes BLOB)");
  return db;
}

// Walks SQLite's own list of statements not yet finalized. One dropped from the cache but never
// finalized would still be counted here, though cachedStatements() would no longer show it.
int liveStatements(sqlite3* db) {
  int count = 0;
  for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) ++count;
  return count;
}

TEST(StatementCache, KeepsTheNewest200AndPreparesAnEvictedOneAgain) {
  auto db = memoryDb();
  db->run("INSERT INTO t (id, name) VALUES (1, 'one')");
  // The trailing SQL comment changes only the text: the query stays the same, yet each number
  // makes a separate cache entry.
  auto first = db->prepare("SELECT name FROM t WHERE id = ?1 -- 0");
  EXPECT_EQ(first.get(1)->get<std::string>(0), "one");
  // Together with "-- 0" this makes 201 different SELECT texts, one more than the cache keeps, so
  // the oldest has to go.
  for (int i = 1; i <= 200; ++i) {
    db->get("SELECT name FROM t WHERE id = ?1 -- " + std::to_string(i), 1);
  }
  EXPECT_EQ(db->cachedStatements(), 200u);
  EXPECT_EQ(liveStatements(db->raw()), 200);  // the first one was finalized
  // The handle outlives its finalized statement: using it prepares the text again, which pushes
  // out another entry, so both counts stay at 200.
  EXPECT_EQ(first.get(1)->get<std::string>(0), "one");
  EXPECT_EQ(db->cachedStatements(), 200u);
  EXPECT_EQ(liveStatements(db->raw()), 200);
}

TEST(StatementBinding, ByNameWithEachPrefixAndByPosition) {
  auto db = memoryDb();
  db->run("INSERT INTO t (id, name) VALUES (?1, ?2)", 7, "seven");
  // The names in Named carry no prefix, so one "id" entry serves all three spellings. A name the
  // statement doesn't mention is ignored, not refused.
  for (const char* sql : {"SELECT name FROM t WHERE id = @id", "SELECT name FROM t WHERE id = :id",
                          "SELECT name FROM t WHERE id = $id"}) {
    SCOPED_TRACE(sql);
    auto row = db->get(sql, Named{{"id", 7}, {"unused", "ignored"}});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->get<std::string>("name"), "seven");
  }
  // Bindings are cleared after each call: a call without arguments binds NULL.
  EXPECT_FALSE(db->get("SELECT name FROM t WHERE id = ?1"));
}

TEST(StatementBinding, JsonValuesAndTypedReading) {
  auto db = memoryDb();
  // The blob ends in a zero byte, so a binding that took the bytes as zero-terminated text would
  // lose it.
  nlohmann::json args = {
      {"id", 3}, {"name", nullptr}, {"bytes", nlohmann::json::binary({1, 2, 0})}};
  db->run("INSERT INTO t (id, name, bytes) VALUES (?1, ?2, ?3)", args["id"], args["name"],
          args["bytes"]);
  auto row = db->get("SELECT id, name, bytes FROM t");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->get<int>("id"), 3);
  EXPECT_EQ(row->get<std::optional<std::string>>("name"), std::nullopt);
  // A NULL is refused by a plain type; a column that may be NULL has to be read as an optional.
  // Nor is the integer id turned into text.
  EXPECT_THROW(row->get<std::string>("name"), std::logic_error);
  EXPECT_THROW(row->get<std::string>("id"), std::logic_error);
  EXPECT_EQ(row->get<std::vector<std::uint8_t>>("bytes"), (std::vector<std::uint8_t>{1, 2, 0}));
  nlohmann::json asJson = row->toJson();
  EXPECT_EQ(asJson["id"], 3);
  EXPECT_TRUE(asJson["name"].is_null());
  ASSERT_TRUE(asJson["bytes"].is_binary());
  EXPECT_EQ(asJson["bytes"].get_binary(), (std::vector<std::uint8_t>{1, 2, 0}));
  // A JSON array that isn't binary has no SQLite value to become, so it is refused before anything
  // is stored.
  EXPECT_THROW(db->run("INSERT INTO t (name) VALUES (?1)", nlohmann::json::array({1})),
               std::invalid_argument);
}

TEST(SteppedReading, HandsEachRowOverInOrderWithTheTypedReadsOfARow) {
  auto db = memoryDb();
  db->run("INSERT INTO t (id, name, bytes) VALUES (1, 'one', x'0102'), (2, NULL, NULL), (3, 'three', NULL)");
  const std::vector<Param> above{std::int64_t{0}};
  std::vector<std::string> seen;
  // Descending order differs from the order of insertion, so the rows must arrive as 3, 2, 1. The
  // constant 2.5 supplies a column holding a real number for the type checks.
  const std::size_t count = db->eachWith(
      "SELECT id, name, bytes, 2.5 AS half FROM t WHERE id > ?1 ORDER BY id DESC", Bindings{above, nullptr},
      [&](const RowView& row) {
        EXPECT_EQ(row.size(), 4);
        EXPECT_EQ(row.columnName(1), "name");
        const auto name = row.get<std::optional<std::string_view>>(1);
        // A NULL name is written as "-", so row 2 becomes "2:-".
        seen.push_back(std::to_string(row.get<int>(0)) + ":" + std::string(name.value_or("-")));
        EXPECT_EQ(row.isNull(1), !name.has_value());
        // The same reads as a gathered row, the same faults.
        EXPECT_EQ(row.get<double>(0), static_cast<double>(row.get<std::int64_t>(0)));
        EXPECT_EQ(row.get<double>(3), 2.5);
        // Integers may be read as double, but not the reverse: 2.5 throws where a conversion would
        // cut it to 2.
        EXPECT_THROW(row.get<std::int64_t>(3), std::logic_error);
        EXPECT_THROW(row.get<std::string>(0), std::logic_error);
        if (name) {
          EXPECT_THROW(row.get<std::int64_t>(1), std::logic_error);
        } else {
          EXPECT_THROW(row.get<std::string_view>(1), std::logic_error);
        }
        // Four columns have the indexes 0 to 3, so 4 is the first one out of range.
        EXPECT_THROW(row.get<int>(4), std::out_of_range);
        if (row.get<int>(0) == 1) {
          EXPECT_EQ(row.get<std::vector<std::uint8_t>>(2), (std::vector<std::uint8_t>{1, 2}));
          EXPECT_EQ(row.value(2), Value(std::vector<std::uint8_t>{1, 2}));
        } else {
          EXPECT_EQ(row.get<std::optional<std::vector<std::uint8_t>>>(2), std::nullopt);
        }
      });
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(seen, (std::vector<std::string>{"3:three", "2:-", "1:one"}));
}

TEST(SteppedReading, OtherStatementsRunBetweenRowsButNotTheOneBeingStepped) {
  auto db = memoryDb();
  db->run("INSERT INTO t (id, name) VALUES (1, 'one'), (2, 'two'), (3, 'three')");
  const std::string reading = "SELECT id, name FROM t ORDER BY id";
  std::vector<std::string> names;
  // Runs on across the rows so that no text repeats: three rows of 150 make 450 new statements,
  // more than twice the 200 the cache keeps.
  int evictors = 0;
  db->eachWith(reading, Bindings{}, [&](const RowView& row) {
    // Enough other statements between rows to push the one being read out of the cache,
    // were it not held: the reading goes on over a live statement.
    for (int i = 0; i < 150; ++i) {
      db->get("SELECT name FROM t WHERE id = ?1 -- " + std::to_string(evictors++), row.get<int>(0));
    }
    // Writes to the very row being read while the reading is open; the name is fetched only
    // afterwards, so the current row must survive both the write and the evictions.
    db->run("UPDATE t SET name = name WHERE id = ?1", row.get<int>(0));
    names.emplace_back(row.get<std::string_view>(1));
    // The same text would need the statement that is in mid-step, and restarting it would lose the
    // reading's place; hence the refusal.
    EXPECT_THROW(db->all(reading), std::logic_error);
  });
  EXPECT_EQ(names, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(db->cachedStatements(), Database::kStatementCacheSize);
  // Once the reading is over the statement serves again, and can be evicted again.
  EXPECT_EQ(db->all(reading).size(), 3u);
  for (int i = 0; i < 250; ++i) db->get("SELECT name FROM t WHERE id = ?1 -- " + std::to_string(evictors++), 1);
  EXPECT_EQ(db->cachedStatements(), Database::kStatementCacheSize);
  // Equal to the cache size only if the statement held during the reading was finalized on
  // eviction too.
  EXPECT_EQ(liveStatements(db->raw()), static_cast<int>(Database::kStatementCacheSize));
}

// Covers two ways a reading breaks off. In the second, abs() of the smallest 64-bit integer has no
// positive counterpart, so SQLite reports an overflow when it computes row 2, after row 1 was
// handed over.
TEST(SteppedReading, AThrowEndsTheReadingAndAFailedStepIsThrown) {
  auto db = memoryDb();
  db->run("INSERT INTO t (id, name) VALUES (1, 'one'), (2, 'two')");
  const std::string reading = "SELECT id FROM t ORDER BY id";
  int handed = 0;
  EXPECT_THROW(db->eachWith(reading, Bindings{},
                            [&](const RowView&) {
                              ++handed;
                              throw std::runtime_error("enough");
                            }),
               std::runtime_error);
  // The exception left on the first row, so the second was never handed over.
  EXPECT_EQ(handed, 1);
  // Reset and free again: the next reading starts from the first row.
  std::vector<int> ids;
  db->eachWith(reading, Bindings{}, [&](const RowView& row) { ids.push_back(row.get<int>(0)); });
  EXPECT_EQ(ids, (std::vector<int>{1, 2}));
  // A failure of SQLite's own in the middle of the rows.
  EXPECT_THROW(db->eachWith("SELECT CASE WHEN id = 2 THEN abs(-9223372036854775807 - 1) ELSE id END FROM t ORDER BY id",
                            Bindings{}, [&](const RowView&) {}),
               SqliteError);
}

TEST(Transactions, InnerFailureUndoesOnlyInnerWorkAndOuterCommitsBoth) {
  auto db = memoryDb();
  db->transaction([&] {
    db->run("INSERT INTO t (id) VALUES (1)");
    // The inner exception is caught inside the outer transaction, which therefore goes on: row 2
    // is undone, while rows 1 and 3 are committed.
    EXPECT_THROW(db->transaction([&] {
      db->run("INSERT INTO t (id) VALUES (2)");
      throw std::runtime_error("inner");
    }),
                 std::runtime_error);
    db->transaction([&] { db->run("INSERT INTO t (id) VALUES (3)"); });
  });
  EXPECT_FALSE(db->inTransaction());
  auto ids = db->all("SELECT id FROM t ORDER BY id");
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0].get<int>(0), 1);
  EXPECT_EQ(ids[1].get<int>(0), 3);

  // An inner success is not final. Row 5 goes with row 4 when the outer transaction throws, so the
  // count stays at 2.
  EXPECT_THROW(db->transaction([&] {
    db->run("INSERT INTO t (id) VALUES (4)");
    db->transaction([&] { db->run("INSERT INTO t (id) VALUES (5)"); });
    throw std::runtime_error("outer");
  }),
               std::runtime_error);
  EXPECT_FALSE(db->inTransaction());
  EXPECT_EQ(db->get("SELECT count(*) FROM t")->get<int>(0), 2);
}

TEST(SqliteErrors, CarryTheExtendedCodeNameAndTheEnginesMessage) {
  auto db = memoryDb();
  db->exec(
      "CREATE TRIGGER trg_t_no_delete BEFORE DELETE ON t BEGIN "
      "SELECT RAISE(ABORT, 'ledger.append_only'); END");
  // The trigger fires once per deleted row; on an empty table the DELETE would succeed and nothing
  // would be tested.
  db->run("INSERT INTO t (id) VALUES (1)");
  try {
    db->run("DELETE FROM t");
    FAIL() << "the trigger did not abort";
  } catch (const SqliteError& error) {
    EXPECT_EQ(error.code(), "SQLITE_CONSTRAINT_TRIGGER");
    EXPECT_STREQ(error.what(), "ledger.append_only");
  }
  try {
    db->run("INSERT INTO t (id) VALUES (1)");
    FAIL() << "the duplicate key was accepted";
  } catch (const SqliteError& error) {
    EXPECT_EQ(error.code(), "SQLITE_CONSTRAINT_PRIMARYKEY");
  }
  try {
    db->get("SELECT nope FROM t");
    FAIL() << "a bad statement was prepared";
  } catch (const SqliteError& error) {
    EXPECT_EQ(error.code(), "SQLITE_ERROR");
    // The engine's message names the missing column, so it must come through unreplaced.
    EXPECT_NE(std::string(error.what()).find("nope"), std::string::npos);
  }
  db->close();
  // After close() a call ends in a SqliteError that callers can catch.
  EXPECT_THROW(db->get("SELECT 1"), SqliteError);
}

TEST(SqliteErrors, ResultCodeNames) {
  struct Case {
    int code;
    const char* name;
  };
  for (const Case& c :
       {Case{SQLITE_CONSTRAINT_TRIGGER, "SQLITE_CONSTRAINT_TRIGGER"},
        Case{SQLITE_CONSTRAINT_UNIQUE, "SQLITE_CONSTRAINT_UNIQUE"},
        Case{SQLITE_IOERR_SHORT_READ, "SQLITE_IOERR_SHORT_READ"}, Case{SQLITE_FULL, "SQLITE_FULL"},
        Case{SQLITE_NOTADB, "SQLITE_NOTADB"}, Case{SQLITE_BUSY_TIMEOUT, "SQLITE_BUSY_TIMEOUT"}}) {
    EXPECT_EQ(resultCodeName(c.code), c.name);
    EXPECT_EQ(SqliteError(c.code, "m").code(), c.name);
  }
  // An unknown code has an empty name, but an error must still carry a code, so SqliteError falls
  // back to the general one.
  EXPECT_EQ(resultCodeName(0x7777), "");
  EXPECT_EQ(SqliteError(0x7777, "m").code(), "SQLITE_ERROR");
}

}  // namespace
}  // namespace vorn::data
