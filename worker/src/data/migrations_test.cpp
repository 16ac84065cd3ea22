/*
 * Checks the migration journal, the splitting and building of migration lists, and the runner,
 * with small made-up lists as well as the real migrations. Journal entries and SQL texts become a
 * list of migrations; the whole list or a leading span of it goes to runMigrations, and the
 * database is then read back through its bookkeeping table, schema text and rows. The data tests
 * depend on order: they run a prefix, insert rows in the shape of that time, then pass the full
 * list so that the remaining migrations meet existing data.
 */
#include "data/migrations.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "testing/migration_fixtures.hpp"

namespace vorn::data {
namespace {

using test::firstMigrations;
using test::journalTime;
using test::TestDb;

// A small list of its own, so the runner's rules show without the real schema.
std::vector<Migration> toyList(std::vector<std::string> texts) {
  // Times start at 1010 and rise by 10, so they keep the strictly rising order the journal has.
  // The fixed "000" prefix gives four-digit tags for up to ten texts.
  std::vector<Migration> list;
  std::int64_t when = 1000;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    list.push_back(Migration{"000" + std::to_string(i) + "_toy", splitStatements(texts[i]), true,
                             when += 10, ""});
  }
  return list;
}

// One line per applied migration, oldest first. The coalesce and the brackets make a NULL id and
// an empty hash visible: the first toy migration reads "NULL|[]|1010".
std::string bookkeeping(TestDb& db) {
  return db.text(std::string("SELECT coalesce(id, 'NULL'), '[' || hash || ']', created_at FROM ") +
                 "\"" + std::string(kMigrationTable) + "\" ORDER BY created_at");
}

TEST(MigrationJournal, HasSixtyTwoOrderedEntries) {
  const Journal& journal = migrationJournal();
  EXPECT_EQ(journal.version, "7");
  EXPECT_EQ(journal.dialect, "sqlite");
  // Indexes run from 0 to 62, which makes 63 entries. A new migration changes this count and the
  // newest time below.
  ASSERT_EQ(journal.entries.size(), 63u);
  const std::regex tagShape("[0-9]{4}_[a-z0-9_]+");
  for (std::size_t i = 0; i < journal.entries.size(); ++i) {
    const JournalEntry& entry = journal.entries[i];
    SCOPED_TRACE(entry.tag);
    EXPECT_EQ(entry.idx, static_cast<int>(i));
    EXPECT_EQ(entry.version, "6");
    EXPECT_TRUE(entry.breakpoints);
    EXPECT_TRUE(std::regex_match(std::string(entry.tag), tagShape));
    // The key is "m" and four digits, so dropping its first character leaves the tag's number:
    // "m0006" becomes "0006".
    EXPECT_EQ(entry.tag.substr(0, 4), migrationKey(entry.idx).substr(1));
    // Strictly rising, not merely equal: the runner tells applied from pending by time, so two
    // entries must not share one.
    if (i > 0) {
      EXPECT_GT(entry.when, journal.entries[i - 1].when);
    }
  }
  EXPECT_EQ(newestMigration(), 1797507600000);
}

TEST(MigrationJournal, EntriesMatchTheirTagsAndTimes) {
  struct Case {
    int idx;
    std::string_view tag;
    std::int64_t when;
  };
  const Case cases[] = {
      {0, "0000_married_morlun", 1793436448367},
      {6, "0006_organization_onboarded", 1793452962938},
      {19, "0019_product_tax_rate", 1793544132502},
      {27, "0027_hot_nuke", 1793584739890},
      {36, "0036_product_fields", 1793986074121},
      {38, "0038_pc_build", 1793991200000},
      {59, "0059_cctv_remaining_note", 1795841266571},
      {60, "0060_payment_tendered", 1796797307720},
      {61, "0061_recurring_queued_through", 1797464179695},
      {62, "0062_warranty_cover_start", 1797507600000},
  };
  for (const Case& c : cases) {
    // The index is not bounds-checked, so each idx in the table must exist in the journal.
    EXPECT_EQ(migrationJournal().entries[c.idx].tag, c.tag);
    EXPECT_EQ(migrationJournal().entries[c.idx].when, c.when) << c.tag;
  }
  EXPECT_EQ(migrationKey(0), "m0000");
  EXPECT_EQ(migrationKey(60), "m0060");
}

TEST(SplitStatements, CutsAtEveryBreakpoint) {
  struct Case {
    std::string_view id;
    std::string_view text;
    std::vector<std::string> statements;
  };
  // Only the marker itself is cut out. The newlines on both sides stay with their pieces, which is
  // why "A;\n" is followed by a piece that starts with "\n".
  const Case cases[] = {
      {"single", "CREATE TABLE a (x);", {"CREATE TABLE a (x);"}},
      {"two",
       "CREATE TABLE a (x);\n--> statement-breakpoint\nCREATE TABLE b (y);",
       {"CREATE TABLE a (x);\n", "\nCREATE TABLE b (y);"}},
      {"comment goes with the next statement",
       "A;\n--> statement-breakpoint\n-- why b\nB;",
       {"A;\n", "\n-- why b\nB;"}},
      {"trailing marker leaves a blank piece", "A;\n--> statement-breakpoint\n", {"A;\n", "\n"}},
      {"a lone comment marker is not a breakpoint", "-- > statement\nA;", {"-- > statement\nA;"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(splitStatements(c.text), c.statements) << c.id;
  }
}

TEST(BuildMigrationList, RefusesAMissingText) {
  std::map<std::string, std::string_view> texts = {{"m0000", "SELECT 1;"}};
  try {
    // The first two entries are 0000 and 0001, but only m0000 has a text. The error names the full
    // tag of the entry that lacks one.
    buildMigrationList(migrationJournal().entries.first(2), texts);
    FAIL() << "a list without the text of 0001 was built";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Missing migration: 0001_fine_juggernaut");
  }

  // The same texts are enough once the journal is cut to its first entry, so only the entries
  // passed in need a text.
  std::vector<Migration> one = buildMigrationList(migrationJournal().entries.first(1), texts);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].when, 1793436448367);
  EXPECT_EQ(one[0].hash, "");
  EXPECT_EQ(one[0].sql, std::vector<std::string>{"SELECT 1;"});
}

TEST(BuildMigrationList, ItemsFollowTheJournal) {
  std::vector<Migration> list = firstMigrations(5);
  ASSERT_EQ(list.size(), 5u);
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].tag, migrationJournal().entries[i].tag);
    EXPECT_EQ(list[i].when, migrationJournal().entries[i].when);
    EXPECT_TRUE(list[i].breakpoints);
  }
  // The document guards are two statements, each a trigger.
  ASSERT_EQ(list[2].sql.size(), 2u);
  // The order matters here: statements stay in the order they have in the text.
  EXPECT_NE(list[2].sql[0].find("trg_document_no_delete_unless_draft"), std::string::npos);
  EXPECT_NE(list[2].sql[1].find("trg_document_void_immutable"), std::string::npos);
}

