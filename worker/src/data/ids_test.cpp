// Record ids: layout of the UUID and the order of ids within a millisecond, across a
// spent counter and when the clock steps back.
#include "data/ids.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace vorn::data {
namespace {

struct ManualClock final : Clock {
  std::int64_t nowMs() const override { return ms; }
  std::int64_t ms = 0;
};

// r0 = 0xff so that the two variant bits must be masked in; r1..r7 = 1..7 show the order.
void patternFill(std::uint8_t* out, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) out[i] = i == 0 ? 0xFF : static_cast<std::uint8_t>(i);
}

TEST(IdMaker, LaysOutTimeCounterVariantAndRandomBits) {
  ManualClock clock;
  clock.ms = 0x0123456789ab;
  IdMaker maker(clock, patternFill);
  EXPECT_EQ(maker.next(), "01234567-89ab-7000-bf01-020304050607");
  EXPECT_EQ(maker.next(), "01234567-89ab-7001-bf01-020304050607");
}

TEST(IdMaker, KeepsOrderWhenTheClockStepsBack) {
  ManualClock clock;
  IdMaker maker(clock, patternFill);
  std::vector<std::string> ids;
  for (std::int64_t ms : {5000, 4000, 4000, 5000, 6000}) {
    clock.ms = ms;
    ids.push_back(maker.next());
  }
  EXPECT_EQ(ids[1].substr(0, 19), "00000000-1388-7001-");
  EXPECT_EQ(ids[2].substr(0, 19), "00000000-1388-7002-");
  EXPECT_EQ(ids[3].substr(0, 19), "00000000-1388-7003-");
  EXPECT_EQ(ids[4].substr(0, 19), "00000000-1770-7000-");
  for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_LT(ids[i - 1], ids[i]) << i;
}

TEST(IdMaker, BorrowsTheNextMillisecondWhenTheCounterIsSpent) {
  ManualClock clock;
  clock.ms = 1000;
  IdMaker maker(clock, patternFill);
  std::vector<std::string> ids;
  for (int i = 0; i < 4097; ++i) ids.push_back(maker.next());
  EXPECT_EQ(ids[4095].substr(0, 19), "00000000-03e8-7fff-");
  EXPECT_EQ(ids[4096].substr(0, 19), "00000000-03e9-7000-");

  clock.ms = 1001;  // the borrowed millisecond arrives
  ids.push_back(maker.next());
  EXPECT_EQ(ids.back().substr(0, 19), "00000000-03e9-7001-");
  clock.ms = 1002;
  ids.push_back(maker.next());
  EXPECT_EQ(ids.back().substr(0, 19), "00000000-03ea-7000-");

  for (std::size_t i = 1; i < ids.size(); ++i) ASSERT_LT(ids[i - 1], ids[i]) << i;
}

TEST(IdMaker, NewIdMakesSortedVersion7Ids) {
  const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::string previous;
  for (int i = 0; i < 2000; ++i) {
    const std::string id = newId();
    ASSERT_TRUE(std::regex_match(id, shape)) << id;
    ASSERT_LT(previous, id);
    previous = id;
  }
}

}  // namespace
}  // namespace vorn::data
