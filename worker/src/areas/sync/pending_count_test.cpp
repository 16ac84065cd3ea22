// The count of records waiting in the outbox, kept by the connection's triggers, checked
// against a count of the outbox itself after every way the outbox changes: capture, pushes
// (answered, lost and retried, with a change noted meanwhile), arrivals that remove records,
// leaving, joining; and a file whose counts were made by another rule, or are missing, is
// counted again.
#include <gtest/gtest.h>

#include <functional>

#include "areas/sync/hosted_shop_double_test.hpp"
#include "areas/sync/pending_count.hpp"
#include "areas/sync/run.hpp"

namespace vorn::test {
namespace pending_count_test {

using nlohmann::json;
using areas::sync::pendingCount;
using areas::sync::recountPending;

const json kStart = {{"start", true}};
const json kQuick = {{"quick", true}};

std::string kindOf(const json& result) { return result.is_object() ? result.value("kind", "") : result.dump(); }

struct Pcs {
  HostedShopDouble shop;
  ShopPc a{shop, "pc-a"};
  ShopPc b{shop, "pc-b"};

  Pcs() {
    a.load("party alice client\nproduct pen\nproduct ink");
    EXPECT_EQ(kindOf(a.longCall("syncNow", kStart)), "synced");
    EXPECT_EQ(kindOf(b.longCall("syncNow", kStart)), "needs_join");
    EXPECT_EQ(kindOf(b.longCall("joinShop")), "synced");
  }
};

TEST(SyncPending, TheKeptCountIsTheOutboxsOwnThroughEveryChange) {
  Pcs pcs;
  ShopPc& b = pcs.b;
  struct Step {
    const char* what;
    std::function<void()> run;
    std::int64_t waiting;  // on B afterwards
  };
  const std::vector<Step> steps = {
      {"a new record", [&] { b.load("party bob client"); }, 1},
      {"two columns of another",
       [&] { b.db().run("UPDATE product SET name = 'Red pen', buy_rate = 120 WHERE id = 'pen'"); }, 2},
      {"the same column again", [&] { b.db().run("UPDATE product SET name = 'Blue pen' WHERE id = 'pen'"); }, 2},
      {"a record made and removed before it was sent",
       [&] {
         b.load("party carol client");
         b.db().run("DELETE FROM party WHERE id = 'carol'");
       },
       3},
      {"a push whose answer is lost",
       [&] {
         pcs.shop.faults["pc-b"] = {{"offline", true}};
         EXPECT_EQ(b.longCall("syncNow", kQuick), (json{{"error", "offline"}}));
       },
       3},
      {"the push again", [&] { EXPECT_EQ(kindOf(b.longCall("syncNow", kQuick)), "synced"); }, 0},
      // Sent by the same run, in the batch after.
      {"a change noted while a push is on its way",
       [&] {
         b.db().run("UPDATE product SET name = 'Green pen' WHERE id = 'pen'");
         b.db().run("UPDATE sync_outbox SET at = at - 1000");
         bool once = true;
         pcs.shop.duringPush = [&] {
           if (once) b.db().run("UPDATE product SET name = 'Pen' WHERE id = 'ink'");
           once = false;
         };
         EXPECT_EQ(kindOf(b.longCall("syncNow", kQuick)), "synced");
         pcs.shop.duringPush = nullptr;
       },
       0},
      {"an arrival that removes a record changed here",
       [&] {
         b.db().run("UPDATE party SET phone = '0771' WHERE id = 'alice'");
         pcs.a.db().run("DELETE FROM party WHERE id = 'alice'");
         EXPECT_EQ(kindOf(pcs.a.longCall("syncNow")), "synced");
         b.await(areas::sync::pullInbox(b, *b.controller().transport, std::nullopt));
         b.await(areas::sync::applyInbox(b, areas::sync::kLocalPicturePrefix));
         EXPECT_FALSE(b.db().get("SELECT 1 FROM party WHERE id = 'alice'"));
       },
       0},
      {"leaving the shop", [&] { EXPECT_EQ(b.command("leaveShop"), nullptr); }, 0},
      {"joining it again",
       [&] {
         EXPECT_EQ(kindOf(b.longCall("syncNow", kStart)), "needs_join");
         EXPECT_EQ(kindOf(b.longCall("joinShop")), "synced");
       },
       0},
      {"a change after the join", [&] { b.db().run("UPDATE product SET buy_rate = 99 WHERE id = 'ink'"); }, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.run();
    EXPECT_EQ(recountPending(b.db()), step.waiting);
    EXPECT_EQ(pendingCount(b.db()), recountPending(b.db()));
    EXPECT_EQ(b.query("syncStatus")["pending"], step.waiting);
  }
  EXPECT_EQ(pendingCount(pcs.a.db()), recountPending(pcs.a.db()));
}

// The counts in a file are trusted at an attach only when this build kept them there (an
// imported image's restarted sync empties them with its outbox: the system area's tests).
TEST(SyncPending, AFileIsCountedAgainWhenItsCountsCannotBeTrusted) {
  struct Case {
    const char* what;
    std::function<void(data::Database&)> change;  // on a connection without the triggers
    std::int64_t waiting;
  };
  const std::vector<Case> cases = {
      {"counts made by another rule",
       [](data::Database& db) {
         db.exec("UPDATE sync_pending SET records = 40");
         db.exec("UPDATE sync_pending_meta SET stamp = CAST('rule 0;' AS BLOB)");
       },
       2},
      {"no counts at all", [](data::Database& db) { db.exec("DROP TABLE sync_pending"); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pcs pcs;
    pcs.b.load("party bob client");
    pcs.b.db().run("UPDATE product SET name = 'Red pen' WHERE id = 'pen'");
    ASSERT_EQ(pendingCount(pcs.b.db()), 2);
    const std::filesystem::path file = pcs.b.release();
    {
      auto raw = data::Database::open(file.string(), SQLITE_OPEN_READWRITE);
      c.change(*raw);
    }
    pcs.b.reopen();
    EXPECT_EQ(recountPending(pcs.b.db()), c.waiting);
    EXPECT_EQ(pendingCount(pcs.b.db()), c.waiting);
  }
}

}  // namespace pending_count_test
}  // namespace vorn::test
