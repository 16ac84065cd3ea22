// The schedule calendar: day numbers since 1970-01-01 in the proleptic Gregorian calendar.
#include "areas/recurring/schedule.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::recurring {

using data::DomainError;
using nlohmann::json;

namespace {

// Turns dates into day numbers and back, so that the walks over a schedule are plain integer steps
// and ISO text appears only at the edges. walkDates is the centre: it finds the scheduled dates in
// order and hands them to a callback, and firstDateAfter, datesUntil and the count case of
// lastDate are short callbacks on it. The functions keep no state. validate is a separate step,
// and the walk relies on a day that has passed it.
std::int64_t dayNumber(int y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

data::IsoDate dateOf(std::int64_t z) {
  z += 719468;
  // Integer division rounds towards zero, so a negative number is shifted first to round down: -1
  // belongs to era -1, not 0.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March here, which puts the leap day last in the year; 10 and 11 are January
  // and February of the next calendar year.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  return {y, m, d};
}

std::string text(const data::IsoDate& date) {
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", date.year, date.month, date.day);
  return out;
}

std::int64_t numberOf(const std::string& date) {
  const data::IsoDate d = data::parseIsoDate(date);
  return dayNumber(d.year, d.month, d.day);
}

int daysIn(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Day 31 in a month of 28 gives 28; -1 gives the last day and -3 the 26th. Zero must have been
// refused before, as it would give a day past the month.
int dayOfMonth(std::int64_t value, int length) {
  if (value > 0) return static_cast<int>(value < length ? value : length);
  return static_cast<int>(length + value + 1);
}

// Weekdays run from 0 for Sunday to 6. A unit other than "week" is judged as monthly, as in
// walkDates.
bool validDay(const ScheduleRule& schedule) {
  if (schedule.unit == "week") return schedule.day >= 0 && schedule.day <= 6;
  return (schedule.day >= 1 && schedule.day <= 31) || (schedule.day >= -3 && schedule.day <= -1);
}

}  // namespace

json ScheduleRule::toJson() const {
  json end = endKind == "count" ? json{{"kind", "count"}, {"count", endCount.value_or(0)}}
                                : json{{"kind", "date"}, {"date", endDate.value_or("")}};
  return {{"unit", unit}, {"day", day}, {"start", start}, {"end", std::move(end)}};
}

// Fills in defaults for what is missing and judges nothing; a missing end becomes a date end with
// an empty date, which validate refuses.
ScheduleRule ScheduleRule::fromJson(const json& value) {
  ScheduleRule schedule;
  schedule.unit = value.value("unit", "week");
  schedule.day = value.value("day", std::int64_t{0});
  schedule.start = value.value("start", "");
  const json end = value.value("end", json::object());
  schedule.endKind = end.value("kind", "date");
  if (schedule.endKind == "count") {
    schedule.endCount = end.value("count", std::int64_t{0});
  } else {
    schedule.endDate = end.value("date", "");
  }
  return schedule;
}

void validate(const ScheduleRule& schedule) {
  data::parseIsoDate(schedule.start);
  if (!validDay(schedule)) throw DomainError("recurring.day_invalid", "Choose a valid day for the schedule.");
  if (schedule.endKind == "count") {
    const std::int64_t count = schedule.endCount.value_or(0);
    if (count < 1 || count > kMostInvoices) throw DomainError("recurring.count_invalid", "Enter value greater than 0");
    return;
  }
  const std::string end = schedule.endDate.value_or("");
  // An end that can't be read is reported with the same key as one that is too early.
  try {
    data::parseIsoDate(end);
  } catch (const DomainError&) {
    throw DomainError("recurring.end_before_start", "The end date must be later than the start date");
  }
  // Comparing text is enough, as ISO dates sort in calendar order.
  if (end <= schedule.start) {
    throw DomainError("recurring.end_before_start", "The end date must be later than the start date");
  }
}

// Ends when the callback returns false, the count is used up or a date passes the earliest of
// until, the end date and 2999-12-31. Dates up to and including after are counted but not handed
// out.
void walkDates(const ScheduleRule& schedule, const std::string& until,
               const std::function<bool(const std::string& date)>& each, const std::string& after) {
  const std::int64_t start = numberOf(schedule.start);
  const std::int64_t passed = after.empty() ? std::numeric_limits<std::int64_t>::min() : numberOf(after);
  std::int64_t last = numberOf(until);
  if (schedule.endKind == "date" && schedule.endDate) last = std::min(last, numberOf(*schedule.endDate));
  const std::int64_t limit = std::min(last, dayNumber(2999, 12, 31));
  std::int64_t left = schedule.endKind == "count" ? schedule.endCount.value_or(0) : std::numeric_limits<std::int64_t>::max();
  if (schedule.unit == "week") {
    // 1970-01-01 was a Thursday (4).
    const std::int64_t weekday = ((start % 7) + 7 + 4) % 7;
    // From a Wednesday (3) to Monday (1): -2 + 7 = 5 days on, so 2026-01-07 leads to 2026-01-12.
    // The start's own weekday gives 0.
    std::int64_t day = start + ((schedule.day - weekday) % 7 + 7) % 7;
    if (day <= passed) {
      // Straight past the dates already passed, counted as a count end counts them.
      const std::int64_t skipped = std::min((passed - day) / 7 + 1, left);
      // With the first date on 2026-01-12 and 2026-01-19 passed, 7 / 7 + 1 = 2 are skipped, and a
      // count of 4 has 2 left.
      day += 7 * skipped;
      left -= skipped;
    }
    for (; day <= limit && left > 0; day += 7) {
      --left;
      if (!each(text(dateOf(day)))) return;
    }
    return;
  }
  const data::IsoDate from = dateOf(start);
  for (int year = from.year, month = from.month; left > 0; ++month) {
    if (month > 12) {
      month = 1;
      ++year;
    }
    const std::int64_t day = dayNumber(year, month, dayOfMonth(schedule.day, daysIn(year, month)));
    if (day > limit) return;
    // A day before the start is no date of the schedule, so it must not use up the count.
    if (day < start) continue;
    --left;
    // Stands after the decrement, because a passed date does use up the count.
    if (day <= passed) continue;
    if (!each(text(dateOf(day)))) return;
  }
}

std::optional<std::string> firstDateAfter(const ScheduleRule& schedule, const std::string& day) {
  std::optional<std::string> first;
  walkDates(
      schedule, "2999-12-31",
      [&](const std::string& date) {
        first = date;
        return false;
      },
      day);
  return first;
}

std::string dayBefore(const std::string& date) { return text(dateOf(numberOf(date) - 1)); }

std::vector<std::string> datesUntil(const ScheduleRule& schedule, const std::string& until, std::size_t most) {
  std::vector<std::string> dates;
  // The callback checks the size after adding, so without this a limit of 0 would still return one
  // date.
  if (most == 0) return dates;
  walkDates(schedule, until, [&](const std::string& date) {
    dates.push_back(date);
    return dates.size() < most;
  });
  return dates;
}

// A date end is returned as set, even when no scheduled day falls on it; a count end is walked to
// its last date.
std::optional<std::string> lastDate(const ScheduleRule& schedule) {
  if (schedule.endKind == "date") return schedule.endDate;
  std::optional<std::string> last;
  walkDates(schedule, "2999-12-31", [&](const std::string& date) {
    last = date;
    return true;
  });
  return last;
}

bool endingSoon(const ScheduleRule& schedule, const std::string& today) {
  const std::optional<std::string> last = lastDate(schedule);
  if (!last) return false;
  const std::int64_t days = daysBetween(today, *last);
  // Both ends are included: a last date of today counts as soon, one of yesterday no longer does.
  return days >= 0 && days <= 30;
}

std::string yearsLater(const std::string& date, int years) {
  const data::IsoDate d = data::parseIsoDate(date);
  const int year = d.year + years;
  return text({year, d.month, std::min(d.day, daysIn(year, d.month))});
}

// Negative when the second date is the earlier one, which endingSoon relies on.
std::int64_t daysBetween(const std::string& from, const std::string& to) { return numberOf(to) - numberOf(from); }

int weekdayOf(const std::string& date) { return static_cast<int>(((numberOf(date) % 7) + 7 + 4) % 7); }

}  // namespace vorn::areas::recurring
