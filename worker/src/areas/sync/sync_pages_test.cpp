// Sync at more than one page: a push of many batches sends every record once, in the outbox's
// order, with what was changed while a batch was on its way; an apply stopped between two of
// its transactions keeps what it placed and goes on from there.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "areas/sync/run.hpp"
#include "areas/sync/store.hpp"
#include "testing/test_shop.hpp"

namespace vorn::test {
namespace {

using nlohmann::json;
namespace asio = boost::asio;

// A shop that keeps every batch pushed to it; `meanwhile` runs once, inside the first push.
class PagesShop final : public areas::sync::Transport {
 public:
  std::vector<json> pages;
  std::function<void()> meanwhile;

  asio::awaitable<areas::sync::Registration> registerPc(data::OperationContext&) override {
    co_return areas::sync::Registration{"shop-1", "", 0};
  }
  asio::awaitable<areas::sync::PushAnswer> push(data::OperationContext&, json changes) override {
    pages.push_back(changes);
    if (meanwhile) std::exchange(meanwhile, nullptr)();
    sent += static_cast<std::int64_t>(changes.size());
    co_return areas::sync::PushAnswer{static_cast<std::int64_t>(changes.size()), sent};
  }
  asio::awaitable<areas::sync::PullAnswer> pull(data::OperationContext&, std::int64_t since,
                                                std::optional<std::int64_t>) override {
    co_return areas::sync::PullAnswer{{}, since, false};
  }
  asio::awaitable<json> counts(data::OperationContext&) override { co_return json::object(); }

 private:
  std::int64_t sent = 0;
};

template <class T>
T runToEnd(asio::awaitable<T> work) {
  asio::io_context ioc;
  std::optional<T> out;
  std::exception_ptr failure;
  asio::co_spawn(ioc, std::move(work), [&](std::exception_ptr e, T value) {
    failure = e;
    if (!e) out = std::move(value);
  });
  ioc.run();
  if (failure) std::rethrow_exception(failure);
  return std::move(*out);
}

std::string id(int n) { return "c" + std::string(n < 10 ? "0" : "") + std::to_string(n); }

TEST(SyncPages, APushOfManyBatchesSendsEachRecordOnceInOrderWithTheChangesMadeMeanwhile) {
  TestShop pc;
  pc.db().transaction([&] { areas::sync::startRecording(pc.db(), "shop-1", "", pc.now()); });
  pc.db().run("DELETE FROM sync_outbox");
  std::string parties;
  for (int n = 0; n < 25; ++n) parties += "party " + id(n) + " client\n";
  pc.load(parties);
  // Noted in the reverse order of their ids, so that the outbox's time order is not its key order.
  pc.db().run("UPDATE sync_outbox SET at = 1000 - CAST(substr(rid, 2) AS INTEGER)");
  ASSERT_EQ(areas::sync::pendingCount(pc.db()), 25);

  auto nameOf = [&](const std::string& party) {
    return pc.db().get("SELECT name FROM party WHERE id = ?1", party)->get<std::string>(0);
  };
  // Sent in the outbox's order: c24 first, c00 last, each with its name as it is when its
  // batch is read; c24, renamed after its batch went, goes once more.
  std::vector<std::string> expected;
  for (int n = 24; n >= 1; --n) expected.push_back(id(n) + "=" + nameOf(id(n)));
  expected.push_back("c00=Renamed 0");
  expected.push_back("c24=Renamed 24");

  PagesShop shop;
  shop.meanwhile = [&] {
    pc.db().run("UPDATE party SET name = 'Renamed 24' WHERE id = 'c24'");  // in the batch on its way
    pc.db().run("UPDATE party SET name = 'Renamed 0' WHERE id = 'c00'");   // not yet sent
  };
  std::optional<areas::sync::PushAnswer> last;
  const std::int64_t pushed =
      runToEnd(areas::sync::pushOutbox(pc, shop, 10, areas::sync::kLocalPicturePrefix, last));

  std::vector<std::string> sent;
  for (const json& page : shop.pages) {
    EXPECT_LE(page.size(), 10u);
    for (const json& change : page) {
      ASSERT_EQ(change["tbl"], "party");
      sent.push_back(change["id"].get<std::string>() + "=" + change["cols"].value("name", "?"));
    }
  }
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(pushed, 26);
  EXPECT_EQ(last->seq, 26);
  EXPECT_EQ(areas::sync::pendingCount(pc.db()), 0);
}

TEST(SyncPages, AnApplyStoppedBetweenItsTransactionsGoesOnFromWhereItStopped) {
  TestShop pc;
  pc.db().transaction([&] { areas::sync::startRecording(pc.db(), "shop-1", "", pc.now()); });
  // 1,200 clients arrive from the shop: three pages at least, a transaction each or more.
  pc.db().run(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 1200) "
      "INSERT INTO sync_inbox (tbl, rid, data, deleted, seq) SELECT 'party', printf('far%04d', i), "
      "json_object('id', printf('far%04d', i), 'org_id', ?1, 'kind', 'client', 'name', 'Far ' || i, "
      "'created_at', 1, 'updated_at', 1), 0, i + 1 FROM n",
      pc.orgId());
  pc.db().run("UPDATE sync_state SET staged = 1200, cursor = 0");
  pc.db().run("DELETE FROM sync_outbox");
  auto placed = [&] { return pc.db().get("SELECT count(*) FROM party WHERE id LIKE 'far%'")->get<std::int64_t>(0); };
  auto waiting = [&] { return pc.db().get("SELECT count(*) FROM sync_inbox")->get<std::int64_t>(0); };

  {
    // The worker goes away after three steps of its loop: the apply is dropped where it waits.
    asio::io_context ioc;
    const std::string folder = areas::sync::kLocalPicturePrefix;  // outlives the coroutine
    asio::co_spawn(ioc, areas::sync::applyInbox(pc, folder), asio::detached);
    for (int step = 0; step < 3; ++step) ioc.run_one();
  }
  const std::int64_t before = placed();
  EXPECT_GT(before, 0);
  EXPECT_LT(before, 1200);
  EXPECT_EQ(waiting(), 1200 - before);
  const areas::sync::SyncState stopped = areas::sync::readState(pc.db());
  EXPECT_TRUE(stopped.record) << "capture stays on between the apply's transactions";
  EXPECT_EQ(stopped.cursor, 0);
  EXPECT_EQ(areas::sync::pendingCount(pc.db()), 0) << "nothing applied is sent back";

  const areas::sync::ApplyOutcome rest = runToEnd(areas::sync::applyInbox(pc, areas::sync::kLocalPicturePrefix));
  EXPECT_EQ(rest.applied, 1200 - before);
  EXPECT_EQ(rest.conflicts, 0);
  EXPECT_EQ(placed(), 1200);
  EXPECT_EQ(waiting(), 0);
  EXPECT_EQ(areas::sync::readState(pc.db()).cursor, 1200);
  EXPECT_EQ(areas::sync::pendingCount(pc.db()), 0);
}

}  // namespace
}  // namespace vorn::test