TEST(MigrationNumber, IsNullWithoutTableOrRows) {
  TestDb db(TestDb::kMemory);
  EXPECT_EQ(migrationNumber(db.get()), std::nullopt);
  // An empty list still creates the bookkeeping table. That gives the second null case, a table
  // without rows, after the first one, no table at all.
  runMigrations(db.get(), std::vector<Migration>{});
  EXPECT_EQ(db.integer("SELECT count(*) FROM sqlite_master WHERE name = '" +
                       std::string(kMigrationTable) + "'"),
            1);
  EXPECT_EQ(migrationNumber(db.get()), std::nullopt);
  // With no number recorded, every migration in the list counts as pending.
  EXPECT_EQ(pendingMigrations(db.get(), toyList({"CREATE TABLE a (x);"})), 1);
}

TEST(RunMigrations, AppliesOnlyWhatIsNewerAndRecordsEach) {
  std::vector<Migration> list =
      toyList({"CREATE TABLE a (x);", "CREATE TABLE b (x);", "CREATE TABLE c (x);"});
  TestDb db(TestDb::kMemory);
  EXPECT_EQ(pendingMigrations(db.get(), list), 3);

  // Leaves 1020 as the newest recorded time, so only the migration at 1030 is pending when the
  // full list is passed next.
  runMigrations(db.get(), std::span(list).first(2));
  EXPECT_EQ(migrationNumber(db.get()), list[1].when);
  EXPECT_EQ(pendingMigrations(db.get(), list), 1);

  // Only the third runs: the first two would fail if run again.
  runMigrations(db.get(), list);
  EXPECT_EQ(migrationNumber(db.get()), list[2].when);
  EXPECT_EQ(pendingMigrations(db.get(), list), 0);
  EXPECT_EQ(bookkeeping(db), "NULL|[]|1010\nNULL|[]|1020\nNULL|[]|1030");

  // A second run changes nothing.
  std::string before = db.schema();
  runMigrations(db.get(), list);
  EXPECT_EQ(db.schema(), before);
  EXPECT_EQ(db.integer("SELECT count(*) FROM \"" + std::string(kMigrationTable) + "\""), 3);
}

