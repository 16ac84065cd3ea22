// todayIso follows the process's local time zone, not UTC.
#include "data/dates.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vorn::data {
namespace {

// Sets TZ for one scope and puts the previous value back.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    // Copied into a string, because the setenv below may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    // localtime_r need not look at TZ by itself; tzset makes the change take effect.
    tzset();
  }
  ~ZoneScope() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      // A variable that was unset is removed again, since an empty TZ is not the same as none.
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

constexpr std::int64_t kNewYearsEveUtc2330 = 1735687800000;  // 2024-12-31 23:30 UTC
constexpr std::int64_t kLosAngelesNewYear = 1735718400000;   // 2025-01-01 00:00 PST

TEST(DateToday, IsTheLocalCalendarDate) {
  {
    const ZoneScope zone("UTC");
    EXPECT_EQ(todayIso(FixedClock(kNewYearsEveUtc2330)), "2024-12-31");
  }
  {
    const ZoneScope zone("Pacific/Kiritimati");  // UTC+14
    // 23:30 plus 14 hours is 13:30 on the next day.
    EXPECT_EQ(todayIso(FixedClock(kNewYearsEveUtc2330)), "2025-01-01");
  }
  {
    const ZoneScope zone("America/Los_Angeles");
    // One millisecond before local midnight is still the old day.
    EXPECT_EQ(todayIso(FixedClock(kLosAngelesNewYear - 1)), "2024-12-31");
    EXPECT_EQ(todayIso(FixedClock(kLosAngelesNewYear)), "2025-01-01");
  }
}

TEST(DateToday, RoundsInstantsBeforeTheEpochDown) {
  const ZoneScope zone("UTC");
  // Truncated to second 0, this instant would wrongly read 1970-01-01.
  EXPECT_EQ(todayIso(FixedClock(-1)), "1969-12-31");
  EXPECT_EQ(todayIso(FixedClock(0)), "1970-01-01");
}

}  // namespace
}  // namespace vorn::data
