/*
 * Checks, on a real migrated shop database, that WriteTracker turns row changes into the right
 * topics and that its cascade map agrees with the schema. Three of the tests run SQL through the
 * watched connection and compare takeWrittenTopics; as that call empties the record, an
 * expectation covers just the statements since the last call.
 */
#include "data/written_tables.hpp"

#include <gtest/gtest.h>

#include <set>

#include "data/ids.hpp"
#include "testing/worker_support.hpp"

namespace vorn::data {
namespace {

using Topics = std::vector<std::string>;

class WrittenTables : public ::testing::Test {
 protected:
  void SetUp() override {
    db = test::openShop(folder.file("shop.db"));
    orgId = db->get("SELECT id FROM organization")->get<std::string>(0);
    // Watching starts after openShop, so the writes of the migrations and the default organization
    // stay out of the record.
    tracker.watch(db->raw());
  }

  // Members are destroyed in reverse order: the tracker removes its hook while the connection is
  // still open, and the connection goes before the folder.
  vorn::test::TestFolder folder;
  std::unique_ptr<Database> db;
  std::string orgId;
  WriteTracker tracker;
};

TEST_F(WrittenTables, StatementFormsAreSeenByWhatTheyWrite) {
  db->run(
      "INSERT INTO product (id, org_id, name, unit, created_at, updated_at) "
      "VALUES ('p1', ?1, 'Cable', 'pcs', 1, 1)",
      orgId);
  db->run(
      "INSERT INTO product_batch (id, org_id, product_id, batch_no, batch_key, created_at, "
      "updated_at) VALUES ('b1', ?1, 'p1', 'B1', 'b1', 1, 1)",
      orgId);
  EXPECT_EQ(tracker.takeWrittenTopics(), (Topics{"products", "stock"}));
  EXPECT_EQ(tracker.takeWrittenTopics(), Topics{});

  db->run("UPDATE product_batch SET note = 'checked'");
  EXPECT_EQ(tracker.takeWrittenTopics(), Topics{"stock"});

  // An upsert into a quoted table name, and a delete that begins with a WITH clause.
  db->run(
      "INSERT OR REPLACE INTO \"party\" (id, org_id, kind, name, created_at, updated_at) "
      "VALUES ('c1', ?1, 'client', 'Nimal', 1, 1)",
      orgId);
  EXPECT_EQ(tracker.takeWrittenTopics(), Topics{"parties"});
  // No product refers to this client, yet products is announced: the cascade is followed by table,
  // not by the rows changed.
  db->run("WITH gone AS (SELECT 'c1' AS id) DELETE FROM party WHERE id IN (SELECT id FROM gone)");
  EXPECT_EQ(tracker.takeWrittenTopics(), (Topics{"parties", "products"}));

  // A statement that matches no row writes nothing.
  db->run("UPDATE party SET name = 'x' WHERE id = 'none'");
  EXPECT_EQ(tracker.takeWrittenTopics(), Topics{});

  db->run("INSERT INTO sync_outbox (tbl, rid, col, at) VALUES ('party', 'x', 'name', 1)");
  EXPECT_EQ(tracker.takeWrittenTopics(), Topics{});
}

TEST_F(WrittenTables, ADeleteCountsForEveryTableItsForeignKeysChange) {
  db->run(
      "INSERT INTO staff (id, org_id, name, role, created_at, updated_at) "
      "VALUES ('s1', ?1, 'Kamal', 'cashier', 1, 1)",
      orgId);
  // Drops the insert's topic, so the list below comes from the delete alone.
  tracker.takeWrittenTopics();
  db->run("DELETE FROM staff WHERE id = 's1'");
  EXPECT_EQ(tracker.takeWrittenTopics(),
            (Topics{"staff", "builds", "documents", "commission", "payroll", "repairs", "cctv"}));
}

TEST_F(WrittenTables, RolledBackWritesAreStillRecorded) {
  EXPECT_THROW(db->transaction([&] {
    db->run("UPDATE organization SET name = 'Renamed'");
    throw std::runtime_error("refused");
  }),
               std::runtime_error);
  EXPECT_EQ(tracker.takeWrittenTopics(), Topics{"organization"});
}

TEST_F(WrittenTables, CascadeMapIsExactlyTheSchemasDeleteActions) {
  std::set<std::pair<std::string, std::string>> schema;
  for (const Row& row : db->all(
           "SELECT f.\"table\", m.name FROM sqlite_master m, pragma_foreign_key_list(m.name) f "
           "WHERE m.type = 'table' AND f.on_delete IN ('CASCADE', 'SET NULL', 'SET DEFAULT')")) {
    schema.emplace(row.get<std::string>(0), row.get<std::string>(1));
  }
  std::set<std::pair<std::string, std::string>> declared;
  for (const auto& [parent, child] : deleteCascadeMap()) declared.emplace(parent, child);
  EXPECT_EQ(declared, schema);
}

}  // namespace
}  // namespace vorn::data