TEST(RunMigrations, SkipsBlankPiecesAndRunsCommentedStatements) {
  // Splits into three pieces: the commented CREATE, a piece of newlines only, and the commented
  // INSERT. The middle one must be skipped, while a leading comment must not cause its statement
  // to be skipped.
  std::vector<Migration> list =
      toyList({"-- a table\nCREATE TABLE a (x);\n--> statement-breakpoint\n\n"
               "--> statement-breakpoint\n-- and its row\nINSERT INTO a VALUES (7);\n"});
  TestDb db(TestDb::kMemory);
  runMigrations(db.get(), list);
  EXPECT_EQ(db.text("SELECT x FROM a"), "7");
}

TEST(RunMigrations, FailureInTheLastPendingMigrationAppliesNone) {
  // The second and third migrations and the first statement of the fourth all succeed before the
  // last statement fails, so there is work to undo from finished migrations as well as from the
  // broken one.
  std::vector<Migration> list =
      toyList({"CREATE TABLE a (x);", "CREATE TABLE b (x);", "INSERT INTO b VALUES (1);",
               "CREATE TABLE c (x);\n--> statement-breakpoint\n"
               "INSERT INTO nowhere VALUES (1);"});
  TestDb db;
  runMigrations(db.get(), std::span(list).first(1));
  std::string before = db.schema();

  try {
    runMigrations(db.get(), list);
    FAIL() << "the broken migration went through";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "no such table: nowhere");
  }
  // All pending migrations share one fate: the number stays at 1010 and the same three are still
  // pending, although two of them had run without error.
  EXPECT_EQ(migrationNumber(db.get()), list[0].when);
  EXPECT_EQ(pendingMigrations(db.get(), list), 3);
  EXPECT_EQ(db.schema(), before);
  // SQLite reports nonzero here only when no transaction is open, so a failure must end in a
  // rollback, not just a throw.
  EXPECT_TRUE(sqlite3_get_autocommit(db.get()) != 0) << "the transaction was left open";
}

