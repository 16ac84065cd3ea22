// The planner's statistics: gathered at an open of a file that has none, and gathered again
// after a large write once a table has outgrown them; a small write leaves them alone.
#include "data/statistics.hpp"

#include <gtest/gtest.h>

#include <string>

#include "testing/worker_support.hpp"

namespace vorn::data {
namespace {

std::string statisticsRowsOfIndex(Database& db, const char* index) {
  if (!db.get("SELECT 1 FROM sqlite_schema WHERE name = 'sqlite_stat1'")) return "<no statistics>";
  auto row = db.get("SELECT stat FROM sqlite_stat1 WHERE idx = ?1", std::string(index));
  if (!row) return "<none>";
  const std::string stat = row->get<std::string>(0);
  return stat.substr(0, stat.find(' '));
}

void insertProbeRows(Database& db, int from, int count) {
  db.transaction([&] {
    for (int i = from; i < from + count; ++i) {
      db.run("INSERT INTO census_probe (a, b) VALUES (?1, ?2)", std::int64_t{i % 97}, std::int64_t{i});
    }
  });
}

TEST(Statistics, KeptAtOpenAndAgainAfterALargeWrite) {
  vorn::test::TestFolder folder;
  auto db = test::openShop(folder.file("vorn.db"));
  db->exec("CREATE TABLE census_probe (a INTEGER, b INTEGER); CREATE INDEX census_probe_a ON census_probe (a)");
  insertProbeRows(*db, 0, 100);
  ASSERT_EQ(statisticsRowsOfIndex(*db, "census_probe_a"), "<no statistics>");

  keepStatistics(*db);
  EXPECT_EQ(statisticsRowsOfIndex(*db, "census_probe_a"), "100");
  StatisticsKeeper keeper;
  keeper.attached(*db);

  // A small write: nothing is analyzed again.
  insertProbeRows(*db, 100, 10);
  db->get("SELECT count(*) FROM census_probe WHERE a = 5");
  EXPECT_FALSE(keeper.afterWrites(*db));
  EXPECT_EQ(statisticsRowsOfIndex(*db, "census_probe_a"), "100");

  // A large write that leaves the table many times larger than its statistics say, on a
  // connection that has read the table by its index.
  insertProbeRows(*db, 110, static_cast<int>(kLargeWriteRows));
  db->get("SELECT count(*) FROM census_probe WHERE a = 5");
  EXPECT_TRUE(keeper.afterWrites(*db));
  // Sampled under the analysis limit: the count is an estimate, of the right size.
  const std::string counted = statisticsRowsOfIndex(*db, "census_probe_a");
  ASSERT_NE(counted.find_first_not_of("0123456789"), 0u) << counted;
  EXPECT_GT(std::stoll(counted), kLargeWriteRows / 2) << counted;
  // Counted from the refresh: the same rows do not make a second large write.
  EXPECT_FALSE(keeper.afterWrites(*db));
}

}  // namespace
}  // namespace vorn::data
