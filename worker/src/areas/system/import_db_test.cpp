// The backup operations through a real worker on a real shop file: verifyBackup,
// attachBackup, detachBackup and importDb.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "testing/shop_worker.hpp"
#include "testing/worker_support.hpp"
#include "areas/system/backup_image.hpp"
#include "areas/all_areas.hpp"
#include "data/safety_copy.hpp"

namespace vorn::areas::system {
namespace {

using data::Bytes;
using nlohmann::json;
using test::errorCode;

// The host's mirror store reduced to what these operations use: forced copies.
class CopyStore {
 public:
  // The handler captures `this`, so the store has to stay at one address while it serves; the
  // mutex member already rules out copying and moving it. Tests read `copies` without the lock,
  // which works because they look after the command that caused the copy has answered.
  explicit CopyStore(data::HostCalls& calls) {
    serving_ = calls.serve("mirror.write", [this](json args, data::HostReply reply) {
      std::lock_guard lock(mutex_);
      // A refused copy returns before `copies` is touched, so the vector holds just the copies
      // that were acknowledged.
      if (fail) return reply.fail("No space left on device");
      const auto& binary = args.at(0).get_binary();
      copies.emplace_back(binary.begin(), binary.end());
      // Name and sequence come from the size after the append: the first copy is answered as
      // vorn-1.db with seq 1, the second as vorn-2.db with seq 2.
      reply.resolve({{"name", "vorn-" + std::to_string(copies.size()) + ".db"}, {"seq", copies.size()}});
    });
  }
  std::vector<Bytes> copies;
  bool fail = false;

 private:
  std::mutex mutex_;
  // Declared last so that it is destroyed first, before the mutex and the copies its handler uses.
  data::HostCalls::Serving serving_;
};

// The host's picture store reduced to the pictures written into it, by name.
class PictureSink {
 public:
  // Expects the picture's name as the first argument and its bytes as the second. Writing a name
  // again replaces the earlier bytes, so the size of `written` counts distinct names and not
  // calls.
  explicit PictureSink(data::HostCalls& calls) {
    serving_ = calls.serve("pictures.write", [this](json args, data::HostReply reply) {
      std::lock_guard lock(mutex_);
      const auto& binary = args.at(1).get_binary();
      written[args.at(0).get<std::string>()] = Bytes(binary.begin(), binary.end());
      reply.resolve(nullptr);
    });
  }
  std::map<std::string, Bytes> written;

