/*
 * Turns an anchor day and a kind of range into first and last days, and moves, compares and splits
 * such ranges. Day and week steps go through a day number: a text is parsed, counted as days since
 * 1970, shifted and written back. Month, quarter and year steps use a running month index or the
 * year, because those periods differ in length. Ranges include both end days. shiftRange and
 * anchorOf work back from a finished range to a day that rangeOf accepts, so their offsets must
 * mirror those in rangeOf.
 */
#include "data/time_range.hpp"

#include <array>
#include <cstdio>
#include <utility>

#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::data {
namespace {

// Read in both directions by the two name functions. The size is written out, so a new kind needs
// a larger count as well as a row.
constexpr std::array<std::pair<RangeKind, std::string_view>, 12> kKindNames{{
    {RangeKind::All, "all"},
    {RangeKind::Financial, "financial"},
    {RangeKind::Yearly, "yearly"},
    {RangeKind::Quarterly, "quarterly"},
    {RangeKind::Monthly, "monthly"},
    {RangeKind::Weekly, "weekly"},
    {RangeKind::Custom, "custom"},
    {RangeKind::Today, "today"},
    {RangeKind::Yesterday, "yesterday"},
    {RangeKind::Last7, "last7"},
    {RangeKind::Last30, "last30"},
    {RangeKind::LastMonth, "lastMonth"},
}};

// C++ division truncates toward zero, while the calendar needs rounding down: -1 / 12 is 0, but
// floorDiv(-1, 12) is -1.
long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 in the proleptic Gregorian calendar.
long long dayNumber(const IsoDate& d) {
  // Years are counted from March, which puts the leap day last and leaves the other month starts
  // fixed. January and February therefore belong to the year before. For 1970-01-01, y is 1969,
  // era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 is 719468, so the result is 0.
  const long long y = d.month <= 2 ? d.year - 1 : d.year;
  const long long era = floorDiv(y, 400);
  const long long yoe = y - era * 400;
  const long long mp = (d.month + 9) % 12;
  const long long doy = (153 * mp + 2) / 5 + d.day - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

IsoDate fromDayNumber(long long n) {
  const long long z = n + 719468;
  const long long era = floorDiv(z, 146097);
  const long long doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. On the last day of an era, doe 146096, the sum
  // is 145999 and gives year 399; without the final term it would give 400.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

std::string yearText(int year) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", year);
  return buf;
}

std::string two(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

std::string isoText(const IsoDate& d) { return yearText(d.year) + "-" + two(d.month) + "-" + two(d.day); }
std::string dayText(long long n) { return isoText(fromDayNumber(n)); }

// Counts months in one running index so that an offset can cross years either way. January 2026
// with offset -1 is index 24311, which gives year 2025 and remainder 11, so 2025-12-01.
IsoDate monthFirst(int year, int month, long long offset) {
  const long long index = static_cast<long long>(year) * 12 + (month - 1) + offset;
  return {static_cast<int>(floorDiv(index, 12)), static_cast<int>(index - floorDiv(index, 12) * 12) + 1, 1};
}

// The day before the first of the next month, so leap years and December need no case of their
// own.
int lastDayOf(int year, int month) {
  return fromDayNumber(dayNumber(monthFirst(year, month, 1)) - 1).day;
}

DateSpan monthSpan(const IsoDate& first) {
  return {isoText(first), isoText({first.year, first.month, lastDayOf(first.year, first.month)})};
}

// 0 for Monday … 6 for Sunday; 1970-01-01 was a Thursday.
long long weekdayIndex(long long n) { return ((n + 3) % 7 + 7) % 7; }

// A Sunday belongs to the week begun six days earlier: 2026-03-01 gives 2026-02-23.
long long mondayOf(std::string_view date) {
  const long long n = dayNumber(parseIsoDate(date));
  return n - weekdayIndex(n);
}

TimeRange spanRange(RangeKind kind, std::string from, std::string to) {
  // The part copies both texts before they are moved into the range below; the other order would
  // leave it with moved-from strings.
  RangePart part{RangePart::Shape::Span, 0, 0, 0, from, to};
  return {kind, std::move(from), std::move(to), std::move(part)};
}

TimeRange monthRange(RangeKind kind, const IsoDate& first) {
  DateSpan span = monthSpan(first);
  return {kind, span.from, span.to, RangePart{RangePart::Shape::Month, first.year, 0, first.month, {}, {}}};
}

void checkCount(long long n) {
  if (n < 1) throw DomainError("report.invalid_limits", "Show at least one period", "Show at least one period");
}

}  // namespace

std::string_view rangeKindName(RangeKind kind) {
  for (const auto& [k, name] : kKindNames) {
    if (k == kind) return name;
  }
  return "all";
}

RangeKind rangeKindFromName(std::string_view name) {
  for (const auto& [k, n] : kKindNames) {
    if (n == name) return k;
  }
  throw DomainError("date.invalid", "Unknown range kind: " + std::string(name));
}

PeriodUnit periodUnitFromName(std::string_view name) {
  if (name == "day") return PeriodUnit::Day;
  if (name == "week") return PeriodUnit::Week;
  if (name == "month") return PeriodUnit::Month;
  if (name == "quarter") return PeriodUnit::Quarter;
  return PeriodUnit::Year;
}

std::string addDays(std::string_view date, long long n) {
  return dayText(dayNumber(parseIsoDate(date)) + n);
}

std::optional<std::string> dueDate(std::string_view date, std::string_view term) {
  // A term must start with 1 to 9, so "0" and "07" give no due date, just like "none". At most
  // nine digits keeps the sum far below overflow. The date is not parsed when the term is
  // rejected.
  if (term.empty() || term.front() < '1' || term.front() > '9' || term.size() > 9) return std::nullopt;
  long long days = 0;
  for (char c : term) {
    if (c < '0' || c > '9') return std::nullopt;
    days = days * 10 + (c - '0');
  }
  return addDays(date, days);
}

long long daysBetween(std::string_view from, std::string_view to) {
  return dayNumber(parseIsoDate(to)) - dayNumber(parseIsoDate(from));
}

TimeRange rangeOf(RangeKind kind, std::string_view anchor, const std::optional<CustomDates>& custom) {
  // The anchor is parsed for every kind, so a bad one fails even for All and Custom, which do not
  // use it.
  const IsoDate a = parseIsoDate(anchor);
  const long long n = dayNumber(a);
  switch (kind) {
    case RangeKind::All:
      return {kind, std::nullopt, std::nullopt, std::nullopt};
    case RangeKind::Financial:
    case RangeKind::Yearly:
      return {kind, isoText({a.year, 1, 1}), isoText({a.year, 12, 31}),
              RangePart{RangePart::Shape::Year, a.year, 0, 0, {}, {}}};
    case RangeKind::Quarterly: {
      // May gives quarter 2, whose months run from 2 * 3 - 2 = 4 to 2 * 3 = 6.
      const int quarter = (a.month - 1) / 3 + 1;
      return {kind, isoText({a.year, quarter * 3 - 2, 1}),
              isoText({a.year, quarter * 3, lastDayOf(a.year, quarter * 3)}),
              RangePart{RangePart::Shape::Quarter, a.year, quarter, 0, {}, {}}};
    }
    case RangeKind::Monthly:
      return monthRange(kind, monthFirst(a.year, a.month, 0));
    case RangeKind::LastMonth:
      return monthRange(kind, monthFirst(a.year, a.month, -1));
    case RangeKind::Weekly: {
      const long long monday = n - weekdayIndex(n);
      return spanRange(kind, dayText(monday), dayText(monday + 6));
    }
    case RangeKind::Today:
      return spanRange(kind, std::string(anchor), std::string(anchor));
    case RangeKind::Yesterday:
      return spanRange(kind, dayText(n - 1), dayText(n - 1));
    case RangeKind::Last7:
      // The anchor is itself one of the seven days, hence 6 back and not 7; Last30 goes 29 back
      // likewise.
      return spanRange(kind, dayText(n - 6), std::string(anchor));
    case RangeKind::Last30:
      return spanRange(kind, dayText(n - 29), std::string(anchor));
    case RangeKind::Custom: {
      if (!custom || !custom->from || !custom->to || custom->from->empty() || custom->to->empty()) {
        throw DomainError("date.invalid", "A custom range needs two dates");
      }
      // Parsed only to refuse bad dates. In YYYY-MM-DD form, comparing the texts then orders the
      // days; equal dates pass as a range of one day.
      parseIsoDate(*custom->from);
      parseIsoDate(*custom->to);
      if (*custom->from > *custom->to) throw DomainError("date.invalid", "The range starts after it ends");
      return spanRange(kind, *custom->from, *custom->to);
    }
  }
  return {RangeKind::All, std::nullopt, std::nullopt, std::nullopt};
}

// Gives a day from which rangeOf rebuilds the same range, except for Custom, which also needs its
// two dates. Yesterday and LastMonth look back from their anchor, so theirs lies just after the
// range.
std::optional<std::string> anchorOf(const TimeRange& range) {
  if (!range.from) return std::nullopt;
  switch (range.kind) {
    case RangeKind::Yesterday:
      return addDays(*range.from, 1);
    case RangeKind::Last7:
    case RangeKind::Last30:
      return range.to ? *range.to : *range.from;
    case RangeKind::LastMonth: {
      const IsoDate f = parseIsoDate(*range.from);
      return isoText(monthFirst(f.year, f.month, 1));
    }
    default:
      return *range.from;
  }
}

TimeRange shiftRange(const TimeRange& range, long long n) {
  if (n == 0 || !range.from || range.kind == RangeKind::All || range.kind == RangeKind::Custom) {
    return range;
  }
  const IsoDate f = parseIsoDate(*range.from);
  switch (range.kind) {
    case RangeKind::Financial:
    case RangeKind::Yearly:
      return rangeOf(range.kind, isoText({static_cast<int>(f.year + n), 1, 1}));
    case RangeKind::Quarterly:
      return rangeOf(range.kind, isoText(monthFirst(f.year, f.month, 3 * n)));
    case RangeKind::Monthly:
      return rangeOf(range.kind, isoText(monthFirst(f.year, f.month, n)));
    // rangeOf steps back one month for this kind, so the anchor is one month further on. Shifting
    // January by -1 passes 1 January and yields December.
    case RangeKind::LastMonth:
      return rangeOf(range.kind, isoText(monthFirst(f.year, f.month, n + 1)));
    case RangeKind::Weekly:
      return rangeOf(range.kind, addDays(*range.from, 7 * n));
    default: {
      // Moves by the window's own length, so neighbouring windows touch without overlapping: seven
      // days ending on the 14th become seven ending on the 7th. Yesterday gets a day added because
      // rangeOf takes it off again.
      const long long length =
          range.kind == RangeKind::Last7 ? 7 : range.kind == RangeKind::Last30 ? 30 : 1;
      const std::string day = addDays(range.to ? *range.to : *range.from, n * length);
      return rangeOf(range.kind, range.kind == RangeKind::Yesterday ? addDays(day, 1) : day);
    }
  }
}

std::optional<TimeRange> previousWindow(const TimeRange& range) {
  if (!range.from || !range.to || range.kind == RangeKind::All) return std::nullopt;
  if (range.kind == RangeKind::Custom) {
    // Both ends count, hence the + 1. The 10th to the 12th is three days, and the window before it
    // is the 7th to the 9th.
    const long long days = daysBetween(*range.from, *range.to) + 1;
    return spanRange(RangeKind::Custom, addDays(*range.from, -days), addDays(*range.from, -1));
  }
  return shiftRange(range, -1);
}

std::string periodKey(std::string_view date, PeriodUnit unit) {
  const IsoDate d = parseIsoDate(date);
  if (unit == PeriodUnit::Day) return std::string(date);
  // A week is keyed by its Monday, so any day of the week gives the same key.
  if (unit == PeriodUnit::Week) return dayText(mondayOf(date));
  return yearText(d.year) + "-" + two(d.month);
}

DateSpan periodWindow(std::string_view key, PeriodUnit unit) {
  if (unit == PeriodUnit::Day) {
    parseIsoDate(key);
    return {std::string(key), std::string(key)};
  }
  if (unit == PeriodUnit::Week) {
    const long long monday = mondayOf(key);
    return {dayText(monday), dayText(monday + 6)};
  }
  // A month key such as 2026-03 has no day, so one is added to make it a full date.
  return monthSpan(parseIsoDate(std::string(key) + "-01"));
}

DateSpan lastPeriods(std::string_view end, PeriodUnit unit, long long n) {
  checkCount(n);
  const IsoDate e = parseIsoDate(end);
  // The period holding the end day is one of the n, hence n - 1 steps back. Weeks and months run
  // to their own last day, which can be later than the end day.
  if (unit == PeriodUnit::Day) return {addDays(end, -(n - 1)), std::string(end)};
  if (unit == PeriodUnit::Week) {
    const long long monday = mondayOf(end);
    return {dayText(monday - 7 * (n - 1)), dayText(monday + 6)};
  }
  return {isoText(monthFirst(e.year, e.month, -(n - 1))), monthSpan({e.year, e.month, 1}).to};
}

std::vector<Period> periodSeries(std::string_view end, PeriodUnit unit, long long n) {
  checkCount(n);
  const IsoDate e = parseIsoDate(end);
  std::vector<Period> out;
  // Counts down so that the oldest period comes first and the one holding the end day last.
  for (long long i = n - 1; i >= 0; --i) {
    if (unit == PeriodUnit::Week) {
      const long long monday = mondayOf(end) - 7 * i;
      out.push_back({dayText(monday), dayText(monday), dayText(monday + 6)});
    } else if (unit == PeriodUnit::Month) {
      const IsoDate first = monthFirst(e.year, e.month, -i);
      const DateSpan span = monthSpan(first);
      out.push_back({yearText(first.year) + "-" + two(first.month), span.from, span.to});
    } else if (unit == PeriodUnit::Quarter) {
      const int q = (e.month - 1) / 3;
      // q counts from 0. With an end in February 2026 and i at 1, January moves back three months
      // to 2025-10-01, the key is 2025-Q4 and the last day is 2025-12-31.
      const IsoDate first = monthFirst(e.year, q * 3 + 1, -3 * i);
      const DateSpan last = monthSpan(monthFirst(first.year, first.month, 2));
      out.push_back({yearText(first.year) + "-Q" + std::to_string((first.month - 1) / 3 + 1),
                     isoText(first), last.to});
    } else {
      const std::string y = yearText(static_cast<int>(e.year - i));
      out.push_back({y, y + "-01-01", y + "-12-31"});
    }
  }
  return out;
}

}  // namespace vorn::data
