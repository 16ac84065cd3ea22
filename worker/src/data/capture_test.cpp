#include "data/capture.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "data/migrations.hpp"
#include "testing/migration_fixtures.hpp"

namespace vorn::data {
namespace {

using test::TestDb;

// A shop migrated to the newest schema, recording changes for sync, with a few rows that
// the cases below change.
class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runMigrations(db.get());
    db.exec(R"(
      INSERT INTO organization (id, name, created_at, updated_at) VALUES ('o1', 'Shop', 1, 1);
      INSERT INTO document_sequence (org_id, doc_type, prefix) VALUES ('o1', 'invoice', 'INV');
      INSERT INTO party (id, org_id, kind, name, created_at, updated_at)
        VALUES ('c1', 'o1', 'client', 'Walk-In-Customer', 1, 1);
      INSERT INTO product (id, org_id, name, unit, created_at, updated_at)
        VALUES ('p1', 'o1', 'Cable', 'pcs', 1, 1);
      INSERT INTO product_batch (id, org_id, product_id, batch_no, batch_key, created_at,
                                 updated_at) VALUES ('b1', 'o1', 'p1', 'B1', 'b1', 1, 1);
      INSERT INTO staff (id, org_id, name, role, created_at, updated_at)
        VALUES ('s1', 'o1', 'Ann', 'cashier', 1, 1);
      INSERT INTO tax (id, org_id, name, rate_bp, created_at, updated_at)
        VALUES ('t1', 'o1', 'VAT', 1800, 1, 1), ('t2', 'o1', 'NBT', 200, 1, 1);
      INSERT INTO document (id, org_id, type, party_id, issue_date, created_at, updated_at)
        VALUES ('d1', 'o1', 'invoice', 'c1', '2025-01-02', 1, 1);
      INSERT INTO document_line (id, document_id, line_no, description, qty, rate)
        VALUES ('l1', 'd1', 1, 'Cable', 1000, 500);
      INSERT INTO document_line_tax (line_id, tax_id, amount) VALUES ('l1', 't1', 90);
      INSERT INTO worker (id, org_id, name, created_at, updated_at)
        VALUES ('w1', 'o1', 'Ben', 1, 1);
      INSERT INTO attendance (org_id, worker_id, day, status, note, created_at, updated_at)
        VALUES ('o1', 'w1', '2025-01-02', 'present', 'late', 1, 1);
      UPDATE sync_state SET record = 1;
    )");
  }

  // The outbox as "tbl|rid|col" lines in a fixed order.
  std::string outbox() { return db.text("SELECT tbl, rid, col FROM sync_outbox ORDER BY 1, 2, 3"); }

  TestDb db;
};

