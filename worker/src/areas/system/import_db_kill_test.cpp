// A restore killed with SIGKILL at any moment: the shop file opens whole afterwards,
// holding either the data from before or the restored data, never a mix.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>

#include "data/safety_copy.hpp"
#include "testing/shop_worker.hpp"
#include "testing/worker_support.hpp"

namespace vorn::areas::system {
namespace killed_restore_test {

using data::Bytes;
using nlohmann::json;

// Answers the host path mirror.write with an invented entry and writes no file, because importDb
// refuses to replace anything when its safety copy yields no entry.
class Mirror {
 public:
  explicit Mirror(data::HostCalls& calls) {
    serving_ = calls.serve("mirror.write", [this](json, data::HostReply reply) {
      std::lock_guard lock(mutex_);
      // Braced lists are evaluated left to right, so the first reply is vorn-1.db with seq 1.
      reply.resolve({{"name", "vorn-" + std::to_string(++copies_) + ".db"}, {"seq", copies_}});
    });
  }

 private:
  std::mutex mutex_;
  int copies_ = 0;
  data::HostCalls::Serving serving_;
};

TEST(ImportDb, AKillDuringARestoreLeavesAWholeDatabase) {
  vorn::test::TestFolder folder;
  const auto path = folder.file("vorn.db");
  Bytes small;
  Bytes large;
  {
    // The connection closes with this block, before the first fork: an open SQLite connection must
    // not be carried into a child process.
    auto db = data::test::openShop(path);
    db->exec("UPDATE organization SET name = 'Small'");
    small = data::exportDatabaseBytes(*db);
    db->exec("UPDATE organization SET name = 'Large'");
    db->exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
        "INSERT INTO product (id, org_id, name, unit, description, created_at, updated_at) "
        "SELECT 'p' || i, (SELECT id FROM organization), 'Product ' || i, 'pcs', hex(randomblob(100)), i, i FROM n");
    large = data::exportDatabaseBytes(*db);
  }
  // Every round reuses the same file, so a restore starts from whatever the previous kill left.
  for (int delayMs : {0, 40, 150, 400, 900}) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The worker is built after the fork because fork copies only the calling thread. The loop has
    // no end: the child runs until it is killed.
    if (child == 0) {
      close(ready[0]);
      auto calls = std::make_shared<data::HostCalls>();
      Mirror mirror(*calls);
      test::ShopWorker worker(path, calls);
      for (int i = 0;; ++i) {
        // Tell the test a restore is under way, once.
        if (i == 0 && write(ready[1], "r", 1) != 1) _exit(2);
        // Even turns restore the 40000 products, odd turns none, so successive restores swap the
        // contents.
        worker.command("importDb", {{"bytes", json::binary(i % 2 == 0 ? large : small)}});
      }
    }
    // With the parent's write end closed, a child that dies early makes the read return 0 instead
    // of blocking.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the restoring process did not start";
    close(ready[0]);
    usleep(static_cast<useconds_t>(delayMs) * 1000);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "after " << delayMs << " ms";

    auto db = data::test::openShop(path);  // throws unless it opens and passes its checks
    EXPECT_EQ(db->pragmaValue("quick_check"), data::Value(std::string("ok"))) << delayMs;
    const std::string name = db->get("SELECT name FROM organization")->get<std::string>(0);
    const std::int64_t products = db->get("SELECT count(*) FROM product")->get<std::int64_t>(0);
    // Name and count must come from the same image: "Small" with 40000 products would be a mix.
    EXPECT_TRUE((name == "Small" && products == 0) || (name == "Large" && products == 40000))
        << delayMs << " ms: " << name << " with " << products << " products";
  }
}

}  // namespace killed_restore_test
}  // namespace vorn::areas::system
