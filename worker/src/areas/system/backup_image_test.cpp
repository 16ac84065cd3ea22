/*
 * Checks the backup inspection, the picture remap and the sync restart against real SQLite
 * databases held in memory. One exported shop image is the common starting point: a case opens a
 * copy, changes it, exports it again and hands the bytes to the inspection, whose outcome is
 * reduced to a key and a text, so that a pass and a refusal are compared alike. The remap and the
 * restart work on an open database instead, and their results are read back with SQL. Refusal
 * texts are mostly compared word for word, so rewording one in the inspection means changing it
 * here too.
 */
#include "areas/system/backup_image.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "areas/all_areas.hpp"
#include "areas/documents/services.hpp"
#include "areas/parties/services.hpp"
#include "areas/system/operations.generated.hpp"
#include "data/collation.hpp"
#include "data/domain_error.hpp"
#include "data/migrations.hpp"
#include "data/safety_copy.hpp"
#include "testing/worker_support.hpp"

namespace vorn::areas::system {
namespace {

using data::Bytes;
using nlohmann::json;

// A new shop at the newest migration, as the image an export makes. Made once: every case
// starts from a copy of the same image.
Bytes shopImage() {
  // A function-local static, so the lambda runs on the first call only. Inside it, db is declared
  // after folder and is therefore destroyed first: the database is closed before the folder object
  // goes.
  static const Bytes image = [] {
    vorn::test::TestFolder folder;
    auto db = data::test::openShop(folder.file("vorn.db"));
    return data::exportDatabaseBytes(*db);
  }();
  return image;
}

// The shop image changed by `change`, run on it in memory.
Bytes changedImage(const std::function<void(data::Database&)>& change) {
  auto image = data::openDatabaseBytes(shopImage());
  change(*image);
  return data::exportDatabaseBytes(*image);
}

// The attach hooks of every area, as the worker has them.
AttachHooks hooks() { return data::registryAttachHooks(vorn::test::allOperations()); }

// The outcome of one inspection. A pass is held as the code "passed" with an empty message, so
// tests need no separate path for it.
struct Refusal {
  std::string code;
  std::string message;
};

Refusal refusalOf(const Bytes& bytes) {
  try {
    // The returned Inspection is dropped; only the absence of a throw counts. Exceptions other
    // than DomainError are not caught here and fail the calling test.
    inspectBackup(bytes, hooks());
  } catch (const data::DomainError& error) {
    return {error.code(), error.message()};
  }
  return {"passed", ""};
}

TEST(BackupInspection, RefusesEachKindOfBadImageWithItsKeyAndText) {
  const std::int64_t newest = data::newestMigration();
  struct Case {
    // Names the case in a failure message; it plays no part in the check.
    const char* id;
    // Called in the loop below, not while the table is built, so each image is made just before it
    // is inspected.
    std::function<Bytes()> make;
    std::string code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"too short", [] { return Bytes(100, 0); }, "backup.invalid_file", "This is not a VORN POS backup file"},
      {"not sqlite",
       [] {
         Bytes bytes = shopImage();
         // A SQLite file begins with the text "SQLite format 3". Spoiling its first letter leaves
         // the size and the other bytes intact, so the header alone causes the refusal.
         bytes[0] = 'X';
         return bytes;
       },
       "backup.invalid_file", "This is not a VORN POS backup file"},
      {"another program's database",
       [] {
         auto other = data::Database::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
         // A sound SQLite database that lacks the shop's tables: it gets the same key and text as
         // bytes that are no database.
         other->exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT); INSERT INTO notes VALUES (1, 'x')");
         return data::exportDatabaseBytes(*other);
       },
       "backup.invalid_file", "This is not a VORN POS backup file"},
      {"damaged page",
       [] {
         // Bytes 4096 to 6143 are overwritten, or fewer if the image ends sooner. The header at
         // the start stays whole, so the image is still taken for SQLite and is refused as
         // damaged, not as an invalid file.
         Bytes bytes = shopImage();
         // Garbage over the second page, where the schema's tables start.
         for (std::size_t i = 4096; i < 4096 + 2048 && i < bytes.size(); ++i) bytes[i] = 0xA5;
         return bytes;
       },
       "backup.corrupt", "The backup file is damaged"},
      {"dangling reference",
       [] {
         return changedImage([](data::Database& db) {
           db.exec("PRAGMA foreign_keys = OFF");
           db.exec(
               "INSERT INTO party (id, org_id, kind, name, created_at, updated_at) "
               "VALUES ('p1', 'no-such-shop', 'client', 'Ghost', 1, 1)");
         });
       },
       "backup.corrupt", "The backup file has records that point at missing records"},
      {"newer build",
       [newest] {
         return changedImage([newest](data::Database& db) {
           // Adds a row one past the newest known migration and leaves the tables as they are, so
           // the refusal rests on the migration value and not on a schema difference.
           db.run("INSERT INTO __vorn_migrations (hash, created_at) VALUES ('', ?1)", newest + 1);
         });
       },
       "backup.newer", "This backup was made by a newer version of VORN POS"},
      {"unknown migration",
       [newest] {
         return changedImage([newest](data::Database& db) {
           // Moves the newest row down by one. The value is no longer above the build's newest, so
           // it does not count as newer; the case relies on no listed migration carrying newest -
           // 1.
           db.run("UPDATE __vorn_migrations SET created_at = ?1 WHERE created_at = ?2", newest - 1, newest);
         });
       },
       "backup.invalid_file", "This backup was made by a version of VORN POS this app does not know"},
      {"extra index",
       [] { return changedImage([](data::Database& db) { db.exec("CREATE INDEX extra_party_phone ON party (phone)"); }); },
       "backup.unexpected_schema", "The backup file has parts VORN POS did not make (unexpected index extra_party_phone)"},
      {"changed view",
       [] {
         return changedImage([](data::Database& db) {
           // The view keeps its name and gets another body, which shows that definitions are
           // compared as well as names.
           db.exec("DROP VIEW v_document_paid; CREATE VIEW v_document_paid AS SELECT 1 AS x");
         });
       },
       "backup.unexpected_schema", "The backup file has parts VORN POS did not make (changed view v_document_paid)"},
      {"missing table",
       [] { return changedImage([](data::Database& db) { db.exec("DROP TABLE sync_conflict"); }); },
       "backup.unexpected_schema", "The backup file has parts VORN POS did not make (missing table sync_conflict)"},
      {"no business",
       [] {
         return changedImage([](data::Database& db) {
           // With enforcement on, deleting a parent row before its children could fail; with it
           // off, the tables can be emptied in whatever order the query lists them.
           db.exec("PRAGMA foreign_keys = OFF");
           // The migrations table is left filled, so the image still counts as one of a known
           // migration and the missing organization is what gets it refused.
           for (const data::Row& row : db.all(
                    "SELECT m.name FROM sqlite_master m WHERE m.type = 'table' "
                    "AND m.name NOT LIKE 'sqlite_%' AND m.name <> '__vorn_migrations'")) {
             db.exec("DELETE FROM \"" + row.get<std::string>(0) + "\"");
           }
         });
       },
       "backup.invalid_file", "This backup has no business in it"},
  };
  for (const Case& c : cases) {
    Refusal refusal = refusalOf(c.make());
    // EXPECT and not ASSERT, so one wrong case does not hide the results of those after it.
    EXPECT_EQ(refusal.code, c.code) << c.id;
    EXPECT_EQ(refusal.message, c.message) << c.id;
  }
}