 private:
  std::mutex mutex_;
  data::HostCalls::Serving serving_;
};

// A worker over a shop file whose host keeps the forced copies and the written pictures.
struct WorkerWithCopies {
  // Members are built in the order they are declared, not in the order of this list: `calls` must
  // come first because the two stores register on it, and both must be registered before the
  // worker starts. Destruction runs the other way, so the worker is gone before the handlers it
  // may call.
  explicit WorkerWithCopies(const std::filesystem::path& path)
      : calls(std::make_shared<data::HostCalls>()), store(*calls), pictures(*calls), worker(path, calls) {}
  std::shared_ptr<data::HostCalls> calls;
  CopyStore store;
  PictureSink pictures;
  test::ShopWorker worker;
};

// The import's full answer for an image from otherShopBackup, which carries exactly one picture
// with a plain file name.
const json kOnePictureSaved = {{"recoveredFrom", nullptr}, {"pictures", {{"saved", 1}, {"failed", 0}}}};

// get_binary throws when the value is not binary. An export that answered with an error therefore
// ends the test here instead of passing on empty bytes.
Bytes binary(const json& value) {
  const auto& bytes = value.get_binary();
  return Bytes(bytes.begin(), bytes.end());
}

// Pictures are left out unless asked for. That keeps `sha256` equal to `dataSha`, since no picture
// table is added to the exported image.
json exported(test::ShopWorker& shop, bool pictures = false) {
  return shop.command("exportDb", {{"pictures", pictures}});
}

// Gives the first column of the first row as text, so that counts and names compare the same way:
// a count of 1 becomes "1". No row and a NULL value both become "<null>", so a query that must
// tell them apart needs its own coalesce.
std::string scalar(data::Database& db, const std::string& sql) {
  auto row = db.get(sql);
  if (!row || row->isNull(0)) return "<null>";
  if (const auto* number = std::get_if<std::int64_t>(&row->value(0))) return std::to_string(*number);
  return row->get<std::string>(0);
}

// Each case spoils one thing and keeps the others truthful, so the reason in the answer shows
// which check stopped it: the digest, the record counts, the inspection or the read of the newest
// document.
TEST(VerifyBackup, AnswersWhyABackupDoesNotMatch) {
  vorn::test::TestFolder folder;
  WorkerWithCopies shop(folder.file("vorn.db"));
  json made = exported(shop.worker, true);
  ASSERT_TRUE(made.contains("bytes")) << made;
  EXPECT_NE(made["sha256"], made["dataSha"]);  // the pictures table was added
  json plain = exported(shop.worker);
  EXPECT_EQ(plain["sha256"], plain["dataSha"]);

  const Bytes bytes = binary(made["bytes"]);
  const json expected = {{"sha256", made["sha256"]}, {"counts", made["counts"]}};
  json fewerPayments = expected;
  // The digest stays the right one, which leaves the payment count as the sole difference to
  // report.
  fewerPayments["counts"]["payment"] = 1;
  // 4096 bytes of the letter A, without the header an SQLite file starts with. The case below
  // gives the true digest of these bytes, so the answer must come from the inspection and not from
  // the hash.
  Bytes notADatabase(4096, 0x41);
  // A document line tax whose amount is text: the database is sound, the document is not.
  auto unreadable = data::openDatabaseBytes(bytes);
  // Selecting from `organization` fills in the id of the shop the worker created, which the test
  // doesn't know beforehand. The party is whichever one the new shop already holds.
  unreadable->exec(
      "INSERT INTO document (id, org_id, type, party_id, issue_date, created_at, updated_at) "
      "SELECT 'd1', id, 'estimate', (SELECT id FROM party LIMIT 1), '2026-01-02', 9, 9 FROM organization");
  unreadable->exec(
      "INSERT INTO document_line (id, document_id, line_no, description, qty, rate, amount) "
      "VALUES ('l1', 'd1', 1, 'Pen', 1000, 100, 100)");
  unreadable->exec(
      "INSERT INTO tax (id, org_id, name, rate_bp, created_at, updated_at) "
      "SELECT 't1', id, 'VAT', 1800, 9, 9 FROM organization");
  // SQLite keeps text that can't be turned into a number even in a numeric column, so this insert
  // succeeds and the trouble shows when the document is read.
  unreadable->exec("INSERT INTO document_line_tax (line_id, tax_id, amount) VALUES ('l1', 't1', 'lots')");
  const Bytes unreadableBytes = data::exportDatabaseBytes(*unreadable);
  // The counts are brought in line with the rows just inserted. Without this the case could stop
  // at "counts" and would not show that the read check works.
  json unreadableCounts = made["counts"];
  unreadableCounts["document"] = 1;
  unreadableCounts["document_line"] = 1;

  // Shared by both tables below; the second loop never sends `expected`, so its null there is a
  // filler.
  struct Case {
    const char* id;
    Bytes bytes;
    json expected;
    json answer;
  };
  const std::vector<Case> cases = {
      {"as written", bytes, expected, {{"ok", true}}},
      {"other digest", bytes, {{"sha256", std::string(64, '0')}, {"counts", made["counts"]}},
       {{"ok", false}, {"reason", "hash"}}},
      {"payment count differs", bytes, fewerPayments, {{"ok", false}, {"reason", "counts"}}},
      {"not a database", notADatabase, {{"sha256", data::sha256Hex(notADatabase)}, {"counts", made["counts"]}},
       {{"ok", false}, {"reason", "inspect"}, {"code", "backup.invalid_file"}}},
      {"newest document unreadable", unreadableBytes,
       {{"sha256", data::sha256Hex(unreadableBytes)}, {"counts", unreadableCounts}},
       {{"ok", false}, {"reason", "read"}, {"code", "unexpected"}}},
  };
  for (const Case& c : cases) {
    json answer = shop.worker.command("verifyBackup", {{"bytes", json::binary(c.bytes)}, {"expected", c.expected}});
    EXPECT_EQ(answer, c.answer) << c.id;
  }

  // A file the user picked has nothing to be compared with: without `expected` only the
  // inspection and the read check decide.
  const std::vector<Case> picked = {
      {"sound", bytes, nullptr, {{"ok", true}}},
      {"not a database", notADatabase, nullptr, {{"ok", false}, {"reason", "inspect"}, {"code", "backup.invalid_file"}}},
      {"newest document unreadable", unreadableBytes, nullptr, {{"ok", false}, {"reason", "read"}, {"code", "unexpected"}}},
  };
  for (const Case& c : picked) {
    // The key is left out altogether instead of being sent as null, since its absence is what
    // marks a picked file. The same damaged images must give the same reasons as in the table
    // above, minus the comparisons.
    EXPECT_EQ(shop.worker.command("verifyBackup", {{"bytes", json::binary(c.bytes)}}), c.answer) << c.id;
  }
  // An `expected` that is there but says nothing is refused, naming what it lacks.
  const json empty =
      shop.worker.command("verifyBackup", {{"bytes", json::binary(bytes)}, {"expected", json::object()}});
  // The refusal is an error with a field path, unlike a failed check, which is a normal answer
  // with `ok` false.
  EXPECT_EQ(errorCode(empty), "worker.bad_args");
  EXPECT_EQ(empty["error"]["details"]["field"], "expected.sha256");
}

// The data gate inspects a picked backup while no database is open: verifyBackup answers
// at once (also with the app lock engaged) while the operations on the shop's data wait
// for the database.
TEST(VerifyBackup, AnswersBeforeAnyDatabaseIsAttachedWhileOtherOperationsWait) {
  vorn::test::TestFolder folder;
  Bytes backup;
  {
    // This worker lives in its own block so that it has ended before the gated worker is built;
    // just the exported bytes outlive it.
    WorkerWithCopies made(folder.file("made.db"));
    backup = binary(exported(made.worker)["bytes"]);
  }
  Bytes damaged = backup;
  // Half the file still begins with a valid header, so this image looks like a database at first
  // and fails for its missing pages.
  damaged.resize(damaged.size() / 2);

  auto lock = std::make_shared<data::AppLockGate>();
  // Engaged before the worker exists, so no operation can slip through ahead of the lock.
  lock->engage();
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<json> replies;
  auto calls = std::make_shared<data::HostCalls>();
  auto emptyMirror = calls->serve("mirror.list", [](json, data::HostReply reply) { reply.resolve(json::array()); });
  data::WorkerOptions options;
  options.databasePath = folder.file("gate") / "vorn.db";
  options.areas = areas::allAreas();
  options.hostCalls = calls;
  options.appLock = lock;
  options.log = [](std::string_view) {};
  // Messages of other kinds are dropped, since the test counts replies. The sink may run on the
  // worker's threads and holds references to the mutex, the condition variable and the vector, so
  // all three must outlive the worker.
  options.sink = [&](json message) {
    if (message.value("kind", "") != "reply") return;
    std::lock_guard guard(mutex);
    replies.push_back(std::move(message));
    arrived.notify_all();
  };
  auto worker = std::make_unique<data::Worker>(std::move(options));
  // The count is a running total since the start and not the number of new replies: the test waits
  // for 2, then 3, then 5. It returns a copy, so later replies don't change what is being
  // examined. A timeout is recorded without ending the test, which is why callers assert the size
  // before indexing.
  auto waitFor = [&](std::size_t count) {
    std::unique_lock guard(mutex);
    EXPECT_TRUE(arrived.wait_for(guard, std::chrono::seconds(120), [&] { return replies.size() >= count; }));
    return replies;
  };
  auto post = [&](const char* kind, int id, const char* name, json args) {
    worker->post({{"kind", kind}, {"id", id}, {"name", name}, {"args", std::move(args)}});
  };

  // Ids 1 and 2 need the shop's data and are posted first, so an answer to 3 or 4 proves that the
  // checks don't wait behind them.
  post("query", 1, "openState", json::object());
  post("command", 2, "exportDb", json::object());
  post("command", 3, "verifyBackup", {{"bytes", json::binary(backup)}});
  post("command", 4, "verifyBackup", {{"bytes", json::binary(damaged)}});
  std::vector<json> got = waitFor(2);
  // Give a held operation the chance to answer out of turn before looking.
  post("command", 5, "verifyBackup", {{"bytes", json::binary(Bytes{})}});
  got = waitFor(3);
  ASSERT_EQ(got.size(), 3u);
  // Each check runs on a thread of its own: the first two may end in either order.
  auto byId = [](const json& a, const json& b) { return a["id"].get<int>() < b["id"].get<int>(); };
  // The third reply is left out of the sort: id 5 was posted after the first two replies had
  // arrived, so its place is fixed.
  std::sort(got.begin(), got.begin() + 2, byId);
  EXPECT_EQ(got[0], (json{{"kind", "reply"}, {"id", 3}, {"ok", true}, {"value", {{"ok", true}}}}));
  EXPECT_EQ(got[1]["id"], 4);
  EXPECT_EQ(got[1]["value"]["ok"], false);
  EXPECT_EQ(got[1]["value"]["reason"], "inspect");
  EXPECT_EQ(got[2]["id"], 5);
  EXPECT_EQ(got[2]["value"], (json{{"ok", false}, {"reason", "inspect"}, {"code", "backup.invalid_file"}}));

  // Once a database is open the held operations run in their turn; the command among them
  // still meets the app lock.
  worker->post({{"kind", "start"}});
  got = waitFor(5);
  ASSERT_EQ(got.size(), 5u);
  // The export is a long command: released beside the queue, it may answer first.
  std::sort(got.begin() + 3, got.end(), byId);
  EXPECT_EQ(got[3]["id"], 1);
  EXPECT_EQ(got[3]["ok"], true);
  EXPECT_EQ(got[4]["id"], 2);
  EXPECT_EQ(got[4]["error"]["code"], "lock.app_locked");
  // Ends the worker while everything its sink refers to is still in scope.
  worker.reset();
}

// A backup of another shop: its own name, a product, pictures kept under another folder,
// a sync record, its own settings and numbering.
Bytes otherShopBackup(data::Database& db) {
  // Changes the database it is given and then exports it, so the caller's image keeps these values
  // and can be altered further for a second backup. Every value differs from a new shop's, so a
  // test can tell whether it was taken over or left behind.
  db.exec("UPDATE organization SET name = 'Backup shop', accent = 'green', barcode_scanner = 'usb'");
  // `taxIdLabel` is the one key here that belongs to the shop and travels with an import. The
  // others belong to the PC and must not arrive.
  db.exec(
      "UPDATE organization SET settings = json_object('themeMode', 'light', 'printer', 'Backup printer', "
      "'desktopZoom', 90, 'reportTab', 'stock', 'taxIdLabel', 'GST', 'remindersOn', 0)");
  db.exec("UPDATE document_sequence SET next_seq = 3");
  // The timestamp is 2026-01-01 00:00 UTC in milliseconds, which is where the summary's `from` and
  // `to` dates come from. The picture's address is the folder and name of the picture row below
  // joined together.
  db.exec(
      "INSERT INTO product (id, org_id, name, unit, created_at, updated_at, image_uri) "
      "SELECT 'pr1', id, 'Backup pen', 'pcs', 1767225600000, 1767225600000, "
      "'D:/old/pics/pen.png' FROM organization");
  db.exec(kPictureTableSql);
  // The single byte 0x89 is enough to recognise the picture when it reaches the picture store.
  db.exec("INSERT INTO vpos_image (name, folder, data) VALUES ('pen.png', 'D:/old/pics/', x'89')");
  // The sync state is one row with id 1, so the insert replaces the row a new shop already has
  // instead of adding a second.
  db.exec("INSERT OR REPLACE INTO sync_state (id, record, shop_id, series, cursor, staged, last_error) "
          "VALUES (1, 0, 'backup-shop', 'B', 40, 2, 'old failure')");
  return data::exportDatabaseBytes(db);
}

TEST(AttachBackup, SummarisesTheImageAndReplacesAnEarlierOne) {
  vorn::test::TestFolder folder;
  WorkerWithCopies shop(folder.file("vorn.db"));
  auto image = data::openDatabaseBytes(binary(exported(shop.worker)["bytes"]));
  const Bytes other = otherShopBackup(*image);

  json summary = shop.worker.command("attachBackup", {{"bytes", json::binary(other)}});
  ASSERT_EQ(summary["shopName"], "Backup shop") << summary;
  EXPECT_EQ(summary["migration"], data::newestMigration());
  ASSERT_EQ(summary["kinds"].size(), 20u);
  // Products are the third kind in a list with a fixed order. With a single product the earliest
  // and latest dates are the same, and `now` is 0 because the shop in use has none.
  json products = summary["kinds"][2];
  EXPECT_EQ(products, (json{{"kind", "product"}, {"label", "Products"}, {"inBackup", 1}, {"now", 0},
                            {"from", "2026-01-01"}, {"to", "2026-01-01"}}));
  EXPECT_EQ(summary["kinds"][0]["inBackup"], 0);  // the walk-in client is not counted

  image->exec("UPDATE organization SET name = 'Second backup'");
  // Sent without a detach in between, so this attach has to replace the earlier one. The image
  // still carries the other shop's rows and differs by its name.
  json again = shop.worker.command("attachBackup", {{"bytes", json::binary(data::exportDatabaseBytes(*image))}});
  EXPECT_EQ(again["shopName"], "Second backup") << again;
  EXPECT_EQ(shop.worker.command("detachBackup"), nullptr);
  // Detaching again with nothing attached gives the same null answer, so a caller needn't keep
  // track of whether a backup is attached.
  EXPECT_EQ(shop.worker.command("detachBackup"), nullptr);

  // One above the newest migration this build knows is the smallest value that counts as newer, so
  // the test sits right at the boundary.
  image->run("INSERT INTO __vorn_migrations (hash, created_at) VALUES ('', ?1)", data::newestMigration() + 1);
  json newer = shop.worker.command("attachBackup", {{"bytes", json::binary(data::exportDatabaseBytes(*image))}});
  EXPECT_EQ(errorCode(newer), "backup.newer");
  EXPECT_EQ(newer["error"]["message"], "This backup was made by a newer VORN POS. Update this PC first.");
}

TEST(ImportDb, ReplacesTheDataButKeepsThisPcsOwnValues) {
  vorn::test::TestFolder folder;
  const auto path = folder.file("vorn.db");
  Bytes backup;
  {
    // The block ends the worker before the file is opened again below, so the checks read what the
    // import left on disk and not what the worker holds in memory.
    WorkerWithCopies shop(path);
    auto image = data::openDatabaseBytes(binary(exported(shop.worker)["bytes"]));
    // A backup made before the worker kept its index of stock lines: the import's attach
    // makes it again.
    image->exec("DROP INDEX stock_movement_document_line_idx");
    image->exec("DROP INDEX payment_voucher_number_idx");
    image->exec("DROP INDEX stock_movement_on_hand_idx");
    // Nor its party figures: the attach computes them for the backup's parties.
    image->exec("DROP TABLE party_figures");
    backup = otherShopBackup(*image);
    {
      // A picture row whose name is no plain file name is counted, never written.
      auto withBadName = data::openDatabaseBytes(backup);
      withBadName->exec("INSERT INTO vpos_image (name, folder, data) VALUES ('../escape.png', 'D:/old/pics/', x'01')");
      backup = data::exportDatabaseBytes(*withBadName);
    }
    ASSERT_EQ(shop.worker.command("attachBackup", {{"bytes", json::binary(backup)}})["shopName"], "Backup shop");
    // Both picture rows are accounted for: pen.png is saved and ../escape.png counts as failed,
    // yet the import itself goes through.
    json done = shop.worker.command("importDb", {{"bytes", json::binary(backup)}});
    ASSERT_EQ(done, (json{{"recoveredFrom", nullptr}, {"pictures", {{"saved", 1}, {"failed", 1}}}})) << done;
    EXPECT_EQ(shop.pictures.written, (std::map<std::string, Bytes>{{"pen.png", Bytes{0x89}}}));
    ASSERT_EQ(shop.store.copies.size(), 1u);  // the forced copy of the data in use
    auto copy = data::openDatabaseBytes(shop.store.copies[0]);
    EXPECT_EQ(scalar(*copy, "SELECT name FROM organization"), "My business");
    // The running worker already answers from the imported data, with no restart needed.
    EXPECT_EQ(shop.worker.query("appOrganization")["name"], "Backup shop");
  }
  auto db = data::test::openShop(path);
  EXPECT_EQ(scalar(*db, "SELECT name FROM organization"), "Backup shop");
  // Joining to the parties and comparing with their number shows that every party of the backup
  // got its figures, though the image came without the table.
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM party_figures f JOIN party p ON p.id = f.party_id"),
            scalar(*db, "SELECT count(*) FROM party"));
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM party_figures_meta"), "1");
  // Both values are what a new shop starts with; the backup's green and usb were not taken over.
  EXPECT_EQ(scalar(*db, "SELECT accent || ',' || barcode_scanner FROM organization"), "blue,camera");
  json settings = json::parse(scalar(*db, "SELECT settings FROM organization"));
  // The shop's keys come from the backup; this PC's keys stay as they were (absent here).
  EXPECT_EQ(settings, (json{{"taxIdLabel", "GST"}})) << settings;
  // A single distinct value means that every document type still stands at 1. Had the backup's
  // numbering come along, a 3 would show here.
  EXPECT_EQ(scalar(*db, "SELECT group_concat(DISTINCT next_seq) FROM document_sequence"), "1");
  // The old folder D:/old/pics/ is replaced by the app's own image address while the file name
  // stays, so the product points at the copy written to the picture store.
  EXPECT_EQ(scalar(*db, "SELECT image_uri FROM product"), "vpos-desktop:images/pen.png");
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM sqlite_master WHERE name = 'vpos_image'"), "0");
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM sqlite_master WHERE name = 'stock_movement_document_line_idx'"), "1");
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM sqlite_master WHERE name = 'payment_voucher_number_idx'"), "1");
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM sqlite_master WHERE name = 'stock_movement_on_hand_idx'"), "1");
  // The dashes stand for NULL and the gap between two commas is an empty series. Nothing of the
  // backup's record (backup-shop, B, 40, 2, old failure) is left.
  EXPECT_EQ(scalar(*db,
                   "SELECT record || ',' || coalesce(shop_id, '-') || ',' || series || ',' || cursor || ',' "
                   "|| staged || ',' || coalesce(last_error, '-') FROM sync_state"),
            "0,-,,0,0,-");
  EXPECT_EQ(scalar(*db, "SELECT (SELECT count(*) FROM sync_outbox) + (SELECT count(*) FROM sync_inbox)"), "0");
}

TEST(ImportDb, KeepsLocalSettingsAndNumbersThatWereSet) {
  vorn::test::TestFolder folder;
  const auto path = folder.file("vorn.db");
  {
    // The local values are set directly in the file before a worker opens it, and each differs
    // both from the defaults and from the backup's values.
    auto db = data::test::openShop(path);
    db->exec(
        "UPDATE organization SET accent = 'red', onboarded = 1, settings = json_object('themeMode', "
        "'dark', 'language', 'si', 'printer', 'Counter', 'desktopZoom', 120, 'reportTab', 'sales', "
        "'remindersOn', 1, 'taxIdLabel', 'VAT')");
    db->exec("UPDATE document_sequence SET next_seq = 41 WHERE doc_type = 'invoice'");
    // A shop that has a sync id but isn't recording at the moment. With `record` at 1 the import
    // would be refused, as the syncing shop's test shows.
    db->exec("UPDATE sync_state SET shop_id = 'left-shop', series = 'K', joined_at = 5, record = 0");
  }
  Bytes backup;
  {
    WorkerWithCopies shop(path);
    auto image = data::openDatabaseBytes(binary(exported(shop.worker)["bytes"]));
    backup = otherShopBackup(*image);
    ASSERT_EQ(shop.worker.command("importDb", {{"bytes", json::binary(backup)}}), kOnePictureSaved);
  }
  auto db = data::test::openShop(path);
  EXPECT_EQ(scalar(*db, "SELECT accent || ',' || barcode_scanner || ',' || onboarded FROM organization"),
            "red,camera,1");
  // Six keys keep this PC's values, and `taxIdLabel` changes from VAT to GST because it comes from
  // the backup.
  EXPECT_EQ(json::parse(scalar(*db, "SELECT settings FROM organization")),
            (json{{"themeMode", "dark"}, {"language", "si"}, {"printer", "Counter"}, {"desktopZoom", 120},
                  {"reportTab", "sales"}, {"remindersOn", 1}, {"taxIdLabel", "GST"}}));
  EXPECT_EQ(scalar(*db, "SELECT next_seq FROM document_sequence WHERE doc_type = 'invoice'"), "41");
  // Estimates were never numbered on this PC, so they stay at 1 and don't jump to the backup's 3.
  EXPECT_EQ(scalar(*db, "SELECT next_seq FROM document_sequence WHERE doc_type = 'estimate'"), "1");
  // The shop id, series and joining time survive the import, while `record` goes from 0 to 1. In
  // the test above, where no shop id was set, it ends at 0.
  EXPECT_EQ(scalar(*db, "SELECT record || ',' || shop_id || ',' || series || ',' || joined_at FROM sync_state"),
            "1,left-shop,K,5");
}

TEST(ImportDb, RefusalsLeaveTheDataInUseAsItWas) {
  vorn::test::TestFolder folder;
  WorkerWithCopies shop(folder.file("vorn.db"));
  auto image = data::openDatabaseBytes(binary(exported(shop.worker)["bytes"]));
  const json backup = json::binary(otherShopBackup(*image));

  // Makes the host refuse the forced copy. The import must stop there, since it may not replace
  // data it could not copy first.
  shop.store.fail = true;
  ::testing::internal::CaptureStderr();
  json noCopy = shop.worker.command("importDb", {{"bytes", backup}});
  const std::string console = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(errorCode(noCopy), "backup.safety_copy_failed");
  EXPECT_EQ(noCopy["error"]["message"], "A safety copy of the data in use could not be taken, so nothing was replaced");
  // The cause is on the console, though the page sees only the refusal.
  EXPECT_NE(console.find("The safety copy before the import failed"), std::string::npos) << console;
  EXPECT_NE(console.find("No space left on device"), std::string::npos) << console;
  // The store works again, so the refusals that follow can't be put down to a missing safety copy.
  shop.store.fail = false;

  EXPECT_EQ(errorCode(shop.worker.command("importDb", {{"bytes", json::binary(Bytes(600, 1))}})), "backup.invalid_file");
  // Text in place of binary is turned away as a bad argument that names its field, before the
  // question of a valid backup comes up.
  const json notBytes = shop.worker.command("importDb", {{"bytes", "not bytes"}});
  EXPECT_EQ(errorCode(notBytes), "worker.bad_args");
  EXPECT_EQ(notBytes["error"]["details"]["field"], "bytes");

  // A cashier's session in a shop with staff accounts.
  ASSERT_EQ(shop.worker.command("staffSetPin", {{"id", nullptr}, {"pin", "9876"}})["hasPin"], true);
  json cashier = shop.worker.command("staffCreate", {{"name", "Nimal"}, {"role", "cashier"}, {"pin", "1234"}});
  ASSERT_EQ(shop.worker.command("staffSwitch", {{"id", cashier["id"]}, {"pin", "1234"}})["id"], cashier["id"]);
  json denied = shop.worker.command("importDb", {{"bytes", backup}});
  EXPECT_EQ(errorCode(denied), "permission.denied");
  EXPECT_EQ(denied["error"]["message"], "Only the owner can restore from a backup");
  // After this nobody is signed in. The import is refused just as for the cashier, so locking the
  // session is no way around the owner's permission.
  shop.worker.command("staffLock");
  EXPECT_EQ(errorCode(shop.worker.command("importDb", {{"bytes", backup}})), "permission.denied");
  EXPECT_EQ(shop.worker.query("appOrganization")["name"], "My business");
  // Refused imports write none of the backup's pictures.
  EXPECT_TRUE(shop.pictures.written.empty());
}

// The host's read of a file picked in the file dialog, reduced to one picked path.
class PickedFile {
 public:
  // `onDisk`: where the picked file's bytes really are, for the host path that hands the
  // worker the opened file.
  PickedFile(data::HostCalls& calls, std::string path, Bytes bytes, std::filesystem::path onDisk)
      : path_(std::move(path)), bytes_(std::move(bytes)), onDisk_(std::move(onDisk)) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file, so a later open sees all the bytes.
    std::ofstream(onDisk_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
    readServing_ = calls.serve("backup.readChosen", [this](json args, data::HostReply reply) {
      // Counted before the path is compared, so refused reads are included, and either way of
      // reading adds to the same counter.
      ++reads;
      if (args.value("path", "") != path_) return reply.reject(json{{"code", "file.not_chosen"}, {"message", "x"}});
      reply.resolve(json::binary(bytes_));
    });
    openServing_ = calls.serve("backup.openChosen", [this](json args, data::HostReply reply) {
      ++reads;
      if (args.value("path", "") != path_) return reply.reject(json{{"code", "file.not_chosen"}, {"message", "x"}});
      // Each request opens the file anew, so every reply carries a fresh descriptor whose read
      // position is at the start.
      reply.resolve({{"fd", ::open(onDisk_.c_str(), O_RDONLY | O_CLOEXEC)}});
    });
  }
  int reads = 0;

