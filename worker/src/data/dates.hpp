// Calendar dates and the clock. A calendar date is "YYYY-MM-DD" text naming a day of the
// shop's local calendar; such texts compare correctly as text. Instants are milliseconds
// since the Unix epoch, read through a Clock so that tests can pin time.
// parseIsoDate is pure; todayIso reads the clock and the process's local time zone
// (localtime_r). Both are safe on any thread; systemClock() is a shared stateless object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::data {

// Where the current instant comes from. Implementations must be safe to call from the
// thread that owns the object using them.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t nowMs() const = 0;
};

// The PC's real-time clock.
const Clock& systemClock();

// A clock stopped at one instant: reads the local date of a stored time, or of an
// operation's own "now".
class FixedClock final : public Clock {
 public:
  explicit FixedClock(std::int64_t ms) : ms_(ms) {}
  std::int64_t nowMs() const override { return ms_; }

 private:
  std::int64_t ms_;
};

struct IsoDate {
  int year;
  int month;
  int day;
  bool operator==(const IsoDate&) const = default;
};

// Checks that a text is "YYYY-MM-DD" (not trimmed) and names a real day of the Gregorian
// calendar; "date.invalid" otherwise.
IsoDate parseIsoDate(std::string_view text);

// The PC's local calendar date at the clock's current instant, as "YYYY-MM-DD".
std::string todayIso(const Clock& clock = systemClock());

}  // namespace vorn::data