TEST(BackupInspection, PassesAShopAnOlderShopAndAShopWithPictures) {
  Inspection current = inspectBackup(shopImage(), hooks());
  EXPECT_EQ(current.migration, data::newestMigration());
  EXPECT_FALSE(current.needsMigration);

  // A shop made by an earlier build: the schema of its own migration is expected.
  const auto& all = data::migrationList();
  // The fifth entry from the end: in a list of 20 it is index 15, with four newer ones after it.
  // The list must hold at least five entries, or the unsigned subtraction wraps around.
  const std::int64_t older = all[all.size() - 5].when;
  auto earlier = data::Database::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
  data::runMigrations(earlier->raw(), *data::schemaAt(older));
  // The migrated database has its tables but needs an organization, since an image without one is
  // refused.
  earlier->exec(
      "INSERT INTO organization (id, name, created_at, updated_at) VALUES ('o1', 'Old shop', 1, 1)");
  Inspection old = inspectBackup(data::exportDatabaseBytes(*earlier), hooks());
  EXPECT_EQ(old.migration, older);
  EXPECT_TRUE(old.needsMigration);

  // What the worker makes at every attach (the product key table and its text index, the
  // party figures) may be in a backup or not.
  Bytes attached = changedImage([](data::Database& db) {
    // Registered on this connection before the hooks run on it.
    data::registerNameRules(db.raw());
    for (const data::Area& area : areas::allAreas()) {
      // An area may have no hook, and an empty one must not be called.
      if (area.onAttach) area.onAttach(db);
    }
    // ASSERT returns from this lambda only. After a failure here the image is still exported and
    // the test runs on, already marked as failed.
    ASSERT_TRUE(db.get("SELECT 1 FROM sqlite_master WHERE name = 'product_keys'"));
    ASSERT_TRUE(db.get("SELECT 1 FROM sqlite_master WHERE name = 'party_figures'"));
    ASSERT_TRUE(db.get("SELECT 1 FROM sqlite_master WHERE name = 'serial_keys_text'"));
    ASSERT_TRUE(db.get("SELECT 1 FROM sqlite_master WHERE name = 'stock_movement_document_line_idx'"));
    ASSERT_TRUE(db.get("SELECT 1 FROM sqlite_master WHERE name = 'payment_voucher_number_idx'"));
    ASSERT_TRUE(db.get("SELECT 1 FROM sqlite_master WHERE name = 'stock_movement_on_hand_idx'"));
    ASSERT_TRUE(db.get("SELECT 1 FROM sqlite_master WHERE name = 'document_party_date_idx'"));
    ASSERT_TRUE(db.get("SELECT 1 FROM sqlite_master WHERE name = 'party_org_created_idx'"));
    ASSERT_TRUE(db.get("SELECT 1 FROM sqlite_master WHERE name = 'payment_party_date_idx'"));
  });
  EXPECT_EQ(refusalOf(attached).code, "passed");
  // Each of them alone passes too.
  Bytes voucherIndexOnly = changedImage([](data::Database& db) { db.exec(documents::kVoucherIndexSql); });
  // The inspection must accept a part of the kept objects, not just the full set.
  EXPECT_EQ(refusalOf(voucherIndexOnly).code, "passed");
  Bytes onHandIndexOnly = changedImage([](data::Database& db) { db.exec(documents::kOnHandIndexSql); });
  EXPECT_EQ(refusalOf(onHandIndexOnly).code, "passed");
  Bytes partyDateIndexOnly = changedImage([](data::Database& db) { db.exec(documents::kPartyDateIndexSql); });
  EXPECT_EQ(refusalOf(partyDateIndexOnly).code, "passed");
  Bytes partyCreatedIndexOnly = changedImage([](data::Database& db) { db.exec(parties::kPartyCreatedIndexSql); });
  EXPECT_EQ(refusalOf(partyCreatedIndexOnly).code, "passed");
  Bytes paymentPartyIndexOnly = changedImage([](data::Database& db) { db.exec(parties::kPaymentPartyDateIndexSql); });
  EXPECT_EQ(refusalOf(paymentPartyIndexOnly).code, "passed");
  // An index of such a name that the worker did not make is refused.
  for (const char* foreign : {"CREATE INDEX stock_movement_document_line_idx ON stock_movement (product_id)",
                              "CREATE INDEX payment_voucher_number_idx ON payment (org_id, voucher_no)",
                              "CREATE INDEX stock_movement_on_hand_idx ON stock_movement (product_id, qty)",
                              "CREATE INDEX document_party_date_idx ON document (party_id, total)",
                              "CREATE INDEX party_org_created_idx ON party (org_id, name)",
                              "CREATE INDEX payment_party_date_idx ON payment (party_id, amount)"}) {
    SCOPED_TRACE(foreign);
    // The name is that of a kept index and only the columns differ, so a pass would mean the
    // inspection goes by name.
    Bytes foreignIndex = changedImage([foreign](data::Database& db) { db.exec(foreign); });
    EXPECT_EQ(refusalOf(foreignIndex).code, "backup.unexpected_schema");
  }

  Bytes pictures = changedImage([](data::Database& db) { db.exec(kPictureTableSql); });
  EXPECT_EQ(refusalOf(pictures).code, "passed");
  // Same name and columns as the picture table, but without NOT NULL on folder and data: a
  // difference in constraints alone is enough to refuse.
  Bytes otherPictures = changedImage([](data::Database& db) {
    db.exec("CREATE TABLE vpos_image (name TEXT PRIMARY KEY NOT NULL, folder TEXT, data BLOB)");
  });
  EXPECT_EQ(refusalOf(otherPictures).message,
            "The backup file has parts VORN POS did not make (changed table vpos_image)");
}