 private:
  std::string path_;
  Bytes bytes_;
  std::filesystem::path onDisk_;
  data::HostCalls::Serving readServing_;
  data::HostCalls::Serving openServing_;
};

TEST(ImportDb, ABackupNamedByItsPathIsReadByTheHost) {
  vorn::test::TestFolder folder;
  WorkerWithCopies shop(folder.file("vorn.db"));
  json made = exported(shop.worker);
  // The temporary database lives until the end of this statement, long enough for the export to
  // return its own bytes.
  const Bytes backup = otherShopBackup(*data::openDatabaseBytes(binary(made["bytes"])));
  PickedFile picked(*shop.calls, "/home/shop/Backups/other.vbk", backup, folder.file("other.vbk"));

  const json path = {{"path", "/home/shop/Backups/other.vbk"}};
  EXPECT_EQ(shop.worker.command("verifyBackup", path), (json{{"ok", true}}));
  json expected = {{"path", "/home/shop/Backups/other.vbk"},
                   {"expected", {{"sha256", std::string(64, '0')}, {"counts", made["counts"]}}}};
  // A backup given by path is compared with `expected` just as one given by its bytes: the digest
  // of zeros can't match, so the reason is "hash".
  EXPECT_EQ(shop.worker.command("verifyBackup", expected), (json{{"ok", false}, {"reason", "hash"}}));
  EXPECT_TRUE(shop.worker.command("attachBackup", path).contains("kinds"));
  shop.worker.command("detachBackup");
  // The host's refusal passes through, and nothing is replaced.
  EXPECT_EQ(errorCode(shop.worker.command("importDb", {{"path", "/etc/passwd.vbk"}})), "file.not_chosen");
  EXPECT_EQ(shop.worker.query("appOrganization")["name"], "My business");
  ASSERT_EQ(shop.worker.command("importDb", path), kOnePictureSaved);
  EXPECT_EQ(shop.worker.query("appOrganization")["name"], "Backup shop");
  // Two checks, one attach, the refused import and the import that succeeded each asked the host
  // once.
  EXPECT_EQ(picked.reads, 5);
}

TEST(ImportDb, ASyncingShopIsRefused) {
  vorn::test::TestFolder folder;
  const auto path = folder.file("vorn.db");
  // The temporary database closes at the end of this statement, before the worker opens the same
  // file.
  data::test::openShop(path)->exec("INSERT OR REPLACE INTO sync_state (id, record, shop_id) VALUES (1, 1, 's1')");
  WorkerWithCopies shop(path);
  auto image = data::openDatabaseBytes(binary(exported(shop.worker)["bytes"]));
  json refused = shop.worker.command("importDb", {{"bytes", json::binary(otherShopBackup(*image))}});
  EXPECT_EQ(errorCode(refused), "backup.synced_shop");
  EXPECT_EQ(refused["error"]["message"], "This shop syncs: its data comes back through sync, not from a file");
  // The refusal comes before the safety copy, so an import that can't happen leaves no copy
  // behind.
  EXPECT_TRUE(shop.store.copies.empty());
  EXPECT_EQ(shop.worker.query("appOrganization")["name"], "My business");
}

}  // namespace
}  // namespace vorn::areas::system

