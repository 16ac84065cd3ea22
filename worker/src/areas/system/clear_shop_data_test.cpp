// Clearing through a real worker on a real shop file: the safety copy it needs first, the
// checks that refuse and change nothing, what a clear of the shop's records and a clear of
// this PC keep.
#include <gtest/gtest.h>

#include <mutex>

#include "areas/system/backup_image.hpp"
#include "data/safety_copy.hpp"
#include "testing/shop_worker.hpp"
#include "testing/worker_support.hpp"

namespace vorn::areas::system {
namespace clearing_test {

using data::Bytes;
using nlohmann::json;
using test::errorCode;

// The host's mirror store, as far as forced copies go.
class Mirror {
 public:
  explicit Mirror(data::HostCalls& calls) {
    // The handler keeps a pointer to this Mirror, so the object must outlive every request the
    // worker can still make.
    serving_ = calls.serve("mirror.write", [this](json, data::HostReply reply) {
      // Calls of the handler take turns here, so each successful copy gets its own number.
      std::lock_guard lock(mutex_);
      // Leaves before the count is raised, so copies holds successful writes only.
      if (fail) return reply.fail("No space left on device");
      ++copies;
      // The count is already raised, so the first answer is vorn-1.db with seq 1.
      reply.resolve({{"name", "vorn-" + std::to_string(copies) + ".db"}, {"seq", copies}});
    });
  }
  int copies = 0;
  bool fail = false;

 private:
  std::mutex mutex_;
  // Declared last and so destroyed first, while the mutex and the counters the handler uses still
  // exist.
  data::HostCalls::Serving serving_;
};

// A shop whose walk-in client was renamed, with a supplier, a client, a product, a tax and
// a draft invoice with a line; invoices numbered up to 41.
void seed(const std::filesystem::path& path) {
  auto db = data::test::openShop(path);
  // Must run before the inserts below: without a WHERE it would rename those parties too. The new
  // name shows that a clear does not find the walk-in client by its name.
  db->exec("UPDATE party SET name = 'Counter sale'");
  db->exec(
      "INSERT INTO party (id, org_id, kind, name, created_at, updated_at) SELECT 'c1', id, 'client', 'Nimal', "
      "created_at + 1, created_at + 1 FROM organization");
  db->exec(
      "INSERT INTO party (id, org_id, kind, name, created_at, updated_at) SELECT 's1', id, 'supplier', 'Lanka "
      "Paper', created_at + 2, created_at + 2 FROM organization");
  db->exec(
      "INSERT INTO product (id, org_id, name, unit, created_at, updated_at) SELECT 'p1', id, 'Pen', 'pcs', 9, 9 "
      "FROM organization");
  // The tax tells the two clears apart: clearShopData keeps it, clearThisPc leaves none.
  db->exec(
      "INSERT INTO tax (id, org_id, name, rate_bp, created_at, updated_at) SELECT 't1', id, 'VAT', 1800, 9, 9 "
      "FROM organization");
  db->exec(
      "INSERT INTO document (id, org_id, type, party_id, issue_date, created_at, updated_at) SELECT 'd1', id, "
      "'invoice', 'c1', '2026-01-02', 9, 9 FROM organization");
  // The line points at both the invoice and the product, and the invoice at the client, so a clear
  // has real references to take apart.
  db->exec(
      "INSERT INTO document_line (id, document_id, line_no, product_id, description, qty, rate, amount) VALUES "
      "('l1', 'd1', 1, 'p1', 'Pen', 1000, 100, 100)");
  // A value other than 1 makes both outcomes visible: clearShopData sets it back to 1, clearThisPc
  // keeps 41.
  db->exec("UPDATE document_sequence SET next_seq = 41 WHERE doc_type = 'invoice'");
  // The settings mix two values that clearThisPc carries over, themeMode and desktopZoom, with one
  // it drops, taxIdLabel.
  db->exec(
      "UPDATE organization SET accent = 'red', onboarded = 1, settings = json_object('themeMode', 'dark', "
      "'desktopZoom', 120, 'taxIdLabel', 'VAT')");
}

// Gives the first column of the first row as text, so counts and names compare with plain strings:
// a count of 0 becomes "0", and no row or a NULL becomes "<null>".
std::string scalar(data::Database& db, const std::string& sql) {
  auto row = db.get(sql);
  if (!row || row->isNull(0)) return "<null>";
  if (const auto* number = std::get_if<std::int64_t>(&row->value(0))) return std::to_string(*number);
  return row->get<std::string>(0);
}

// A running worker with the host calls it needs. The member order matters: the mirror registers on
// calls, and the worker starts last, when the handler is in place; destruction runs the other way
// round. The tests put a Shop in a block of its own when they open the file directly afterwards.
struct Shop {
  explicit Shop(const std::filesystem::path& path)
      : calls(std::make_shared<data::HostCalls>()), mirror(*calls), worker(path, calls) {}
  std::shared_ptr<data::HostCalls> calls;
  Mirror mirror;
  test::ShopWorker worker;