// Gives the first column of the first row. No row and a NULL both come back as "<null>", so the
// two cannot be told apart by the caller.
std::string text(data::Database& db, const std::string& sql) {
  auto row = db.get(sql);
  return row && !row->isNull(0) ? row->get<std::string>(0) : "<null>";
}

TEST(PictureRemap, MovesOnlyLeadingFoldersAndKeepsTheGuards) {
  const std::string old = "C:/Users/shop/Pictures/";
  auto image = data::openDatabaseBytes(shopImage());
  data::Database& db = *image;
  db.exec(kPictureTableSql);
  // One row in the old folder and one already local, so the remap has something to move and
  // something to leave.
  db.run("INSERT INTO vpos_image (name, folder, data) VALUES ('a.png', ?1, x'00'), ('b.png', ?2, x'00')",
         old, kPicturePrefix);
  const std::string party = text(db, "SELECT id FROM party LIMIT 1");
  const std::string org = text(db, "SELECT id FROM organization LIMIT 1");
  // The logo path begins with the old folder and must change; the signature path has it after
  // "note " and must not.
  db.run("UPDATE organization SET logo_path = ?1, signature_path = ?2", old + "logo.png",
         "note " + old + "sign.png");
  // The old folder stands twice in this reference, at the start and after "pen". Replacing each
  // occurrence instead of the leading one would spoil the second.
  db.run(
      "INSERT INTO product (id, org_id, name, unit, created_at, updated_at, image_uri) "
      "VALUES ('pr1', ?1, 'Pen', 'pcs', 1, 1, ?2)",
      org, old + "pen" + old + ".png");
  // A void document and a reversed payment: rows their guards keep as they are.
  db.run(
      "INSERT INTO document (id, org_id, type, party_id, issue_date, created_at, updated_at, "
      "status, voided_at, images) VALUES ('d1', ?1, 'invoice', ?2, '2026-01-01', 1, 1, 'void', 5, ?3)",
      org, party, json::array({old + "d.png", "elsewhere/" + old + "e.png", 7}).dump());
  db.run(
      "INSERT INTO payment (id, org_id, party_id, direction, kind, amount, paid_on, created_at, "
      "reversed_at, slip_uri) VALUES ('pay1', ?1, ?2, 'in', 'receipt', 100, '2026-01-01', 1, 9, ?3)",
      org, party, old + "slip.png");
  // A build keeps its picture in a list under "images" of its extras; the rest of the
  // object stays as it was.
  db.run(
      "INSERT INTO pc_build (id, org_id, seq, number, name, built_on, created_at, updated_at, extras) "
      "VALUES ('b1', ?1, 1, 'PC1', 'Office PC', '2026-01-01', 1, 1, ?2)",
      org, json({{"terms", old + "t"}, {"images", {old + "case.png"}}}).dump());
  // Joins the name and SQL of each trigger into one string, sorted by name so that triggers
  // dropped and made again in another order still compare equal.
  const std::string guards =
      "SELECT group_concat(name || ':' || sql, '|') FROM (SELECT name, sql FROM sqlite_master "
      "WHERE type = 'trigger' ORDER BY name)";
  const std::string before = text(db, guards);

  remapPictureFolders(db);

  const std::string local(kPicturePrefix);
  EXPECT_EQ(text(db, "SELECT logo_path FROM organization"), local + "logo.png");
  EXPECT_EQ(text(db, "SELECT signature_path FROM organization"), "note " + old + "sign.png");
  EXPECT_EQ(text(db, "SELECT image_uri FROM product"), local + "pen" + old + ".png");
  // Compared as parsed JSON, so spacing in the stored text does not matter.
  EXPECT_EQ(json::parse(text(db, "SELECT images FROM document WHERE id = 'd1'")),
            json::array({local + "d.png", "elsewhere/" + old + "e.png", 7}));
  EXPECT_EQ(text(db, "SELECT slip_uri FROM payment"), local + "slip.png");
  EXPECT_EQ(json::parse(text(db, "SELECT extras FROM pc_build")),
            json({{"terms", old + "t"}, {"images", {local + "case.png"}}}));
  // Both rows are expected to hold the same folder, so the order in which group_concat takes them
  // makes no difference.
  EXPECT_EQ(text(db, "SELECT group_concat(folder, ',') FROM vpos_image"), local + "," + local);
  EXPECT_EQ(text(db, guards), before);
  // The guards are back at work.
  EXPECT_THROW(db.exec("UPDATE payment SET slip_uri = 'x'"), data::SqliteError);
}

}  // namespace
}  // namespace vorn::areas::system