TEST_F(CaptureTest, InsertNotesTheNewRowOnlyWhileRecording) {
  db.exec("UPDATE sync_state SET record = 0");
  db.exec(
      "INSERT INTO product (id, org_id, name, unit, created_at, updated_at) "
      "VALUES ('p2', 'o1', 'Mouse', 'pcs', 2, 2)");
  EXPECT_EQ(outbox(), "");

  db.exec("UPDATE sync_state SET record = 1");
  db.exec(
      "INSERT INTO product (id, org_id, name, unit, created_at, updated_at) "
      "VALUES ('p3', 'o1', 'Keyboard', 'pcs', 2, 2)");
  EXPECT_EQ(outbox(), "product|p3|*");
  const std::int64_t at = db.integer("SELECT at FROM sync_outbox");
  const std::int64_t now =
      db.integer("SELECT CAST(round((julianday('now') - 2440587.5) * 86400000) AS INTEGER)");
  EXPECT_LE(at, now);
  EXPECT_GT(at, now - 60'000);
}

TEST_F(CaptureTest, UpdateNotesEachChangedColumnOnceWithItsLastTime) {
  db.exec("UPDATE party SET name = 'Walk-in', phone = '077' WHERE id = 'c1'");
  EXPECT_EQ(outbox(), "party|c1|name\nparty|c1|phone");

  // A change from a value to null counts; an unchanged column is not noted.
  db.exec("UPDATE sync_outbox SET at = 0");
  db.exec("UPDATE party SET name = 'Walk-in 2', phone = NULL, email = NULL WHERE id = 'c1'");
  EXPECT_EQ(db.text("SELECT col, at > 0 FROM sync_outbox ORDER BY col"), "name|1\nphone|1");
}

TEST_F(CaptureTest, LocalColumnsAreNeverNoted) {
  struct Case {
    const char* id;
    const char* update;
  };
  const Case cases[] = {
      {"batch qty", "UPDATE product_batch SET qty = 5000 WHERE id = 'b1'"},
      {"staff lock", "UPDATE staff SET failed_attempts = 3, locked_until = 99 WHERE id = 's1'"},
      {"next number", "UPDATE document_sequence SET next_seq = 7 WHERE org_id = 'o1'"},
      {"organization",
       "UPDATE organization SET accent = 'red', barcode_scanner = 'usb', "
       "onboarded = 1 WHERE id = 'o1'"},
  };
  for (const auto& c : cases) {
    db.exec(c.update);
    EXPECT_EQ(outbox(), "") << c.id;
  }
  // The same statements with a synced column do note that column, and only it.
  db.exec("UPDATE staff SET failed_attempts = 4, name = 'Anne' WHERE id = 's1'");
  EXPECT_EQ(outbox(), "staff|s1|name");
}

TEST_F(CaptureTest, DeleteLeavesOnlyTheRemoval) {
  db.exec("UPDATE product SET name = 'Cable 2m', code = 'C2' WHERE id = 'p1'");
  db.exec("INSERT INTO sync_outbox VALUES ('product', 'p9', 'name', 1)");
  db.exec("DELETE FROM product_batch WHERE id = 'b1'");
  db.exec("DELETE FROM product WHERE id = 'p1'");
  EXPECT_EQ(outbox(),
            "product|p1|_deleted\n"
            "product|p9|name\n"
            "product_batch|b1|_deleted");
}

TEST_F(CaptureTest, CompositeKeysJoinTheirColumnsWithABar) {
  db.exec("UPDATE document_line_tax SET amount = 95 WHERE line_id = 'l1'");
  db.exec("UPDATE document_sequence SET prefix = 'IN' WHERE org_id = 'o1'");
  db.exec(
      "INSERT INTO product_tax (product_id, tax_id, rate_bp) VALUES ('p1', 't1', 1800);"
      "DELETE FROM attendance");
  EXPECT_EQ(outbox(),
            "attendance|w1|2025-01-02|_deleted\n"
            "document_line_tax|l1|t1|amount\n"
            "document_sequence|o1|invoice|prefix\n"
            "product_tax|p1|t1|*");
}

// A row that moves to another key must reach a peer as a whole new row under the new key
// (a peer cannot insert a row from the changed columns alone) and as a removal of the
// old key, whose pending notes go with it.
TEST_F(CaptureTest, KeyChangeSendsTheWholeRowUnderTheNewKeyAndRemovesTheOld) {
  db.exec("UPDATE attendance SET note = 'very late'");
  db.exec("UPDATE attendance SET day = '2025-01-03'");
  EXPECT_EQ(outbox(),
            "attendance|w1|2025-01-02|_deleted\n"
            "attendance|w1|2025-01-03|*\n"
            "attendance|w1|2025-01-03|day");

  db.exec("DELETE FROM sync_outbox");
  db.exec("UPDATE document_line_tax SET tax_id = 't2'");
  EXPECT_EQ(outbox(),
            "document_line_tax|l1|t1|_deleted\n"
            "document_line_tax|l1|t2|*\n"
            "document_line_tax|l1|t2|tax_id");

  // An update that keeps the key notes no removal and no whole row.
  db.exec("DELETE FROM sync_outbox");
  db.exec("UPDATE attendance SET status = 'half'");
  EXPECT_EQ(outbox(), "attendance|w1|2025-01-03|status");
}

// The capture triggers are made from the columns as they are when a migration runs, so
// every migration that adds a column to a synced table must make its triggers again. Made
// afresh from the final columns, every trigger must equal the one the migrations left.
TEST_F(CaptureTest, MigratedTriggersMatchTheFinalColumnsOfEverySyncedTable) {
  for (const SyncTable& table : syncTableSpec()) {
    const std::vector<std::string> sql = captureTriggerSql(db.get(), table);
    ASSERT_EQ(sql.size(), 6u);
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string prefix = i == 0 ? "sync_ins_" : i == 1 ? "sync_upd_" : "sync_del_";
      EXPECT_EQ(db.text("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = '" +
                        prefix + std::string(table.name) + "'"),
                sql[3 + i])
          << prefix << table.name;
    }
  }
}

