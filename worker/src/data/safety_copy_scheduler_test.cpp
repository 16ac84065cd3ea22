#include "data/safety_copy_scheduler.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <chrono>
#include <optional>

#include "data/domain_error.hpp"
#include "testing/mirror_stand_in.hpp"
#include "testing/worker_support.hpp"

namespace vorn::data {
namespace {

using json = nlohmann::json;
namespace asio = boost::asio;

// The scheduler alone on the test thread, over a real shop file: its io_context runs only
// while the test waits for a copy, the mirror store's write fails on demand, and timers
// fire only when the test advances them.
class CopyScheduler : public ::testing::Test {
 protected:
  CopyScheduler()
      : mirror([this](std::string path, json) -> asio::awaitable<json> {
          EXPECT_EQ(path, "mirror.write");
          if (failWrites) throw DomainError("unexpected", "No space left on device");
          co_return json{{"name", "vorn-" + std::to_string(++writes) + ".db"}};
        }),
        scheduler(
            ioc,
            [this](std::int64_t delayMs, std::function<void()> fire) {
              return timers.start(delayMs, std::move(fire));
            },
            [](std::function<void()> fn) { fn(); }, folder.file("vorn.db"),
            [this] { return db.get(); }, mirror,
            [this](std::function<asio::awaitable<void>()> job) {
              asio::co_spawn(ioc, job(), asio::detached);
            },
            [this](json notice) { raised.push_back(notice.at("raised")); },
            [](const std::string&) {},
            []() -> asio::awaitable<void> { co_return; }, [] { return true; }) {}
  ~CopyScheduler() override { scheduler.stop(); }

  // A forced copy on demand: its entry, or null when it failed.
  json copy() {
    json entry;
    asio::co_spawn(ioc, scheduler.copyNow(true), [&](std::exception_ptr failure, json value) {
      if (!failure) entry = std::move(value);
    });
    ioc.run();
    ioc.restart();
    return entry;
  }

  // startLastCopy's answer, which settles the copy at once when no database is attached.
  std::optional<bool> lastAnswer() {
    bool started = scheduler.startLastCopy();
    LastCopyProgress progress = scheduler.lastCopy();
    if (!progress.settled) return std::nullopt;
    EXPECT_EQ(progress.ok, started);
    return started;
  }

  vorn::test::TestFolder folder;
  std::unique_ptr<Database> db = test::openShop(folder.file("vorn.db"));
  asio::io_context ioc;
  test::ManualTimers timers;
  bool failWrites = false;
  int writes = 0;
  MirrorAccess mirror;
  std::vector<json> raised;  // the `raised` flag of every mirror-failed notice, in order
  SafetyCopyScheduler scheduler;
};

TEST_F(CopyScheduler, TheFailedCopyNoticeIsRaisedOncePerPageSessionAndClearedOnce) {
  failWrites = true;
  EXPECT_EQ(copy(), nullptr);
  EXPECT_EQ(copy(), nullptr);
  EXPECT_EQ(raised, (std::vector<json>{true}));
  // A page that connects now has not heard of the failure: the next one tells it.
  scheduler.newPageSession();
  EXPECT_EQ(copy(), nullptr);
  EXPECT_EQ(raised, (std::vector<json>{true, true}));
  failWrites = false;
  EXPECT_EQ(copy(), (json{{"name", "vorn-1.db"}}));
  EXPECT_EQ(copy(), (json{{"name", "vorn-2.db"}}));
  EXPECT_EQ(raised, (std::vector<json>{true, true, false}));
}

TEST_F(CopyScheduler, LastCopyWithoutADatabaseSaysWhetherAChangeIsStillOwed) {
  db.reset();  // as after a replacement whose put-back failed
  EXPECT_EQ(lastAnswer(), true);
  scheduler.written({"sync", "backup"});  // bookkeeping is no change of the shop's data
  EXPECT_EQ(lastAnswer(), true);
  scheduler.written({"stock"});
  EXPECT_EQ(lastAnswer(), false);
  EXPECT_EQ(writes, 0);
}

}  // namespace
}  // namespace vorn::data