namespace vorn::areas::system {
namespace {

// An image's sync restarted on a connection without the sync area's triggers: the count of
// waiting records the file kept beside its outbox goes with the outbox, so the worker that
// attaches the file and trusts its counts finds none waiting. What the image records after
// depends on whether the PC keeps the shop's records.
TEST(SyncRestart, EmptiesTheOutboxWithItsKeptCountAndRecordsAsTheRecordsAreKept) {
  for (const ShopRecords records : {ShopRecords::kKept, ShopRecords::kToTake}) {
    SCOPED_TRACE(records == ShopRecords::kKept ? "kept" : "to take");
    auto db = data::Database::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
    data::runMigrations(db->raw());
    // Made by hand because the migrations do not make it: a plain CREATE TABLE would fail if they
    // did.
    db->exec("CREATE TABLE sync_pending (tbl TEXT PRIMARY KEY NOT NULL, records INTEGER NOT NULL) WITHOUT ROWID");
    // One waiting record for each of two tables, matching the counts of 1 put into sync_pending
    // below.
    db->exec("INSERT INTO sync_outbox (tbl, rid, col, at) VALUES ('product', 'p1', '*', 1), ('party', 'c1', 'name', 1)");
    db->exec("INSERT INTO sync_pending (tbl, records) VALUES ('product', 1), ('party', 1)");
    // Cursor and staged start away from 0 and record starts at 1, so each reset shows. The UPDATE
    // relies on the migrations having put a row into sync_state.
    db->exec("UPDATE sync_state SET record = 1, shop_id = 'shop-1', series = 'B', cursor = 40, staged = 41");
    // The identity is read as an argument, thus before the reset begins, and must come out
    // unchanged as shop-1 and B.
    resetSync(*db, readSyncIdentity(*db), records);
    // Counts cannot be negative, so a sum of 0 proves that both tables are empty.
    EXPECT_EQ(db->get("SELECT (SELECT count(*) FROM sync_outbox) + (SELECT count(*) FROM sync_pending)")->get<int>(0), 0);
    // Five columns are checked as one string. In SQLite, joining with a NULL gives NULL, so a
    // column that was wrongly cleared would spoil the whole result.
    EXPECT_EQ(db->get("SELECT record || ',' || shop_id || ',' || series || ',' || cursor || ',' || staged FROM sync_state")
                  ->get<std::string>(0),
              records == ShopRecords::kKept ? "1,shop-1,B,0,0" : "0,shop-1,B,0,0");
  }
}

}  // namespace
}  // namespace vorn::areas::system
