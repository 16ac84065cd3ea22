// The calendar of a recurring invoice: which dates a weekly or monthly schedule falls on,
// where it ends and how far it may be extended. Pure functions on "YYYY-MM-DD" texts, safe
// on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vorn::areas::recurring {

// A count end never asks for more invoices than this.
inline constexpr std::int64_t kMostInvoices = 400;

struct ScheduleRule {
  std::string unit;  // "week" or "month"
  std::int64_t day = 0;  // weekday 0 (Sunday) to 6, or day of month 1 to 31, -1 to -3
  std::string start;
  std::string endKind;  // "date" or "count"
  std::optional<std::string> endDate;
  std::optional<std::int64_t> endCount;

  // As pages see it: {unit, day, start, end: {kind, date|count}}.
  nlohmann::json toJson() const;
  // From that form; checks nothing (validate does).
  static ScheduleRule fromJson(const nlohmann::json& value);
};

// "date.invalid" for a start that is no date, "recurring.day_invalid",
// "recurring.count_invalid" (a count below 1 or above kMostInvoices) and
// "recurring.end_before_start" (an end date that is not a date or not after the start).
void validate(const ScheduleRule& schedule);

// Walks the schedule's dates in order, up to and including `until` (and never past its end
// date or its count), calling `each` with each one; `each` answers false to stop. Dates on
// or before `after` (when given) still count toward a count end but are not passed.
void walkDates(const ScheduleRule& schedule, const std::string& until,
               const std::function<bool(const std::string& date)>& each, const std::string& after = {});
// The schedule's first date later than `day`, none once it has ended by then.
std::optional<std::string> firstDateAfter(const ScheduleRule& schedule, const std::string& day);
// The schedule's dates up to `until`, at most `most`.
std::vector<std::string> datesUntil(const ScheduleRule& schedule, const std::string& until, std::size_t most);

// The end date for a date end, else the last of its counted dates (none when a count
// schedule has no date at all).
std::optional<std::string> lastDate(const ScheduleRule& schedule);
// Whether the last date falls 0 to 30 days after today.
bool endingSoon(const ScheduleRule& schedule, const std::string& today);
// `date` moved on by whole years, the day clamped to that month's length.
std::string yearsLater(const std::string& date, int years);
// The day before `date`.
std::string dayBefore(const std::string& date);
// Days from `from` to `to` (negative when `to` is earlier).
std::int64_t daysBetween(const std::string& from, const std::string& to);
// The weekday of a date, 0 (Sunday) to 6.
int weekdayOf(const std::string& date);

}  // namespace vorn::areas::recurring
