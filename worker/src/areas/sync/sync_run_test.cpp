// Sync runs between real shop files through an in-memory hosted shop: joining, merging
// columns, records that arrive before their parents, name clashes, refusals, the outbox
// receipt, the controller's back-off, and many random operations on three PCs.
#include <gtest/gtest.h>

#include <random>

#include "areas/documents/services.hpp"
#include "areas/sync/hosted_shop_double_test.hpp"
#include "areas/sync/run.hpp"

namespace vorn::test {
namespace {

using nlohmann::json;
using areas::sync::pendingCount;
using areas::sync::readState;

const json kStart = {{"start", true}};

std::string kindOf(const json& result) { return result.is_object() ? result.value("kind", "") : result.dump(); }

std::string triggers(TestShop& pc) {
  std::string out;
  for (const data::Row& r : pc.db().all("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name")) {
    out += r.get<std::string>(0) + ": " + r.get<std::string>(1) + "\n";
  }
  return out;
}

void addLine(TestShop& pc, const std::string& id, const std::string& doc, const std::string& product) {
  pc.db().run(
      "INSERT INTO document_line (id, document_id, line_no, product_id, description, qty, rate) "
      "VALUES (?1, ?2, (SELECT count(*) + 1 FROM document_line WHERE document_id = ?2), ?3, 'Pen', 1000, 500)",
      id, doc, product);
}

std::string productName(TestShop& pc, const std::string& id) {
  auto row = pc.db().get("SELECT name FROM product WHERE id = ?1", id);
  return row ? row->get<std::string>(0) : "(none)";
}

// A starts the shop with a party, a product and a draft invoice with one line; B joins it.
struct TwoPcs {
  HostedShopDouble shop;
  ShopPc a{shop, "pc-a"};
  ShopPc b{shop, "pc-b"};