// Every table of the schema is synced but the derived cost tables, the sync tables and the
// runner's own table; every synced table exists.
TEST_F(CaptureTest, TheTableListCoversTheSchema) {
  std::set<std::string> listed;
  for (const SyncTable& table : syncTableSpec()) listed.emplace(table.name);
  EXPECT_EQ(listed.size(), 50u);
  std::set<std::string> schema;
  std::string names = db.text(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
      "AND name NOT LIKE 'sync_%' AND name NOT LIKE 'stock_cost%' AND name <> '" +
      std::string(kMigrationTable) + "'");
  for (std::size_t pos = 0; pos < names.size();) {
    std::size_t end = names.find('\n', pos);
    if (end == std::string::npos) end = names.size();
    schema.insert(names.substr(pos, end - pos));
    pos = end + 1;
  }
  EXPECT_EQ(listed, schema);
  EXPECT_EQ(db.integer("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND "
                       "(name LIKE 'sync\\_ins\\_%' ESCAPE '\\' OR name LIKE 'sync\\_upd\\_%' "
                       "ESCAPE '\\' OR name LIKE 'sync\\_del\\_%' ESCAPE '\\')"),
            150);
}

// A null part of a composite key counts as empty text: the user's write goes through and is
// noted under a record id that a peer can split back into the key.
TEST(CaptureTriggers, NullKeyPartDoesNotRefuseTheWrite) {
  TestDb db(TestDb::kMemory);
  db.exec(R"(
    CREATE TABLE sync_state (id integer PRIMARY KEY, record integer NOT NULL);
    INSERT INTO sync_state VALUES (1, 1);
    CREATE TABLE sync_outbox (tbl text NOT NULL, rid text NOT NULL, col text NOT NULL,
                              at integer NOT NULL, PRIMARY KEY (tbl, rid, col)) WITHOUT ROWID;
    CREATE TABLE attendance (worker_id text, day text, status text, PRIMARY KEY (worker_id, day));
  )");
  for (const auto& sql : captureTriggerSql(db.get(), *findSyncTable("attendance"))) db.exec(sql);

  db.exec("INSERT INTO attendance VALUES ('w1', NULL, 'present')");
  db.exec("UPDATE attendance SET status = 'half'");
  EXPECT_EQ(db.text("SELECT rid, col FROM sync_outbox ORDER BY 1, 2"), "w1||*\nw1||status");
  db.exec("UPDATE attendance SET day = '2025-01-02'");
  db.exec("DELETE FROM attendance");
  EXPECT_EQ(db.text("SELECT rid, col FROM sync_outbox ORDER BY 1, 2"),
            "w1||_deleted\nw1|2025-01-02|_deleted");
}

TEST(CaptureDirective, ExpandsIntoTheTriggersOfEachNamedTable) {
  TestDb db(TestDb::kMemory);
  db.exec("CREATE TABLE tax (id text PRIMARY KEY, name text)");
  db.exec("CREATE TABLE tax_rate (id text PRIMARY KEY, rate_bp integer)");

  const auto sql =
      expandMigrationStatement(db.get(), "-- The taxes are synced.\n-- capture: tax,tax_rate\n\n");
  ASSERT_EQ(sql.size(), 12u);
  EXPECT_EQ(sql[0], "DROP TRIGGER IF EXISTS sync_ins_tax");
  EXPECT_EQ(sql[6], "DROP TRIGGER IF EXISTS sync_ins_tax_rate");
  EXPECT_NE(sql[4].find("('name', NEW.\"name\" IS NOT OLD.\"name\")"), std::string::npos);
  EXPECT_NE(sql[10].find("('rate_bp', NEW.\"rate_bp\" IS NOT OLD.\"rate_bp\")"), std::string::npos);
}

TEST(CaptureDirective, OtherStatementsPassUnchangedAndFaultsAreRefused) {
  TestDb db(TestDb::kMemory);
  db.exec("CREATE TABLE tax (id text PRIMARY KEY, name text)");
  for (const char* statement :
       {"-- A note about capture: none here.\nCREATE INDEX tax_name_idx ON tax (name);",
        "ALTER TABLE tax ADD level text;", "-- only a comment\n"}) {
    EXPECT_EQ(expandMigrationStatement(db.get(), statement), std::vector<std::string>{statement});
  }
  for (const char* statement :
       {"-- capture: tax\nCREATE INDEX tax_name_idx ON tax (name);", "-- capture: sync_outbox",
        "-- capture: stock_cost", "-- capture:", "-- capture: product"}) {
    EXPECT_THROW(expandMigrationStatement(db.get(), statement), std::runtime_error) << statement;
  }
}

}  // namespace
}  // namespace vorn::data