namespace vorn::areas::system {
namespace {

// Backups an owner exported and then changed by hand: each brings something that would run
// or change what the worker does, under the names of what the worker keeps beside the schema
// or beside the shop's own tables. Each is refused by the check, the restore and the compare,
// nothing of the data in use changes, and the writes after them do only what they say.
TEST(HostileBackups, EveryForeignObjectIsRefusedWhateverItsName) {
  vorn::test::TestFolder folder;
  WorkerWithCopies shop(folder.file("vorn.db"));
  ASSERT_EQ(shop.worker.command("staffSetPin", {{"id", nullptr}, {"pin", "9876"}})["hasPin"], true);
  // The cashier gives the triggers that raise a role somebody to act on, and the role is checked
  // again at the end.
  json cashier = shop.worker.command("staffCreate", {{"name", "Nimal"}, {"role", "cashier"}, {"pin", "1234"}});
  ASSERT_TRUE(cashier.contains("id")) << cashier;
  const json genuine = exported(shop.worker);
  const Bytes genuineBytes = binary(genuine["bytes"]);

  // `finding` is the part in brackets of the import's message, so a case must be refused for its
  // own object and not for some other reason.
  struct Case {
    std::string id;
    std::string sql;
    std::string finding;
  };
  std::vector<Case> cases;
  // Eight prefixes with three kinds of object each make 24 cases, and the five added below bring
  // them to 29. The `_zz` ending gives names such as product_keys_zz, which begin like a kept
  // table's objects but belong to none of them.
  for (const char* prefix : {"product_keys", "party_figures", "serial_keys", "owner_holdings", "payment_vouchers", "expense_keys",
                             "warranty_cover_keys", "sync_pending"}) {
    const std::string name = std::string(prefix) + "_zz";
    cases.push_back({name + " trigger",
                     "CREATE TRIGGER " + name +
                         " AFTER INSERT ON product_category BEGIN UPDATE organization SET name = 'Taken'; END",
                     "unexpected trigger " + name});
    // If it were let in, this index would refuse a second product with the same unit in the same
    // shop.
    cases.push_back({name + " index", "CREATE UNIQUE INDEX " + name + " ON product (org_id, unit)",
                     "unexpected index " + name});
    cases.push_back({name + " view", "CREATE VIEW " + name + " AS SELECT 1 AS one", "unexpected view " + name});
  }
  cases.push_back({"a kept trigger's name with another body",
                   "CREATE TRIGGER product_keys_insert AFTER INSERT ON product "
                   "BEGIN UPDATE staff SET role = 'owner'; END",
                   "unexpected trigger product_keys_insert"});
  cases.push_back({"a hidden unique index on a kept table",
                   "CREATE UNIQUE INDEX product_keys_unit ON product_keys (org_id, active)",
                   "unexpected index product_keys_unit"});
  // An index with a known name and a different definition is reported as changed, whereas the
  // trigger above with a known name is reported as unexpected.
  cases.push_back({"a kept index made another way",
                   "DROP INDEX product_keys_name; CREATE UNIQUE INDEX product_keys_name ON product_keys (org_id, name_key)",
                   "changed index product_keys_name"});
  // The table is dropped first because SQLite doesn't let a table and a view share a name.
  cases.push_back({"a view in a kept table's place",
                   "DROP TABLE product_keys; CREATE VIEW product_keys AS SELECT * FROM product",
                   "unexpected view product_keys"});
  cases.push_back({"a trigger on the staff",
                   "CREATE TRIGGER staff_promote AFTER UPDATE ON staff "
                   "BEGIN UPDATE staff SET role = 'owner' WHERE role = 'cashier'; END",
                   "unexpected trigger staff_promote"});

  const json before = exported(shop.worker)["dataSha"];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Every case starts again from the genuine bytes, so one case's object never shows up in the
    // next case's finding.
    auto image = data::openDatabaseBytes(genuineBytes);
    image->exec(c.sql);
    const Bytes crafted = data::exportDatabaseBytes(*image);
    // Digest and counts are taken from the altered image itself, so the comparison has nothing to
    // object to and the inspection has to find the object.
    const json expected = {{"sha256", data::sha256Hex(crafted)}, {"counts", countRecords(*image)}};
    json verified = shop.worker.command("verifyBackup", {{"bytes", json::binary(crafted)}, {"expected", expected}});
    EXPECT_EQ(verified, (json{{"ok", false}, {"reason", "inspect"}, {"code", "backup.unexpected_schema"}}));
    json imported = shop.worker.command("importDb", {{"bytes", json::binary(crafted)}});
    EXPECT_EQ(errorCode(imported), "backup.unexpected_schema");
    EXPECT_EQ(imported["error"]["message"], "The backup file has parts VORN POS did not make (" + c.finding + ")");
    EXPECT_EQ(errorCode(shop.worker.command("attachBackup", {{"bytes", json::binary(crafted)}})),
              "backup.unexpected_schema");
  }
  EXPECT_EQ(exported(shop.worker)["dataSha"], before) << "a refused backup changed the data in use";
  EXPECT_TRUE(shop.store.copies.empty()) << "a refused import took its safety copy";

