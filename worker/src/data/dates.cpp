/*
 * Turns date text into checked year, month and day numbers, and a clock's instant into the local
 * date as text. Parsing checks the shape first and the calendar second, because the number
 * conversion and the month table rely on what was checked before them.
 */
#include "data/dates.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "data/domain_error.hpp"
#include "data/values_text.hpp"

namespace vorn::data {
namespace {

class SystemClock final : public Clock {
 public:
  std::int64_t nowMs() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
};

// 2000 is a leap year, 1900 is not.
bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, as it indexes the table.
int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Expects digits only; four at most reach it here, so the int can't overflow.
int number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

const Clock& systemClock() {
  static const SystemClock clock;
  return clock;
}

IsoDate parseIsoDate(std::string_view text) {
  // The length is tested first, so the fixed positions exist when read.
  bool wellFormed = text.size() == 10 && text[4] == '-' && text[7] == '-';
  for (std::size_t i = 0; wellFormed && i < text.size(); ++i) {
    wellFormed = i == 4 || i == 7 || isDigit(text[i]);
  }
  if (!wellFormed) throw DomainError("date.invalid", "Invalid date: " + quoted(text));

  const IsoDate date{number(text.substr(0, 4)), number(text.substr(5, 2)),
                     number(text.substr(8, 2))};
  // The month is tested before daysInMonth uses it. 2023-02-29 fails here: 29 > 28.
  if (date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > daysInMonth(date.year, date.month)) {
    throw DomainError("date.invalid", "Invalid date: " + std::string(text));
  }
  return date;
}

std::string todayIso(const Clock& clock) {
  const std::int64_t ms = clock.nowMs();
  // Whole seconds, rounded down also before 1970.
  const auto seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  return text;
}

}  // namespace vorn::data
