// The planner's statistics (sqlite_stat1) that the worker keeps travel in its backups: a
// backup of a shop whose statistics were gathered and refreshed passes the backup check and
// imports, and the imported data has statistics again.
#include <gtest/gtest.h>

#include <mutex>

#include "data/database.hpp"
#include "data/open_database.hpp"
#include "data/safety_copy.hpp"
#include "testing/shop_worker.hpp"

namespace vorn::areas::system {
namespace {

using data::Bytes;
using nlohmann::json;

Bytes backupBytesOf(const json& value) {
  const auto& bytes = value.get_binary();
  return Bytes(bytes.begin(), bytes.end());
}

std::int64_t statisticsRowsIn(data::Database& db) {
  if (!db.get("SELECT 1 FROM sqlite_schema WHERE name = 'sqlite_stat1'")) return -1;
  return db.get("SELECT count(*) FROM sqlite_stat1")->get<std::int64_t>(0);
}

TEST(StatisticsInBackups, ABackupWithStatisticsPassesItsCheckAndImports) {
  vorn::test::TestFolder folder;
  const auto path = folder.file("vorn.db");
  auto calls = std::make_shared<data::HostCalls>();
  // The forced copy an import takes of the data in use.
  std::mutex mutex;
  int copies = 0;
  auto store = calls->serve("mirror.write", [&](json, data::HostReply reply) {
    std::lock_guard lock(mutex);
    ++copies;
    reply.resolve({{"name", "vorn-" + std::to_string(copies) + ".db"}, {"seq", copies}});
  });
  {
    test::ShopWorker shop(path, calls);
    // Rows for the statistics to describe.
    for (int i = 0; i < 40; ++i) {
      ASSERT_FALSE(shop.command("termSave", {{"text", "Terms " + std::to_string(i)}}).contains("error"));
    }
    const json made = shop.command("exportDb", {{"pictures", false}});
    ASSERT_TRUE(made.contains("bytes")) << made;
    const Bytes bytes = backupBytesOf(made["bytes"]);
    {
      auto image = data::openDatabaseBytes(bytes);
      EXPECT_GT(statisticsRowsIn(*image), 0) << "the worker's open gathered statistics";
    }
    // The backup as written, with the statistics the worker kept.
    EXPECT_EQ(shop.command("verifyBackup",
                           {{"bytes", json::binary(bytes)}, {"expected", {{"sha256", made["sha256"]}, {"counts", made["counts"]}}}}),
              (json{{"ok", true}}));
    // The same backup after ANALYZE and PRAGMA optimize ran on it (a file picked by the user).
    auto analyzed = data::openDatabaseBytes(bytes);
    analyzed->exec("INSERT INTO term_template (id, org_id, text, created_at) "
                   "SELECT 'late', id, 'Late terms', 9 FROM organization");
    analyzed->exec("PRAGMA analysis_limit = 1000; ANALYZE; PRAGMA optimize");
    ASSERT_GT(statisticsRowsIn(*analyzed), 0);
    const Bytes analyzedBytes = data::exportDatabaseBytes(*analyzed);
    EXPECT_EQ(shop.command("verifyBackup", {{"bytes", json::binary(analyzedBytes)}}), (json{{"ok", true}}));
    ASSERT_EQ(shop.command("attachBackup", {{"bytes", json::binary(analyzedBytes)}})["shopName"], "My business");
    const json imported = shop.command("importDb", {{"bytes", json::binary(analyzedBytes)}});
    ASSERT_FALSE(imported.contains("error")) << imported;
    EXPECT_EQ(shop.query("termList").size(), 41u);
  }
  auto db = data::DatabasePool(path).open();
  EXPECT_GT(statisticsRowsIn(*db), 0);
}

}  // namespace
}  // namespace vorn::areas::system
