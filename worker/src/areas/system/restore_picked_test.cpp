// Bringing picked records back from an attached backup, through a real worker on a real
// shop file: the parents that come along, the conflicts and the owner's choices, the
// refusals that change nothing, and the comparison lists.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "areas/system/backup_image.hpp"
#include "data/safety_copy.hpp"
#include "testing/shop_worker.hpp"
#include "testing/worker_support.hpp"

namespace vorn::areas::system {
namespace picking_test {

using nlohmann::json;
using test::errorCode;

// Serves the host call "mirror.write" for a test and counts how often it is made, so a test can
// tell how many copies a command asked for.
class Mirror {
 public:
  // The handler keeps `this`, so the object must stay where it is while it serves. It counts under
  // the mutex, but tests read `copies` without it, so read it after the command has answered.
  explicit Mirror(data::HostCalls& calls) {
    serving_ = calls.serve("mirror.write", [this](json, data::HostReply reply) {
      std::lock_guard lock(mutex_);
      ++copies;
      // Name and seq both follow the count: the first call answers vorn-1.db with seq 1.
      reply.resolve({{"name", "vorn-" + std::to_string(copies) + ".db"}, {"seq", copies}});
    });
  }
  int copies = 0;

 private:
  std::mutex mutex_;
  // Declared last and so destroyed first, before the mutex the handler locks.
  data::HostCalls::Serving serving_;
};

// Gives the first column of the first row as text, whatever its type, so that one string
// comparison serves all checks. Both a missing row and a NULL value come out as "<null>", so a
// check cannot tell those two apart.
std::string scalar(data::Database& db, const std::string& sql) {
  auto row = db.get(sql);
  if (!row || row->isNull(0)) return "<null>";
  if (const auto* number = std::get_if<std::int64_t>(&row->value(0))) return std::to_string(*number);
  return row->get<std::string>(0);
}

// The shop as the backup holds it: a renamed walk-in client, a client with a draft invoice
// of one line, products, a tax with its rate, and a numbered invoice.
void seed(data::Database& db) {
  // Has no WHERE, so it must run before the client below is added, or Nimal would be renamed too.
  db.exec("UPDATE party SET name = 'Counter sale'");
  // Selecting from organization supplies the shop's own id, which is not known here, as org_id.
  db.exec(
      "INSERT INTO party (id, org_id, kind, name, phone, created_at, updated_at) SELECT 'c1', id, 'client', "
      "'Nimal', '0771', created_at + 1, created_at + 1 FROM organization");
  db.exec(
      "INSERT INTO product (id, org_id, name, unit, barcode, created_at, updated_at) SELECT 'p1', id, 'Pen', "
      "'pcs', '111', 9, 9 FROM organization");
  db.exec(
      "INSERT INTO tax (id, org_id, name, rate_bp, created_at, updated_at) SELECT 't1', id, 'VAT', 1800, 9, 9 "
      "FROM organization");
  db.exec("INSERT INTO tax_rate (id, tax_id, rate_bp, created_at) VALUES ('r1', 't1', 1800, 9)");
  // d1 gets neither number nor seq, while d2 below takes INV7 and 7, so d2 is the one that can
  // meet a number conflict.
  db.exec(
      "INSERT INTO document (id, org_id, type, party_id, issue_date, created_at, updated_at) SELECT 'd1', id, "
      "'invoice', 'c1', '2026-01-02', 9, 9 FROM organization");
  db.exec(
      "INSERT INTO document_line (id, document_id, line_no, product_id, description, qty, rate, amount) VALUES "
      "('l1', 'd1', 1, 'p1', 'Pen', 1000, 100, 100)");
  db.exec(
      "INSERT INTO document (id, org_id, type, party_id, issue_date, number, seq, created_at, updated_at) SELECT "
      "'d2', id, 'invoice', 'c1', '2026-01-03', 'INV7', 7, 9, 9 FROM organization");
}

// The order of the members matters: the mirror must be serving on `calls` before the worker
// starts, and on the way out the worker goes first, then the mirror, then this hold on `calls`.
struct Shop {
  explicit Shop(const std::filesystem::path& path)
      : calls(std::make_shared<data::HostCalls>()), mirror(*calls), worker(path, calls) {}
  std::shared_ptr<data::HostCalls> calls;
  Mirror mirror;
  test::ShopWorker worker;
};

// A shop file seeded as above, its backup's bytes, and the changes made since then.
struct Fixture {
  // Runs three steps in a fixed order: `before` changes the shop ahead of the backup and so shows
  // in both files, the bytes are taken, and `since` then changes the live file alone. The
  // difference between the two is what each test works on.
  explicit Fixture(const std::string& since, const std::string& before = "") : path(folder.file("vorn.db")) {
    {
      // The block ends the database handle's scope before the constructor returns, ahead of the
      // worker that a test starts on the same file.
      auto db = data::test::openShop(path);
      seed(*db);
      if (!before.empty()) db->exec(before);
      // json::binary marks the bytes as one binary value, where a plain vector would become an
      // array of numbers.
      backup = json::binary(data::exportDatabaseBytes(*db));
      db->exec(since);
    }
  }
  // Must stay above `path`, whose initializer already asks the folder for a file name.
  vorn::test::TestFolder folder;
  std::filesystem::path path;
  json backup;
};

// d1 is gone together with its client c1, so picking d1 alone has to pull in c1 as a parent.
TEST(RestorePicked, AnInvoiceWhoseClientWasDeletedBringsTheClientBack) {
  // d2 is moved to another client before c1 is deleted, so no invoice still points at c1 by then.
  // The move is also why d2 counts as different below.
  Fixture shop("DELETE FROM document_line; DELETE FROM document WHERE id = 'd1'; "
               "UPDATE document SET party_id = (SELECT id FROM party WHERE name = 'Counter sale'); "
               "DELETE FROM party WHERE id = 'c1'");
  {
    Shop live(shop.path);
    // The summary uses its own kind name, "client", not "clients". Its from and to are compared
    // with themselves below, so their values are not checked.
    json summary = live.worker.command("attachBackup", {{"bytes", shop.backup}});
    // The renamed walk-in client is no client of the summary, in the backup or now.
    EXPECT_EQ(summary["kinds"][0], (json{{"kind", "client"}, {"label", "Clients"}, {"inBackup", 1}, {"now", 0},
                                         {"from", summary["kinds"][0]["from"]}, {"to", summary["kinds"][0]["to"]}}));
    // The numbered invoice moved to the walk-in client meanwhile.
    EXPECT_EQ(live.worker.query("backupCompare", {{"kind", "invoice"}}),
              (json{{"onlyBackup", 1}, {"different", 1}, {"same", 0}, {"onlyNow", 0}}));
    EXPECT_EQ(live.worker.query("backupCompare", {{"kind", "clients"}}),
              (json{{"onlyBackup", 1}, {"different", 0}, {"same", 0}, {"onlyNow", 0}}));
    const json picks = {{"add", {{{"kind", "invoice"}, {"ids", {"d1"}}}}}};
    json preview = live.worker.query("restorePreview", {{"picks", picks}, {"choices", json::object()}});
    EXPECT_EQ(preview["brings"], (json{{{"kind", "invoice"}, {"label", "Invoices"}, {"count", 1}},
                                       {{"kind", "document_line"}, {"label", "line items"}, {"count", 1}}}));
    EXPECT_EQ(preview["alsoBrings"], (json{{{"kind", "clients"}, {"label", "clients"}, {"count", 1}}}));
    EXPECT_EQ(preview["conflicts"], json::array());
    // One invoice, one line and one client: parents that come along count as changes too.
    EXPECT_EQ(preview["changes"], 3);

    json done = live.worker.command("restorePicked", {{"picks", picks}, {"choices", json::object()}});
    // The command has no separate list for parents: what the preview split into brings and
    // alsoBrings arrives here as one list, picked records first.
    EXPECT_EQ(done["added"], (json{{{"kind", "invoice"}, {"label", "Invoices"}, {"count", 1}},
                                   {{"kind", "document_line"}, {"label", "line items"}, {"count", 1}},
                                   {{"kind", "clients"}, {"label", "clients"}, {"count", 1}}}))
        << done;
    EXPECT_EQ(done["skipped"], json::array());
    // Covers attaching, previewing and restoring together, so the preview must not have asked for
    // a copy of its own.
    EXPECT_EQ(live.mirror.copies, 1);
  }
  // The worker has gone out of scope, so this reads what was really stored in the file. The joins
  // need the invoice, its client and its line at once; d2 has no line left and drops out.
  auto db = data::test::openShop(shop.path);
  EXPECT_EQ(scalar(*db, "SELECT d.id || ':' || p.name || ':' || l.id FROM document d JOIN party p ON p.id = d.party_id "
                        "JOIN document_line l ON l.document_id = d.id"),
            "d1:Nimal:l1");
  // SQLite lists one row for each broken reference, so an empty answer means that none is left
  // dangling.
  EXPECT_TRUE(db->all("PRAGMA foreign_key_check").empty());
}

// Walks one name conflict and one number conflict through no choice, a wrong choice and right
// choices, then checks that the numbers handed out at the end are the first free ones.
TEST(RestorePicked, ConflictsFollowTheOwnersChoicesAndAPreviewTakesNoNumber) {
  // Since the backup the pen and the numbered invoice were deleted, another " pen", a
  // "Pen (2)" and an invoice numbered INV7 were made.
  Fixture shop(
      "DELETE FROM document_line; DELETE FROM document; DELETE FROM product; "
      "INSERT INTO product (id, org_id, name, unit, created_at, updated_at) SELECT 'p8', id, ' pen', 'pcs', 9, 9 "
      "FROM organization; "
      "INSERT INTO product (id, org_id, name, unit, created_at, updated_at) SELECT 'p9', id, 'Pen (2)', 'pcs', 9, "
      "9 FROM organization; "
      "INSERT INTO document (id, org_id, type, party_id, issue_date, number, seq, created_at, updated_at) SELECT "
      "'d9', id, 'invoice', 'c1', '2026-02-01', 'INV7', 7, 9, 9 FROM organization; "
      "UPDATE document_sequence SET next_seq = 8 WHERE doc_type = 'invoice'");
  {
    Shop live(shop.path);
    live.worker.command("attachBackup", {{"bytes", shop.backup}});
    // "all" stands for every product that can be added, which is just p1 here: p8 and p9 are not
    // in the backup.
    const json picks = {{"add", {{{"kind", "products"}, {"ids", "all"}}, {{"kind", "invoice"}, {"ids", {"d2"}}}}}};

    json preview = live.worker.query("restorePreview", {{"picks", picks}, {"choices", json::object()}});
    json keys = json::array();
    // Folds each conflict into one line of key, reason, choices and our record, so that a mismatch
    // prints readably.
    for (const json& conflict : preview["conflicts"]) {
      keys.push_back(conflict["key"].get<std::string>() + " " + conflict["reason"].get<std::string>() + " " +
                     conflict["choices"].dump() + " " + conflict["ours"].get<std::string>());
    }
    // The name " pen" keeps its leading space, hence the two spaces after the bracket; it clashes
    // with "Pen" although space and case differ. The date comes from a created_at of 9 ms.
    // "nobarcode" is not offered, as neither live product has a barcode to clash with 111.
    EXPECT_EQ(keys, (json{"document:d2 number [\"skip\",\"renumber\"] INV7 2026-02-01",
                          "product:p1 name [\"skip\",\"rename\"]  pen 1970-01-01"}));
    // With no choices given, both conflicting records are left out rather than the whole restore
    // refused.
    EXPECT_EQ(preview["skippedByConflict"], (json{{{"kind", "invoice"}, {"label", "Invoices"}, {"count", 1}},
                                                  {{"kind", "product"}, {"label", "products"}, {"count", 1}}}));

    // A choice the conflict does not offer counts as skip.
    json wrong = live.worker.query("restorePreview", {{"picks", picks}, {"choices", {{"product:p1", "nobarcode"}}}});
    // Empty for both picks: p1 has a choice that does not fit, and d2 has none.
    EXPECT_EQ(wrong["brings"], json::array()) << wrong;

    const json choices = {{"product:p1", "rename"}, {"document:d2", "renumber"}};
    // Repeated on purpose: if a preview used up a number, the invoice would end up above INV8 in
    // the checks at the end.
    for (int i = 0; i < 3; ++i) {
      json again = live.worker.query("restorePreview", {{"picks", picks}, {"choices", choices}});
      EXPECT_EQ(again["skippedByConflict"], json::array()) << again;
      EXPECT_EQ(again["changes"], 2);
    }
    json done = live.worker.command("restorePicked", {{"picks", picks}, {"choices", choices}});
    EXPECT_EQ(done["added"], (json{{{"kind", "invoice"}, {"label", "Invoices"}, {"count", 1}},
                                   {{"kind", "product"}, {"label", "products"}, {"count", 1}}}))
        << done;
  }
  auto db = data::test::openShop(shop.path);
  // "Pen (2)" is taken; the previews took no number.
  EXPECT_EQ(scalar(*db, "SELECT name FROM product WHERE id = 'p1'"), "Pen (3)");
  // next_seq was 8 after the backup, so d2 takes 8 in both its number and its seq, and the counter
  // moves on to 9.
  EXPECT_EQ(scalar(*db, "SELECT number || ',' || seq FROM document WHERE id = 'd2'"), "INV8,8");
  EXPECT_EQ(scalar(*db, "SELECT next_seq FROM document_sequence WHERE doc_type = 'invoice'"), "9");
}

// The same pick holds a draft and an issued invoice: the draft must be replaced and the other left
// alone, without one stopping the other.
TEST(RestorePicked, ReplacesADraftButNeverAnIssuedBill) {
  // Since the backup the draft was saved again (its line written anew under another id)
  // and the numbered invoice was issued.
  Fixture shop("DELETE FROM document_line WHERE id = 'l1'; "
               "INSERT INTO document_line (id, document_id, line_no, product_id, description, qty, rate, amount) "
               "VALUES ('l9', 'd1', 1, 'p1', 'Blue pen', 1000, 500, 500); "
               "UPDATE document SET note = 'changed', status = 'issued' WHERE id = 'd2'");
  {
    Shop live(shop.path);
    live.worker.command("attachBackup", {{"bytes", shop.backup}});
    // d1's own row was not touched; it counts as different through its line alone, so the
    // comparison looks at child rows too.
    EXPECT_EQ(live.worker.query("backupCompare", {{"kind", "invoice"}}),
              (json{{"onlyBackup", 0}, {"different", 2}, {"same", 0}, {"onlyNow", 0}}));
    const json picks = {{"replace", {{{"kind", "invoice"}, {"ids", {"d1", "d2"}}}}}};
    json preview = live.worker.query("restorePreview", {{"picks", picks}, {"choices", json::object()}});
    // Stops the test here if the count is off, since the next lines read element 0.
    ASSERT_EQ(preview["conflicts"].size(), 1u) << preview;
    EXPECT_EQ(preview["conflicts"][0]["reason"], "issued");
    EXPECT_EQ(preview["conflicts"][0]["ours"], "This bill is issued; its totals cannot be replaced");
    // Just d1 counts. Its line is not counted apart, unlike the lines of an added invoice.
    EXPECT_EQ(preview["changes"], 1);
    json done = live.worker.command("restorePicked", {{"picks", picks}, {"choices", json::object()}});
    EXPECT_EQ(done["replaced"], (json{{{"kind", "invoice"}, {"label", "Invoices"}, {"count", 1}}})) << done;
  }
  auto db = data::test::openShop(shop.path);
  // Joins every line in the table, so a leftover l9 would show up. Seeing l1 alone proves that the
  // newer line was removed and not merely joined by the old one.
  EXPECT_EQ(scalar(*db, "SELECT group_concat(id || ',' || amount || ',' || description) FROM document_line"),
            "l1,100,Pen");
  // 'changed' is the live value; the backup's d2 has no such note, so an overwritten row would
  // fail here.
  EXPECT_EQ(scalar(*db, "SELECT note FROM document WHERE id = 'd2'"), "changed");
}

// The order follows what each refusal needs: first no backup attached, then a backup with a clash
// and with bad arguments, and last a session that may not restore at all.
TEST(RestorePicked, EveryRefusalAnswersItsKeyAndChangesNothing) {
  // Since the backup the tax's rate was made again under another id: bringing the old
  // rate back would break the one-rate-per-tax index.
  Fixture shop("DELETE FROM tax_rate; INSERT INTO tax_rate (id, tax_id, rate_bp, created_at) "
               "VALUES ('r2', 't1', 1800, 10)");
  {
    Shop live(shop.path);
    const json replaceTax = {{"picks", {{"replace", {{{"kind", "taxes"}, {"ids", {"t1"}}}}}}},
                             {"choices", json::object()}};
    // The same valid arguments are used again after attaching, so the missing backup is the one
    // thing that can cause this refusal.
    EXPECT_EQ(errorCode(live.worker.command("restorePicked", replaceTax)), "backup.not_attached");
    EXPECT_EQ(errorCode(live.worker.query("restorePreview", replaceTax)), "backup.not_attached");
    EXPECT_EQ(errorCode(live.worker.query("backupCompare", {{"kind", "taxes"}})), "backup.not_attached");
    live.worker.command("attachBackup", {{"bytes", shop.backup}});
    EXPECT_EQ(live.worker.query("backupCompare", {{"kind", "taxes"}}),
              (json{{"onlyBackup", 0}, {"different", 1}, {"same", 0}, {"onlyNow", 0}}));
    // The tax itself is unchanged, but replacing it would bring r1 in beside r2. The check on
    // tax_rate at the end shows that nothing of this attempt stayed behind.
    json clash = live.worker.command("restorePicked", replaceTax);
    EXPECT_EQ(errorCode(clash), "restore.conflict") << clash;
    EXPECT_EQ(errorCode(live.worker.query("backupRecords", {{"kind", "taxes"}, {"group", "older"}})),
              "restore.bad_group");
    // t9 is in neither file, which is a different error from a record that one side lacks.
    EXPECT_EQ(errorCode(live.worker.query("backupRecordPair", {{"kind", "taxes"}, {"id", "t9"}})), "restore.not_found");

    // A cashier's session in a shop with staff accounts.
    ASSERT_EQ(live.worker.command("staffSetPin", {{"id", nullptr}, {"pin", "9876"}})["hasPin"], true);
    json cashier = live.worker.command("staffCreate", {{"name", "Kamal"}, {"role", "cashier"}, {"pin", "1234"}});
    // An ASSERT, because the refusals below prove nothing unless the session really is the
    // cashier's.
    ASSERT_EQ(live.worker.command("staffSwitch", {{"id", cashier["id"]}, {"pin", "1234"}})["id"], cashier["id"]);
    // Each with arguments of its own shape, so that only the session is refused.
    for (const auto& [name, args] : std::vector<std::pair<const char*, json>>{
             {"restorePicked", replaceTax},
             {"attachBackup", {{"bytes", shop.backup}}},
             {"backupPictureBatch", {{"names", json::array()}}}}) {
      EXPECT_EQ(errorCode(live.worker.command(name, args)), "permission.denied") << name;
    }
    // These go through query and not command, hence the second loop. The backup is still attached,
    // so its absence cannot be the reason for the refusal.
    for (const auto& [name, args] : std::vector<std::pair<const char*, json>>{
             {"backupRecords", {{"kind", "taxes"}, {"group", "different"}}},
             {"backupRecordPair", {{"kind", "taxes"}, {"id", "t1"}}}}) {
      EXPECT_EQ(errorCode(live.worker.query(name, args)), "permission.denied") << name;
    }
  }
  auto db = data::test::openShop(shop.path);
  EXPECT_EQ(scalar(*db, "SELECT group_concat(id) FROM tax_rate"), "r2");
}

// What a whole restore asks of the attached backup before it starts: the two shops' ids, so
// that another shop's backup can be refused, and the pictures to write back.
TEST(BackupShopAndPictures, NameTheBackupsShopAndThePicturesInUseItHolds) {
  // The second argument runs before the backup is taken, so the picture table and its three
  // pictures are in both files, while the shop id differs: 'shop-then' in the backup, 'shop-now'
  // in the live file.
  Fixture shop("UPDATE sync_state SET shop_id = 'shop-now'; "
               "UPDATE product SET image_uri = 'vpos-desktop:images/pen.png' WHERE id = 'p1'; "
               "UPDATE organization SET logo_path = 'vpos-desktop:images/logo.png'",
               std::string(kPictureTableSql) +
                   "; INSERT INTO vpos_image (name, folder, data) VALUES ('pen.png', 'vpos-desktop:images/', x'01'), "
                   "('old.png', 'vpos-desktop:images/', x'02'), ('a.png', 'vpos-desktop:images/', x'03'); "
                   "UPDATE sync_state SET shop_id = 'shop-then'");
  {
    Shop live(shop.path);
    EXPECT_EQ(errorCode(live.worker.query("backupShop")), "backup.not_attached");
    EXPECT_EQ(errorCode(live.worker.query("backupPictureNames", {{"kinds", "all"}})), "backup.not_attached");
    live.worker.command("attachBackup", {{"bytes", shop.backup}});
    EXPECT_EQ(live.worker.query("backupShop"), (json{{"backup", "shop-then"}, {"now", "shop-now"}}));
    // The pictures were inserted as pen, old, a, so this also checks that the names come back
    // sorted.
    EXPECT_EQ(live.worker.query("backupPictureNames", {{"kinds", "all"}}), (json{"a.png", "old.png", "pen.png"}));
    // In use now and held by the backup: the logo is not in it, old.png is used no more.
    EXPECT_EQ(live.worker.query("backupPictureNames", {{"kinds", {"products", "organization"}}}), (json{"pen.png"}));

    // While the shop uses staff accounts, only the owner asks.
    ASSERT_EQ(live.worker.command("staffSetPin", {{"id", nullptr}, {"pin", "9876"}})["hasPin"], true);
    json cashier = live.worker.command("staffCreate", {{"name", "Kamal"}, {"role", "cashier"}, {"pin", "1234"}});
    ASSERT_EQ(live.worker.command("staffSwitch", {{"id", cashier["id"]}, {"pin", "1234"}})["id"], cashier["id"]);
    for (const char* name : {"backupShop", "backupPictureNames"}) {
      // Both get `kinds`, although backupShop is asked without arguments above; the session must
      // be what refuses them.
      const json refused = live.worker.query(name, {{"kinds", "all"}});
      EXPECT_EQ(errorCode(refused), "permission.denied") << name;
      EXPECT_EQ(refused["error"]["message"], "Only the owner can restore from a backup") << name;
    }
  }
}

// The database's own file and side files, and room beside them on its disk.
TEST(StorageState, CountsTheDatabasesFilesAndTheRoomLeftOnItsDisk) {
  vorn::test::TestFolder folder;
  const std::filesystem::path path = folder.file("vorn.db");
  test::ShopWorker worker(path);
  // Adds up the main file and whichever side files exist. The error_code form of file_size does
  // not throw, so a missing file simply adds nothing.
  auto filesNow = [&] {
    std::int64_t sum = 0;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      std::error_code ec;
      const auto size = std::filesystem::file_size(path.string() + suffix, ec);
      if (!ec) sum += static_cast<std::int64_t>(size);
    }
    return sum;
  };
  // The worker's own steps after opening (kept tables, warming) may still be writing the
  // log: compare once the files held still across the query.
  json state;
  std::int64_t files = 0;
  // Takes the sizes before and after the query; equal sums mean the answer can be compared with
  // them. It gives up after 50 rounds of 20 ms, about a second, and then compares the last round
  // as it stands.
  for (int tries = 0; tries < 50; ++tries) {
    files = filesNow();
    state = worker.query("storageState");
    if (filesNow() == files) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(state["persisted"], true);
  // Must hold before the next line, where get would throw on a value that is not a number.
  ASSERT_TRUE(state["usage"].is_number_integer()) << state;
  EXPECT_GT(state["usage"].get<std::int64_t>(), 0);
  EXPECT_EQ(state["usage"], files);
  const std::filesystem::space_info disk = std::filesystem::space(folder.path());
  // The free room can change at any moment, so the quota is held between two bounds: at least the
  // files themselves, and at most the files plus the disk's whole capacity.
  EXPECT_GE(state["quota"].get<std::int64_t>(), files);
  EXPECT_LE(state["quota"].get<std::int64_t>(), files + static_cast<std::int64_t>(disk.capacity));
}

// The second argument adds three clients to the backup and the first deletes them again, which
// makes them onlyBackup. Zara exists in the live file alone, and Nimal is the same in both.
TEST(BackupRecords, PagesAGroupInTheKindsOrderAndSearchesIt) {
  Fixture shop(
      "DELETE FROM party WHERE id IN ('c2', 'c3', 'c4'); "
      "INSERT INTO party (id, org_id, kind, name, phone, created_at, updated_at) SELECT 'c5', id, 'client', "
      "'Zara', NULL, created_at + 5, created_at + 5 FROM organization",
      "INSERT INTO party (id, org_id, kind, name, phone, created_at, updated_at) SELECT p.id, o.id, 'client', "
      "p.name, NULL, o.created_at + 2, o.created_at + 2 FROM organization o, (SELECT 'c2' AS id, 'bimal' AS "
      "name UNION ALL SELECT 'c3', 'Asha' UNION ALL SELECT 'c4', 'Chamari') p");
  Shop live(shop.path);
  live.worker.command("attachBackup", {{"bytes", shop.backup}});
  // An error answer has no rows, so it is returned as its raw text, which makes the failed
  // comparison show the error.
  auto names = [](const json& page) {
    if (!page.contains("rows")) return page.dump();
    std::string text;
    for (const json& row : page["rows"]) text += row["label"].get<std::string>() + ";";
    return text + (page["more"] == true ? "more" : "end");
  };
  // Three clients match and the limit is 2, so `more` is set. Plain byte order would put the
  // lower-case bimal after Chamari.
  json first = live.worker.query("backupRecords", {{"kind", "clients"}, {"group", "onlyBackup"}, {"limit", 2}});
  EXPECT_EQ(names(first), "Asha;bimal;more");
  // Continues after the cursor of the last row received, bimal, so Chamari follows with nothing
  // repeated or lost.
  json second = live.worker.query(
      "backupRecords", {{"kind", "clients"}, {"group", "onlyBackup"}, {"limit", 2}, {"after", first["rows"][1]["cursor"]}});
  EXPECT_EQ(names(second), "Chamari;end");
  // A cursor that cannot be read starts the list from the beginning instead of failing.
  EXPECT_EQ(names(live.worker.query("backupRecords", {{"kind", "clients"}, {"group", "onlyBackup"}, {"after", "[oops"}})),
            "Asha;bimal;Chamari;end");
  // The search drops the outer spaces and also looks beyond the name: 077 matches Nimal's phone,
  // 0771.
  EXPECT_EQ(names(live.worker.query("backupRecords", {{"kind", "clients"}, {"group", "same"}, {"search", " 077 "}})),
            "Nimal;end");
  EXPECT_EQ(names(live.worker.query("backupRecords", {{"kind", "clients"}, {"group", "onlyNow"}})), "Zara;end");

  json pair = live.worker.query("backupRecordPair", {{"kind", "clients"}, {"id", "c3"}});
  ASSERT_TRUE(pair.contains("backup")) << pair;
  // c3 was deleted after the backup, so the live side is null rather than an error.
  EXPECT_EQ(pair["now"], nullptr);
  EXPECT_EQ(pair["backup"]["fields"][2], (json{{"label", "Name"}, {"value", "Asha"}})) << pair;
  // An invoice present on both sides answers with two records, each with counts of its child rows;
  // the lines come first, as in the kind's list of children.
  json invoice = live.worker.query("backupRecordPair", {{"kind", "invoice"}, {"id", "d1"}});
  ASSERT_TRUE(invoice.contains("now")) << invoice;
  EXPECT_EQ(invoice["backup"]["children"][0], (json{{"table", "document_line"}, {"count", 1}})) << invoice;
  EXPECT_EQ(invoice["now"]["children"][0], (json{{"table", "document_line"}, {"count", 1}}));
}

}  // namespace picking_test
}  // namespace vorn::areas::system