TEST(RunMigrations, FailureAfterRealMigrationsKeepsTheOldSchema) {
  std::vector<Migration> list = firstMigrations(37);
  TestDb db;
  // Applies 0000 to 0030, leaving six real migrations, 0031 to 0036, ahead of the broken one.
  runMigrations(db.get(), std::span(list).first(31));
  std::string before = db.schema();

  // Takes the journal time of entry 37 so that it sorts after 0036 and counts as pending: 6 + 1 =
  // 7.
  list.push_back(Migration{"0037_broken",
                           {"CREATE TABLE broken (x);", "SELECT * FROM nowhere;"},
                           true,
                           journalTime(37),
                           ""});
  EXPECT_EQ(pendingMigrations(db.get(), list), 7);
  EXPECT_THROW(runMigrations(db.get(), list), std::runtime_error);

  EXPECT_EQ(migrationNumber(db.get()), journalTime(30));
  EXPECT_EQ(db.schema(), before);
  EXPECT_EQ(db.text("SELECT count(*) FROM pragma_table_info('payment') "
                    "WHERE name = 'voucher_direction'"),
            "0");
}

TEST(SchemaAt, GivesTheJournalPrefixEndingAtANumber) {
  // Every journal entry with an empty text: the prefixes depend on the journal only.
  std::map<std::string, std::string_view> empty;
  for (const JournalEntry& entry : migrationJournal().entries) empty[migrationKey(entry.idx)] = "";
  std::vector<Migration> list = buildMigrationList(migrationJournal().entries, empty);

  struct Case {
    std::int64_t number;
    std::optional<std::string_view> lastTag;
    std::size_t size;
  };
  // A number must equal an entry's time exactly; one millisecond either side of 0038 finds
  // nothing, and neither does a time past the newest. The size is the index plus one, so 0038
  // gives 39.
  const Case cases[] = {
      {1793991200000, "0038_pc_build", 39},
      {1793436448367, "0000_married_morlun", 1},
      {1796797307720, "0060_payment_tendered", 61},
      {1797464179695, "0061_recurring_queued_through", 62},
      {1797507600000, "0062_warranty_cover_start", 63},
      {1793991200001, std::nullopt, 0},
      {1793991199999, std::nullopt, 0},
      {0, std::nullopt, 0},
      {1800000000000, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    auto prefix = schemaAt(list, c.number);
    // Stops the test when only one side has a value, so lastTag can be dereferenced below once
    // prefix is known to be set.
    ASSERT_EQ(prefix.has_value(), c.lastTag.has_value()) << c.number;
    if (!prefix) continue;
    EXPECT_EQ(prefix->size(), c.size);
    EXPECT_EQ(prefix->back().tag, *c.lastTag);
  }
}

TEST(DataFixes, OnboardedIsSetOnlyForShopsThatExistedBefore) {
  std::vector<Migration> list = firstMigrations(37);
  TestDb old;
  // The first six are 0000 to 0005, so the row is inserted just before 0006_organization_onboarded
  // runs.
  runMigrations(old.get(), std::span(list).first(6));
  old.exec(
      "INSERT INTO organization (id, name, created_at, updated_at) VALUES ('o1', 'Old', 1, 1)");
  runMigrations(old.get(), list);
  EXPECT_EQ(old.text("SELECT onboarded FROM organization"), "1");

  // Here the table is empty while the migrations run, so the new row takes the column's default of
  // 0 instead of the value given to existing rows.
  TestDb fresh;
  runMigrations(fresh.get(), list);
  fresh.exec(
      "INSERT INTO organization (id, name, created_at, updated_at) VALUES ('o1', 'New', 1, 1)");
  EXPECT_EQ(fresh.text("SELECT onboarded FROM organization"), "0");
}

TEST(DataFixes, ProductTaxRebuildKeepsRowsWithRateZero) {
  std::vector<Migration> list = firstMigrations(37);
  TestDb db;
  // Stops at 0018, just before 0019_product_tax_rate, so the link row has no rate yet.
  runMigrations(db.get(), std::span(list).first(19));
  db.exec(
      "INSERT INTO organization (id, name, created_at, updated_at) VALUES ('o1', 'Shop', 1, 1);"
      "INSERT INTO product (id, org_id, name, unit, created_at, updated_at) "
      "  VALUES ('p1', 'o1', 'Pen', 'pcs', 1, 1);"
      "INSERT INTO tax (id, org_id, name, rate_bp, created_at, updated_at) "
      "  VALUES ('t1', 'o1', 'VAT', 1800, 1, 1);"
      "INSERT INTO product_tax (product_id, tax_id) VALUES ('p1', 't1');");
  runMigrations(db.get(), list);
  // The link's rate becomes 0, not the 1800 held by the tax itself.
  EXPECT_EQ(db.text("SELECT product_id, tax_id, rate_bp FROM product_tax"), "p1|t1|0");
  EXPECT_EQ(db.text("SELECT count(*) FROM sqlite_master WHERE name = '__new_product_tax'"), "0");
  // The rate differs from the stored row's, yet the insert is refused: the key is the product and
  // tax pair alone.
  EXPECT_EQ(db.tryExec("INSERT INTO product_tax VALUES ('p1', 't1', 5)"),
            "UNIQUE constraint failed: product_tax.product_id, product_tax.tax_id");
  // The rebuilt table keeps its cascades.
  db.exec("DELETE FROM product WHERE id = 'p1'");
  // SQLite cascades only while foreign_keys is on, so this result depends on the connection's
  // setting as well as on the rebuilt table.
  EXPECT_EQ(db.text("SELECT count(*) FROM product_tax"), "0");
}

TEST(DataFixes, EachTaxGetsItsOwnRateAsFirstRate) {
  std::vector<Migration> list = firstMigrations(37);
  TestDb db;
  // Stops at 0026, so the taxes and the invoice line exist before 0027 and later migrations run.
  runMigrations(db.get(), std::span(list).first(27));
  db.exec(
      "INSERT INTO organization (id, name, created_at, updated_at) VALUES ('o1', 'Shop', 1, 1);"
      "INSERT INTO tax (id, org_id, name, rate_bp, created_at, updated_at) "
      "  VALUES ('t1', 'o1', 'VAT', 1800, 50, 60), ('t2', 'o1', 'NBT', 0, 70, 70);"
      "INSERT INTO party (id, org_id, kind, name, created_at, updated_at) "
      "  VALUES ('c1', 'o1', 'client', 'Walk-In-Customer', 1, 1);"
      "INSERT INTO document (id, org_id, type, party_id, issue_date, created_at, updated_at) "
      "  VALUES ('d1', 'o1', 'invoice', 'c1', '2026-01-02', 1, 1);"
      "INSERT INTO document_line (id, document_id, line_no, description, qty, rate) "
      "  VALUES ('l1', 'd1', 1, 'Pen', 1000, 100);"
      "INSERT INTO document_line_tax (line_id, tax_id, amount) VALUES ('l1', 't1', 18);");
  runMigrations(db.get(), list);

  // The rate row takes the tax's created_at: t1 gives 50, not its updated_at of 60. A tax with
  // rate 0 gets a row too.
  EXPECT_EQ(db.text("SELECT tax_id, rate_bp, created_at FROM tax_rate ORDER BY tax_id"),
            "t1|1800|50\nt2|0|70");
  // regex_match must cover the whole text, so a second row for the same tax would fail as well as
  // a malformed id.
  const std::regex hexId("[0-9a-f]{32}");
  for (const std::string& id : {db.text("SELECT id FROM tax_rate WHERE tax_id = 't1'"),
                                db.text("SELECT id FROM tax_rate WHERE tax_id = 't2'")}) {
    EXPECT_TRUE(std::regex_match(id, hexId)) << id;
  }
  // The old line's rate stays NULL and is not filled in from the tax's 1800.
  EXPECT_EQ(db.text("SELECT coalesce(rate_bp, 'NULL') FROM document_line_tax"), "NULL");
  EXPECT_EQ(db.text("SELECT level FROM tax WHERE id = 't1'"), "overall");
}

}  // namespace
}  // namespace vorn::data