  void start() {
    a.load("party alice client\nproduct pen\ndocument inv1 invoice party=alice");
    addLine(a, "line1", "inv1", "pen");
    ASSERT_EQ(kindOf(a.longCall("syncNow", kStart)), "synced");
    ASSERT_EQ(kindOf(b.longCall("syncNow", kStart)), "needs_join");
    ASSERT_EQ(kindOf(b.longCall("joinShop")), "synced");
  }
};

TEST(SyncRun, AJoiningPcGetsTheShopAndNumbersWithItsSeries) {
  TwoPcs pcs;
  const std::string triggersBefore = triggers(pcs.b);
  pcs.a.load("party alice client\nproduct pen\ndocument inv1 invoice party=alice");
  addLine(pcs.a, "line1", "inv1", "pen");
  EXPECT_EQ(pcs.a.longCall("syncNow"), nullptr);  // not in a shop: only a start runs
  const json first = pcs.a.longCall("syncNow", kStart);
  EXPECT_EQ(kindOf(first), "synced");
  EXPECT_EQ(first["first"], true);

  const json asked = pcs.b.longCall("syncNow", kStart);
  ASSERT_EQ(kindOf(asked), "needs_join");
  EXPECT_EQ(asked["head"], pcs.shop.head);
  EXPECT_EQ(pcs.b.query("syncStatus")["phase"], "needsJoin");
  EXPECT_EQ(pcs.b.query("syncStatus")["shopRecords"], pcs.shop.head);

  EXPECT_EQ(kindOf(pcs.b.longCall("joinShop")), "synced");
  EXPECT_EQ(pcs.b.copies, 1);
  EXPECT_EQ(pcs.b.db().get("SELECT count(*) FROM document_line WHERE document_id = 'inv1'")->get<int>(0), 1);
  EXPECT_EQ(syncedDump(pcs.a), syncedDump(pcs.b));
  EXPECT_EQ(triggers(pcs.b), triggersBefore);
  EXPECT_EQ(std::get<std::int64_t>(pcs.b.db().pragmaValue("foreign_keys")), 1);
  EXPECT_EQ(pcs.b.query("syncStatus")["phase"], "idle");

  for (ShopPc* pc : {&pcs.a, &pcs.b}) {
    const json check = pc->longCall("dataCheck");
    EXPECT_EQ(check["error"], nullptr);
    EXPECT_EQ(check["local"], check["online"]) << check.dump();
  }

  // B is the shop's second PC: its numbers carry its own letters, the first PC's none.
  EXPECT_EQ(readState(pcs.a.db()).series, "");
  EXPECT_EQ(readState(pcs.b.db()).series, "A");
  const std::string prefix =
      pcs.b.db().get("SELECT prefix FROM document_sequence WHERE doc_type = 'invoice'")->get<std::string>(0);
  const auto taken = areas::documents::nextDocumentNumber(pcs.b.db(), pcs.b.orgId(), "invoice");
  EXPECT_EQ(taken.number, areas::documents::formatDocumentNumber(prefix, "A", taken.seq));
  EXPECT_EQ(pcs.b.query("syncStatus")["seriesExample"], areas::documents::formatDocumentNumber(prefix, "A", 1));
}

TEST(SyncRun, ARenameHereAndAPriceThereBothSurvive) {
  TwoPcs pcs;
  pcs.start();
  pcs.a.db().run("UPDATE product SET name = 'Blue pen' WHERE id = 'pen'");
  pcs.b.db().run("UPDATE product SET buy_rate = 777 WHERE id = 'pen'");
  ASSERT_EQ(kindOf(pcs.b.longCall("syncNow")), "synced");

  // A takes the price in while its rename is still unsent: the name stays, the rename waits.
  pcs.a.await(areas::sync::pullInbox(pcs.a, *pcs.a.controller().transport, std::nullopt));
  pcs.a.await(areas::sync::applyInbox(pcs.a, areas::sync::kLocalPicturePrefix));
  EXPECT_EQ(productName(pcs.a, "pen"), "Blue pen");
  EXPECT_EQ(pcs.a.db().get("SELECT buy_rate FROM product WHERE id = 'pen'")->get<std::int64_t>(0), 777);
  EXPECT_TRUE(pcs.a.db().get("SELECT 1 FROM sync_outbox WHERE tbl = 'product' AND rid = 'pen' AND col = 'name'"));

  ASSERT_EQ(kindOf(pcs.a.longCall("syncNow")), "synced");
  ASSERT_EQ(kindOf(pcs.b.longCall("syncNow")), "synced");
  EXPECT_EQ(productName(pcs.b, "pen"), "Blue pen");
  EXPECT_EQ(syncedDump(pcs.a), syncedDump(pcs.b));
}

TEST(SyncRun, ALineThatArrivesBeforeItsInvoiceWaitsThenIsPlaced) {
  TwoPcs pcs;
  pcs.start();
  pcs.a.load("document inv2 invoice party=alice");
  addLine(pcs.a, "line2", "inv2", "pen");
  // Only the line reaches the shop for now.
  const areas::sync::OutboxBatch batch = areas::sync::collectOutboxChanges(pcs.a.db(), 100, areas::sync::kLocalPicturePrefix);
  json lineOnly = json::array();
  for (const json& change : batch.changes) {
    if (change["tbl"] == "document_line") lineOnly.push_back(change);
  }
  ASSERT_EQ(lineOnly.size(), 1u);
  pcs.shop.push("pc-a", lineOnly);

  // On a PC that has read the shop before, the parent may be arriving right now: wait.
  EXPECT_EQ(pcs.b.longCall("syncNow"), json({{"error", "sync.waiting_for_records"}}));
  EXPECT_EQ(pcs.b.query("syncStatus")["error"], "sync_waiting");
  EXPECT_EQ(pcs.b.db().get("SELECT tries FROM sync_inbox WHERE rid = 'line2'")->get<int>(0), 1);

  // On a first full read it is held at once, and the rest is applied.
  areas::sync::resetForRefetch(pcs.b.db());
  EXPECT_EQ(kindOf(pcs.b.longCall("syncNow")), "synced");
  EXPECT_EQ(pcs.b.db().get("SELECT held FROM sync_inbox WHERE rid = 'line2'")->get<int>(0), 1);
  const json conflicts = areas::sync::recentConflicts(pcs.b.db());
  ASSERT_FALSE(conflicts.empty());
  EXPECT_EQ(conflicts[0]["rid"], "line2");
  EXPECT_EQ(conflicts[0]["reason"], "waiting for document");
  EXPECT_EQ(readState(pcs.b.db()).cursor, readState(pcs.b.db()).staged);

  // The invoice arrives: the held line is placed.
  ASSERT_EQ(kindOf(pcs.a.longCall("syncNow")), "synced");
  ASSERT_EQ(kindOf(pcs.b.longCall("syncNow")), "synced");
  EXPECT_FALSE(pcs.b.db().get("SELECT 1 FROM sync_inbox"));
  EXPECT_TRUE(pcs.b.db().get("SELECT 1 FROM document_line WHERE id = 'line2' AND document_id = 'inv2'"));
  EXPECT_EQ(syncedDump(pcs.a), syncedDump(pcs.b));
}

TEST(SyncRun, TheSameNameMadeOnTwoPcsGivesTheLargerIdANumber) {
  struct Case {
    const char* id;
    const char* onA;
    const char* onB;
  };
  // The loser is B's own record in one case and the arriving one in the other.
  for (const Case& c : {Case{"local loses", "p-1", "p-2"}, Case{"arrival loses", "p-9", "p-3"}}) {
    SCOPED_TRACE(c.id);
    TwoPcs pcs;
    pcs.start();
    pcs.a.load(std::string("product ") + c.onA);
    pcs.a.db().run("UPDATE product SET name = 'Cable' WHERE id = ?1", c.onA);
    pcs.b.load(std::string("product ") + c.onB);
    pcs.b.db().run("UPDATE product SET name = ' cable' WHERE id = ?1", c.onB);
    // A PC whose own record lost notes the fix too (sent with its next run, which changes
    // nothing at the shop): one more round settles both.
    for (ShopPc* pc : {&pcs.a, &pcs.b, &pcs.b, &pcs.a, &pcs.b, &pcs.a}) {
      pc->clock.ms += 1000;
      ASSERT_EQ(kindOf(pc->longCall("syncNow")), "synced");
    }
    const std::string larger = std::string(c.onA) > std::string(c.onB) ? c.onA : c.onB;
    const std::string smaller = std::string(c.onA) > std::string(c.onB) ? c.onB : c.onA;
    for (ShopPc* pc : {&pcs.a, &pcs.b}) {
      EXPECT_EQ(productName(*pc, larger).substr(productName(*pc, larger).size() - 3), "(2)");
      EXPECT_EQ(productName(*pc, smaller).find("(2)"), std::string::npos);
      std::string outbox;
      for (const data::Row& r : pc->db().all("SELECT * FROM sync_outbox")) outbox += r.toJson().dump() + "\n";
      EXPECT_EQ(pendingCount(pc->db()), 0) << pc->device << "\n" << outbox;
    }
    EXPECT_EQ(syncedDump(pcs.a), syncedDump(pcs.b));
  }
}

TEST(SyncRun, ARemovalOfARecordMadeHereAndUnsentLeavesItHere) {
  TwoPcs pcs;
  pcs.start();
  // The shop hears of the removal of a party that B has just made on its own.
  pcs.b.load("party bob client");
  pcs.shop.push("pc-a", json::array({{{"tbl", "party"}, {"id", "bob"}, {"deleted", true}, {"at", 1}}}));
  pcs.b.await(areas::sync::pullInbox(pcs.b, *pcs.b.controller().transport, std::nullopt));
  pcs.b.await(areas::sync::applyInbox(pcs.b, areas::sync::kLocalPicturePrefix));
  EXPECT_TRUE(pcs.b.db().get("SELECT 1 FROM party WHERE id = 'bob'"));
  EXPECT_TRUE(pcs.b.db().get("SELECT 1 FROM sync_outbox WHERE tbl = 'party' AND rid = 'bob' AND col = '*'"));
}

TEST(SyncRun, APushRemovesOnlyTheOutboxRowsItSent) {
  TwoPcs pcs;
  pcs.start();
  pcs.a.db().run("UPDATE product SET name = 'Pen 2' WHERE id = 'pen'");
  // Noted a second ago, so that the change made during the push is surely later.
  pcs.a.db().run("UPDATE sync_outbox SET at = at - 1000");
  bool once = true;
  pcs.shop.duringPush = [&] {
    if (!once) return;
    once = false;
    pcs.a.db().run("UPDATE product SET name = 'Pen 3' WHERE id = 'pen'");
  };
  ASSERT_EQ(kindOf(pcs.a.longCall("syncNow")), "synced");
  EXPECT_EQ((pcs.shop.records[{"product", "pen"}].cols["name"]), "Pen 3");
  EXPECT_EQ(pendingCount(pcs.a.db()), 0);
}

// Clearing a PC of a syncing shop: its new file holds a default organization of its own, and
// its next run (even a quick one, as the live channel's notice starts) takes the shop's
// records in place of it, with this PC's series and next numbers; then it records again.
TEST(SyncRun, AClearedPcTakesTheShopsRecordsInPlaceOfItsNewFile) {
  TwoPcs pcs;
  pcs.start();
  pcs.b.db().run("UPDATE organization SET accent = 'red'");
  pcs.b.db().run("UPDATE document_sequence SET next_seq = 7 WHERE doc_type = 'invoice'");
  const std::string orgB = pcs.b.orgId();

  const json made = pcs.b.longCall("exportDb");
  ASSERT_TRUE(pcs.b.command("clearSafetyCopy", {{"bytes", made["bytes"]},
                                                {"expected", {{"sha256", made["sha256"]}, {"counts", made["counts"]}}}})
                  .contains("madeAt"));
  ASSERT_EQ(pcs.b.longCall("clearThisPc", {{"confirm", "CLEAR"}, {"onlyCopy", false}}), (json{{"cleared", true}}));
  ASSERT_FALSE(pcs.b.db().get("SELECT 1 FROM product"));
  EXPECT_NE(pcs.b.orgId(), orgB);
  EXPECT_EQ(pcs.b.query("syncStatus")["inShop"], true);
  EXPECT_EQ(pcs.b.query("clearState")["inShop"], true);
  // Nothing made meanwhile is sent: it would go with the shop's records anyway.
  pcs.b.load("party walkin client");
  EXPECT_EQ(pendingCount(pcs.b.db()), 0);

  ASSERT_EQ(kindOf(pcs.b.longCall("syncNow", {{"quick", true}})), "synced");
  EXPECT_EQ(syncedDump(pcs.a), syncedDump(pcs.b));
  EXPECT_EQ(pcs.b.db().get("SELECT count(*) FROM organization")->get<std::int64_t>(0), 1);
  EXPECT_EQ(pcs.b.orgId(), orgB);
  EXPECT_EQ(pcs.b.db().get("SELECT accent FROM organization")->get<std::string>(0), "red");
  EXPECT_EQ(readState(pcs.b.db()).series, "A");
  EXPECT_EQ(pcs.b.db().get("SELECT next_seq FROM document_sequence WHERE doc_type = 'invoice'")->get<std::int64_t>(0), 7);
  EXPECT_EQ(std::get<std::int64_t>(pcs.b.db().pragmaValue("foreign_keys")), 1);

  // Recording again: B's next change reaches A.
  pcs.b.db().run("UPDATE product SET name = 'Red pen' WHERE id = 'pen'");
  ASSERT_EQ(kindOf(pcs.b.longCall("syncNow")), "synced");
  ASSERT_EQ(kindOf(pcs.a.longCall("syncNow")), "synced");
  EXPECT_EQ(productName(pcs.a, "pen"), "Red pen");
  EXPECT_EQ(syncedDump(pcs.a), syncedDump(pcs.b));
}

TEST(SyncRun, RefusalsLeaveEveryTableAsItWas) {
  struct Case {
    const char* id;
    std::function<void(TwoPcs&)> arrange;
    const char* command;
    json expected;
  };
  const std::vector<Case> cases = {
      {"fresh start in the own shop", [](TwoPcs&) {}, "syncStartFresh", {{"error", "sync.not_other_shop"}}},
      {"join without a safety copy", [](TwoPcs& p) { p.b.copyFails = true; }, "joinShop",
       {{"error", "backup.safety_copy_failed"}}},
      {"sync for an account not approved", [](TwoPcs& p) { p.b.controller().link.approved = false; }, "syncNow",
       nullptr},
      {"join while the shop does not answer", [](TwoPcs& p) { p.shop.faults["pc-b"] = {{"offline"}}; }, "joinShop",
       {{"error", "offline"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TwoPcs pcs;
    pcs.a.load("party alice client");
    ASSERT_EQ(kindOf(pcs.a.longCall("syncNow", kStart)), "synced");
    pcs.b.load("party carol client");
    c.arrange(pcs);
    const std::string before = everyTable(pcs.b);
    EXPECT_EQ(pcs.b.longCall(c.command), c.expected);
    // A failed run notes its message, and nothing else.
    if (c.expected.is_object() && c.expected["error"] == "offline") {
      EXPECT_NE(readState(pcs.b.db()).lastError.value_or("").find("offline"), std::string::npos);
      pcs.b.db().run("UPDATE sync_state SET last_error = NULL");
    }
    EXPECT_EQ(everyTable(pcs.b), before);
  }
}

// The sync page's buttons are for those who manage the settings: a cashier's page asking for
// any of them is refused and nothing changes. The data check's counts are open to everyone.
TEST(SyncRun, ACashierCanNeitherRunNorChangeSync) {
  TwoPcs pcs;
  pcs.a.load("party alice client");
  ASSERT_EQ(kindOf(pcs.a.longCall("syncNow", kStart)), "synced");
  pcs.b.load("party carol client");
  pcs.b.accessRule = [](std::string_view permission) {
    if (permission == "settings.manage") throw data::DomainError("permission.denied", "Not allowed");
  };
  const std::string before = everyTable(pcs.b);
  for (const char* name : {"syncNow", "joinShop", "refetchAll", "syncStartFresh", "syncAccount"}) {
    json args = json::object();
    if (std::string_view(name) == "syncAccount")
      args = {{"approved", true}, {"shopId", "s1"}, {"staff", false}, {"memberId", nullptr}};
    EXPECT_EQ(pcs.b.longCall(name, args), (json{{"error", "permission.denied"}})) << name;
  }
  for (const char* name : {"turnOffSync", "leaveShop", "cancelJoin"}) {
    std::string key;
    try {
      pcs.b.call(name);
    } catch (const data::DomainError& e) {
      key = e.code();
    }
    EXPECT_EQ(key, "permission.denied") << name;
  }
  const json check = pcs.b.longCall("dataCheck");
  EXPECT_EQ(check["error"], nullptr) << check.dump();
  EXPECT_EQ(check["local"].value("party:client", 0), 2) << check.dump();  // alice and carol
  EXPECT_EQ(everyTable(pcs.b), before);
}

TEST(SyncController, ABusyServerBacksOffAndShrinksTheBatches) {
  TwoPcs pcs;
  pcs.start();
  areas::sync::Controller& c = pcs.a.controller();
  const std::int64_t minute = 60000;
  const std::int64_t expected[] = {1, 2, 4};
  for (int i = 0; i < 3; ++i) {
    pcs.shop.faults["pc-a"] = {{"server_busy"}};
    EXPECT_EQ(pcs.a.longCall("syncNow"), json({{"error", "server_busy"}}));
    EXPECT_EQ(c.busyUntil - pcs.a.now(), expected[i] * minute);
    EXPECT_EQ(c.loadLevel, std::min(i + 1, 2));
  }
  EXPECT_EQ(areas::sync::batchSizesAt(c.loadLevel).pushBatch, 10);
  EXPECT_EQ(areas::sync::batchSizesAt(c.loadLevel).pullLimit, 25);
  EXPECT_EQ(pcs.a.query("syncStatus")["phase"], "error");
  // An automatic run waits for the back-off; three good runs lower the load one level.
  EXPECT_EQ((pcs.a.await(c.now(pcs.a, {.quick = true, .pull = std::nullopt}))), nullptr);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(kindOf(pcs.a.longCall("syncNow")), "synced");
  EXPECT_EQ(c.loadLevel, 1);
  EXPECT_EQ(c.busyUntil, 0);
  EXPECT_EQ(pcs.a.query("syncStatus")["phase"], "idle");
}

TEST(SyncRun, ManyRandomChangesOnThreePcsEndAlike) {
  HostedShopDouble shop;
  ShopPc a(shop, "pc-a"), b(shop, "pc-b"), c(shop, "pc-c");
  std::vector<ShopPc*> pcs = {&a, &b, &c};
  a.load("party alice client\nproduct pen");
  ASSERT_EQ(kindOf(a.longCall("syncNow", kStart)), "synced");
  for (ShopPc* pc : {&b, &c}) {
    ASSERT_EQ(kindOf(pc->longCall("syncNow", kStart)), "needs_join");
    ASSERT_EQ(kindOf(pc->longCall("joinShop")), "synced");
  }
  std::mt19937 random(20260101);
  const char* names[] = {"Cable", "Mouse", "Desk", "Lamp", "Pen"};
  int made = 0;
  for (int step = 0; step < 300; ++step) {
    ShopPc& pc = *pcs[random() % 3];
    pc.clock.ms += 1 + random() % 1000;
    const int op = static_cast<int>(random() % 6);
    const std::string name = names[random() % 5];
    auto someProduct = [&]() -> std::optional<std::string> {
      auto row = pc.db().get("SELECT id FROM product ORDER BY id LIMIT 1 OFFSET ?1",
                             static_cast<std::int64_t>(random() % 8));
      return row ? std::optional(row->get<std::string>(0)) : std::nullopt;
    };
    try {
      if (op == 0) {
        const std::string id = "p" + std::to_string(++made);
        pc.load("product " + id);
        pc.db().run("UPDATE product SET name = ?2 WHERE id = ?1 AND NOT EXISTS (SELECT 1 FROM product WHERE "
                    "lower(trim(name)) = lower(?2) AND archived_at IS NULL)",
                    id, name);
      } else if (op == 1) {
        if (auto id = someProduct()) pc.db().run("UPDATE product SET buy_rate = ?2 WHERE id = ?1", *id, random() % 5000);
      } else if (op == 2) {
        if (auto id = someProduct()) pc.db().run("UPDATE product SET unit = ?2 WHERE id = ?1", *id, name);
      } else if (op == 3) {
        pc.load("party c" + std::to_string(++made) + " client");
      } else {
        if (op == 4) shop.faults[pc.device] = {{"server", random() % 2 == 0}};
        const json r = pc.longCall("syncNow");
        if (!r.contains("error")) {
          ASSERT_EQ(kindOf(r), "synced") << r.dump();
        }
      }
    } catch (const data::SqliteError&) {
      // A random change that the shop's own rules refuse (a name in use) is simply not made.
    }
  }
  shop.faults.clear();
  for (int round = 0; round < 3; ++round) {
    for (ShopPc* pc : pcs) {
      const json r = pc->longCall("syncNow");
      ASSERT_EQ(kindOf(r), "synced") << r.dump();
    }
  }
  EXPECT_EQ(syncedDump(a), syncedDump(b));
  EXPECT_EQ(syncedDump(a), syncedDump(c));
  for (ShopPc* pc : pcs) {
    EXPECT_EQ(pendingCount(pc->db()), 0);
    EXPECT_FALSE(pc->db().get("SELECT 1 FROM sync_inbox"));
    EXPECT_FALSE(pc->db().get("SELECT 1 FROM product WHERE archived_at IS NULL GROUP BY lower(trim(name)) HAVING count(*) > 1"));
  }
  EXPECT_GT(a.db().get("SELECT count(*) FROM product")->get<int>(0), 10);
}

}  // namespace
}  // namespace vorn::test