  // The writes the triggers above waited for change only what they say.
  ASSERT_FALSE(shop.worker.command("productAddCategory", {{"name", "Pens"}}).contains("error"));
  // Updates the staff table, which is what staff_promote waits for. The cashier is already active,
  // so the role below must come out unchanged.
  ASSERT_FALSE(shop.worker.command("staffSetActive", {{"id", cashier["id"]}, {"active", true}}).contains("error"));
  EXPECT_EQ(shop.worker.query("appOrganization")["name"], "My business");
  json staff = shop.worker.query("staffList");
  for (const json& member : staff) {
    if (member["id"] == cashier["id"]) { EXPECT_EQ(member["role"], "cashier"); }
  }

  // The genuine backup, with the kept tables the worker made, still restores.
  EXPECT_EQ(shop.worker.command("importDb", {{"bytes", genuine["bytes"]}})["recoveredFrom"], nullptr);
}

// A backup made by an earlier build carries that build's kept tables: they are made again
// from the restored records, never kept for their names; a kept trigger or view is refused
// whatever the backup's age.
TEST(HostileBackups, AnOlderBackupsKeptTablesAreMadeAgain) {
  vorn::test::TestFolder folder;
  WorkerWithCopies shop(folder.file("vorn.db"));
  const auto& all = data::migrationList();
  // Counted from the end of the list, so 2 is the migration just before the newest and 8 lies
  // further back. The subtraction is unsigned and needs a list of at least eight.
  for (std::size_t back : {std::size_t{2}, std::size_t{8}}) {
    const std::int64_t older = all[all.size() - back].when;
    SCOPED_TRACE(older);
    // An in-memory database brought up to the older schema stands for the old backup, so no stored
    // file from an earlier build is needed.
    auto earlier = data::Database::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
    data::runMigrations(earlier->raw(), *data::schemaAt(older));
    earlier->exec(
        "INSERT INTO organization (id, name, created_at, updated_at) VALUES ('o1', 'Old shop', 1, 1);"
        "INSERT INTO product (id, org_id, name, unit, created_at, updated_at) "
        "VALUES ('p1', 'o1', 'Blue pen', 'pcs', 1, 1);"
        // An earlier build's key table, with a unique index that would refuse every later save.
        "CREATE TABLE product_keys (key_id INTEGER PRIMARY KEY, product_id TEXT, name TEXT);"
        "CREATE UNIQUE INDEX product_keys_lock ON product_keys (key_id, name);");
    const Bytes old = data::exportDatabaseBytes(*earlier);
    json restored = shop.worker.command("importDb", {{"bytes", json::binary(old)}});
    ASSERT_EQ(restored["recoveredFrom"], nullptr) << restored;
    // A save has to work after the restore: it would fail if the old key table, with its other
    // columns and its unique index, had stayed in place.
    json saved = shop.worker.command("productSave", {{"id", nullptr}, {"input", {{"name", "Red pen"}, {"unit", "Pcs"}}}});
    EXPECT_FALSE(saved.contains("error")) << saved;
    json found = shop.worker.query("productOptions", {{"search", "pen"}, {"limit", 10}});
    // Blue pen came with the backup and Red pen was saved just now. The second round also finds
    // two and not four, because its import replaces the first round's data.
    EXPECT_EQ(found["rows"].size(), 2u) << found;

    // Added to the same image that was restored a moment ago, so the view is the one difference
    // that can explain the refusal.
    earlier->exec("CREATE VIEW serial_keys_zz AS SELECT 1");
    json refused = shop.worker.command("importDb", {{"bytes", json::binary(data::exportDatabaseBytes(*earlier))}});
    EXPECT_EQ(errorCode(refused), "backup.unexpected_schema");
  }
}

// Who may take the shop away in a file, or change where its backups go: the owner's session,
// never a manager's or a cashier's.
TEST(StaffRules, OnlyTheOwnerExportsTheShop) {
  vorn::test::TestFolder folder;
  WorkerWithCopies shop(folder.file("vorn.db"));
  ASSERT_EQ(shop.worker.command("staffSetPin", {{"id", nullptr}, {"pin", "9876"}})["hasPin"], true);
  json manager = shop.worker.command("staffCreate", {{"name", "Kamal"}, {"role", "manager"}, {"pin", "2222"}});
  json cashier = shop.worker.command("staffCreate", {{"name", "Nimal"}, {"role", "cashier"}, {"pin", "1234"}});
  // Setting a PIN with a null id above gave the owner one; the owner is first in the staff list,
  // and the next check makes sure of it before the id is used.
  json owner = shop.worker.query("staffList")[0];
  ASSERT_EQ(owner["role"], "owner");
  struct Who {
    json id;
    std::string pin;
    bool owner;
  };
  // The same export runs in three sessions, and the owner's comes last to show that the refusals
  // depend on the role and not on the shop's state.
  for (const Who& who : {Who{manager["id"], "2222", false}, Who{cashier["id"], "1234", false},
                         Who{owner["id"], "9876", true}}) {
    SCOPED_TRACE(who.pin);
    ASSERT_EQ(shop.worker.command("staffSwitch", {{"id", who.id}, {"pin", who.pin}})["id"], who.id);
    json made = exported(shop.worker);
    if (who.owner) {
      EXPECT_TRUE(made.contains("bytes")) << made;
    } else {
      EXPECT_EQ(errorCode(made), "permission.denied");
      EXPECT_EQ(made["error"]["message"], "Only the owner can make a backup");
      // The empty arguments don't matter here: the role is what gets refused, not the missing
      // settings.
      EXPECT_EQ(errorCode(shop.worker.command("saveBackupConfig", json::object())), "permission.denied");
    }
    // Ends the session, so each round signs in from the locked state and takes over nothing from
    // the person before.
    shop.worker.command("staffLock");
  }
}

}  // namespace
}  // namespace vorn::areas::system
