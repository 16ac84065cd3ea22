// Time ranges: which calendar days a report, a comparison or a period series covers.
// Pure date arithmetic on "YYYY-MM-DD" texts through day numbers, so no time zone or
// daylight-saving change can move a day. The page has an identical copy
// (web/src/data/timeRange.ts); both run the cases of tests/vectors/time_ranges.json.
// Pure functions, safe on any thread. Bad dates fail with "date.invalid", a period count
// below one with "report.invalid_limits".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::data {

enum class RangeKind {
  All,
  Financial,
  Yearly,
  Quarterly,
  Monthly,
  Weekly,
  Custom,
  Today,
  Yesterday,
  Last7,
  Last30,
  LastMonth,
};

// The wire name of a kind ("lastMonth") and back; an unknown name is "date.invalid".
std::string_view rangeKindName(RangeKind kind);
RangeKind rangeKindFromName(std::string_view name);

// The parts that name a range: a year (yearly, financial), a year and a quarter, a year
// and a month (monthly, lastMonth), or its first and last day (the others).
struct RangePart {
  enum class Shape { Year, Quarter, Month, Span } shape;
  int year = 0;
  int quarter = 0;
  int month = 0;
  std::string from;
  std::string to;
  bool operator==(const RangePart&) const = default;
};

struct TimeRange {
  RangeKind kind;
  std::optional<std::string> from;
  std::optional<std::string> to;
  std::optional<RangePart> part;
  bool operator==(const TimeRange&) const = default;
};

struct DateSpan {
  std::string from;
  std::string to;
  bool operator==(const DateSpan&) const = default;
};

struct Period {
  std::string key;
  std::string from;
  std::string to;
  bool operator==(const Period&) const = default;
};

enum class PeriodUnit { Day, Week, Month, Quarter, Year };
PeriodUnit periodUnitFromName(std::string_view name);

struct CustomDates {
  std::optional<std::string> from;
  std::optional<std::string> to;
};

TimeRange rangeOf(RangeKind kind, std::string_view anchor,
                  const std::optional<CustomDates>& custom = std::nullopt);

std::string addDays(std::string_view date, long long n);
// The due date under a term ("none", "7", "30", …); nullopt for "none".
std::optional<std::string> dueDate(std::string_view date, std::string_view term);
// Whole days from `from` to `to`, negative when `to` is earlier.
long long daysBetween(std::string_view from, std::string_view to);

std::optional<std::string> anchorOf(const TimeRange& range);
TimeRange shiftRange(const TimeRange& range, long long n);
std::optional<TimeRange> previousWindow(const TimeRange& range);

// Units day, week and month only.
std::string periodKey(std::string_view date, PeriodUnit unit);
DateSpan periodWindow(std::string_view key, PeriodUnit unit);

DateSpan lastPeriods(std::string_view end, PeriodUnit unit, long long n);
std::vector<Period> periodSeries(std::string_view end, PeriodUnit unit, long long n);

}  // namespace vorn::data