  // The host's side of a safety copy: the worker's image with its digest and counts.
  json safetyCopy() {
    // Bytes, digest and counts come from one export, so the copy is accepted as long as the
    // records do not change before the next call.
    json made = worker.command("exportDb");
    return worker.command("clearSafetyCopy", {{"bytes", made["bytes"]},
                                              {"expected", {{"sha256", made["sha256"]}, {"counts", made["counts"]}}}});
  }
  std::int64_t products() { return worker.query("clearState")["records"]["products"].get<std::int64_t>(); }
};

TEST(ClearShopData, RemovesTheRecordsAndKeepsTheShopAndItsRenamedWalkInClient) {
  vorn::test::TestFolder folder;
  const auto path = folder.file("vorn.db");
  seed(path);
  // Taken before the worker starts, since the clear drops and recreates every trigger whose name
  // does not begin with "sync". Sorting by name makes the two lists comparable.
  const std::string triggersBefore =
      scalar(*data::test::openShop(path),
             "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name)");
  {
    Shop shop(path);
    // Two parties of kind client exist, but the answer counts one: the walk-in client is left out.
    EXPECT_EQ(shop.worker.query("clearState"),
              (json{{"inShop", false},
                    {"pending", 0},
                    {"records",
                     {{"products", 1}, {"clients", 1}, {"suppliers", 1}, {"documents", 1}, {"payments", 0}, {"expenses", 0}}}}));
    EXPECT_EQ(shop.safetyCopy(), (json{{"madeAt", shop.worker.clock.nowMs()}}));
    // This shop does not sync, so the only-copy box is needed and pushed stays false.
    EXPECT_EQ(shop.worker.command("clearShopData", {{"confirm", "CLEAR"}, {"onlyCopy", true}}),
              (json{{"cleared", true}, {"pushed", false}}));
    EXPECT_EQ(shop.mirror.copies, 1);
    // The accepted copy served one clear.
    EXPECT_EQ(errorCode(shop.worker.command("clearShopData", {{"confirm", "CLEAR"}, {"onlyCopy", true}})),
              "clear.safety_copy_needed");
  }
  auto db = data::test::openShop(path);
  // The client and the supplier are gone; the walk-in client is spared by its id and keeps its new
  // name.
  EXPECT_EQ(scalar(*db, "SELECT group_concat(name) FROM party"), "Counter sale");
  // Counts cannot be negative, so a sum of 0 means that each of the three tables is empty.
  EXPECT_EQ(scalar(*db, "SELECT (SELECT count(*) FROM product) + (SELECT count(*) FROM document) + "
                        "(SELECT count(*) FROM document_line)"),
            "0");
  // DISTINCT folds equal values together, so a single "1" proves that all series restarted, the
  // invoices at 41 included.
  EXPECT_EQ(scalar(*db, "SELECT group_concat(DISTINCT next_seq) FROM document_sequence"), "1");
  EXPECT_EQ(scalar(*db, "SELECT name FROM tax"), "VAT");
  EXPECT_EQ(scalar(*db, "SELECT accent FROM organization"), "red");
  // The deletions run with foreign keys off, so this confirms that no remaining row points at a
  // removed one.
  EXPECT_TRUE(db->all("PRAGMA foreign_key_check").empty());
  // The ledger's guards came back as they were.
  EXPECT_EQ(scalar(*db, "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name)"),
            triggersBefore);
}

// One Shop serves all the steps, so their order counts: the accepted copy, the mirror's fail
// switch, the clock and the staff session carry over from one step to the next.
TEST(ClearShopData, EveryRefusalAnswersItsKeyAndRemovesNothing) {
  vorn::test::TestFolder folder;
  const auto path = folder.file("vorn.db");
  seed(path);
  Shop shop(path);
  const json clear = {{"confirm", "CLEAR"}, {"onlyCopy", true}};
  EXPECT_EQ(errorCode(shop.worker.command("clearShopData", clear)), "clear.safety_copy_needed");

  json made = shop.worker.command("exportDb");
  json fewer = made["counts"];
  // Only the expected count is false, 0 products against the 1 exported; the bytes and their
  // digest still match.
  fewer["product"] = 0;
  EXPECT_EQ(errorCode(shop.worker.command("clearSafetyCopy", {{"bytes", made["bytes"]},
                                                              {"expected", {{"sha256", made["sha256"]}, {"counts", fewer}}}})),
            "backup.safety_copy_failed");
  // Now the counts are right and the digest does not belong to the bytes.
  EXPECT_EQ(errorCode(shop.worker.command("clearSafetyCopy", {{"bytes", made["bytes"]},
                                                              {"expected", {{"sha256", std::string(64, '0')},
                                                                            {"counts", made["counts"]}}}})),
            "backup.safety_copy_failed");
  // Neither refused copy was remembered, so a clear still finds none.
  EXPECT_EQ(errorCode(shop.worker.command("clearThisPc", clear)), "clear.safety_copy_needed");

  // One accepted copy serves all the cases below, because each is refused before checkBeforeClear
  // forgets it.
  ASSERT_TRUE(shop.safetyCopy().contains("madeAt"));
  struct Case {
    const char* id;
    const char* operation;
    json args;
    const char* code;
  };
  // The two clear.confirm cases stop before the copy is looked at. The two clear.only_copy cases
  // get past that check, which shows that the copy is still accepted, and that a missing onlyCopy
  // counts as not ticked.
  const std::vector<Case> cases = {
      {"lower-case word", "clearShopData", {{"confirm", "clear"}, {"onlyCopy", true}}, "clear.confirm"},
      {"no word", "clearThisPc", {{"onlyCopy", true}}, "clear.confirm"},
      {"only copy not ticked", "clearShopData", {{"confirm", "CLEAR"}, {"onlyCopy", false}}, "clear.only_copy"},
      {"only copy missing", "clearThisPc", {{"confirm", "CLEAR"}}, "clear.only_copy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorCode(shop.worker.command(c.operation, c.args)), c.code) << c.id;
  }
  // The mirror copy is the last check, so with valid arguments and an accepted copy only this
  // failure can stop the clear.
  shop.mirror.fail = true;
  json noCopy = shop.worker.command("clearShopData", clear);
  EXPECT_EQ(errorCode(noCopy), "backup.safety_copy_failed");
  EXPECT_EQ(noCopy["error"]["message"], "A safety copy of the data in use could not be taken, so nothing was cleared");
  shop.mirror.fail = false;

  // Eleven minutes later the copy is too old.
  shop.worker.clock.ms += 11 * 60 * 1000;
  // 11 * 60 * 1000 is 660000 ms, past the 600000 ms of ten minutes. The failed mirror copy did not
  // use up the accepted one, so its age is what refuses here.
  EXPECT_EQ(errorCode(shop.worker.command("clearShopData", clear)), "clear.safety_copy_needed");

  // A cashier's session in a shop with staff accounts.
  ASSERT_TRUE(shop.safetyCopy().contains("madeAt"));
  ASSERT_EQ(shop.worker.command("staffSetPin", {{"id", nullptr}, {"pin", "9876"}})["hasPin"], true);
  json cashier = shop.worker.command("staffCreate", {{"name", "Nimal"}, {"role", "cashier"}, {"pin", "1234"}});
  // From here the session is the cashier's. A new copy was accepted just before, so the refusals
  // below come from the owner check, which runs first.
  ASSERT_EQ(shop.worker.command("staffSwitch", {{"id", cashier["id"]}, {"pin", "1234"}})["id"], cashier["id"]);
  EXPECT_EQ(errorCode(shop.worker.command("clearShopData", clear)), "permission.denied");
  EXPECT_EQ(errorCode(shop.worker.command("clearThisPc", clear)), "permission.denied");
  EXPECT_EQ(errorCode(shop.worker.command("clearSafetyCopy", {{"bytes", made["bytes"]},
                                                              {"expected", {{"sha256", made["sha256"]},
                                                                            {"counts", made["counts"]}}}})),
            "permission.denied");
  // Counted once at the end, which covers all the refusals above.
  EXPECT_EQ(shop.products(), 1);
}

TEST(ClearShopData, ASyncingShopMustBeInSyncAndThisPcMustHaveSentItsChanges) {
  vorn::test::TestFolder folder;
  const auto path = folder.file("vorn.db");
  seed(path);
  {
    auto db = data::test::openShop(path);
    // Three minutes are 180000 ms, more than the 120000 ms a last sync may be old.
    db->run("UPDATE sync_state SET record = 1, shop_id = 'shop-1', last_sync = ?1",
            vorn::test::kNewYear2026 - 3 * 60 * 1000);
  }
  // The only-copy box is not asked while the shop syncs.
  const json clear = {{"confirm", "CLEAR"}, {"onlyCopy", false}};
  {
    Shop shop(path);
    ASSERT_TRUE(shop.safetyCopy().contains("madeAt"));
    // The check tries a sync first, but that does not bring this shop up to date, so the clear is
    // refused.
    EXPECT_EQ(errorCode(shop.worker.command("clearThisPc", clear)), "clear.offline");
  }
  {
    auto db = data::test::openShop(path);
    // A recent last_sync gets past the freshness check, so the next one, for unsent changes, gives
    // the answer.
    db->run("UPDATE sync_state SET last_sync = ?1", vorn::test::kNewYear2026);
    db->exec("INSERT INTO sync_outbox (tbl, rid, col, at) VALUES ('product', 'p1', 'name', 1), "
             "('product', 'p1', 'unit', 1)");
  }
  Shop shop(path);
  ASSERT_TRUE(shop.safetyCopy().contains("madeAt"));
  const json state = shop.worker.query("clearState");
  ASSERT_TRUE(state["inShop"]);
  // The outbox has two rows, one for each changed column, but both belong to product p1: pending
  // counts records, not columns.
  ASSERT_EQ(state["pending"], 1);
  EXPECT_EQ(errorCode(shop.worker.command("clearThisPc", clear)), "clear.unsent");
  EXPECT_EQ(shop.products(), 1);
}

TEST(ClearThisPc, StartsAnEmptyShopWithThisPcsOwnValues) {
  vorn::test::TestFolder folder;
  const auto path = folder.file("vorn.db");
  seed(path);
  {
    Shop shop(path);
    ASSERT_TRUE(shop.safetyCopy().contains("madeAt"));
    EXPECT_EQ(shop.worker.command("clearThisPc", {{"confirm", "CLEAR"}, {"onlyCopy", true}}), (json{{"cleared", true}}));
    // Asked of the same worker, which shows that it goes on working with the new shop without a
    // restart.
    EXPECT_EQ(shop.products(), 0);
    EXPECT_EQ(shop.worker.query("appOrganization")["accent"], "red");
  }
  auto db = data::test::openShop(path);
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM organization"), "1");
  EXPECT_EQ(scalar(*db, "SELECT accent || ',' || onboarded FROM organization"), "red,1");
  // taxIdLabel is gone: it belonged to the old shop, while the theme and the zoom are this PC's
  // own.
  EXPECT_EQ(json::parse(scalar(*db, "SELECT settings FROM organization")),
            (json{{"themeMode", "dark"}, {"desktopZoom", 120}}));
  // Unlike clearShopData, this clear carries the numbering over, so the next invoice does not
  // start again from 1.
  EXPECT_EQ(scalar(*db, "SELECT next_seq FROM document_sequence WHERE doc_type = 'invoice'"), "41");
  // The renamed walk-in client went with the old shop; the new one has its own under the default
  // name.
  EXPECT_EQ(scalar(*db, "SELECT group_concat(kind || ':' || name) FROM party"), "client:Walk-In-Customer");
  EXPECT_EQ(scalar(*db, "SELECT (SELECT count(*) FROM product) + (SELECT count(*) FROM document) + "
                        "(SELECT count(*) FROM tax)"),
            "0");
}

}  // namespace clearing_test
}  // namespace vorn::areas::system
