/*
 * Works out pay by laying a period out as day offsets from its first day, so that working days,
 * employment and attendance are matched by index. computePay checks its input, then counts days,
 * and computes amounts last, since salary, deduction and allowance are scaled by those counts. It
 * asks payPeriodOf whether a period is a full calendar month, and previousPayPeriod goes through
 * the same function. Overtime is parsed to minutes and shown again through hundredths of an hour.
 */
#include "areas/staff/payroll_rules.hpp"

#include <algorithm>
#include <vector>

#include "data/collation.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::staff {

using data::DomainError;
using data::Money;
using nlohmann::json;

namespace {

constexpr std::int64_t kMinutesInADay = 1440;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void requireAmount(Money value) {
  if (value < 0) throw DomainError("money.invalid", "An amount must be a whole number of 0 or more");
  data::assertMoney(value);
}

}  // namespace

std::int64_t overtimeMinutes(std::string_view typed) {
  const std::string text = data::trimText(typed);
  if (text.empty()) return 0;
  const auto refuse = [] { throw DomainError("payroll.ot_invalid", "Enter overtime from 0 to 24 hours."); };
  const std::size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string decimals = point == std::string::npos ? "" : text.substr(point + 1);
  if (whole.size() > 2 || !std::all_of(whole.begin(), whole.end(), isDigit)) refuse();
  if (!std::all_of(decimals.begin(), decimals.end(), isDigit)) refuse();
  // Without a point there must be digits; with one, the whole part may be empty but one or two
  // decimals must follow, so ".25" passes while "." and "1." do not. The length checks also keep
  // std::stoll from overflowing.
  if (point == std::string::npos ? whole.empty() : (decimals.empty() || decimals.size() > 2)) refuse();
  // Hundredths of an hour, then minutes rounded to the nearest (halves up).
  std::int64_t hundredths = whole.empty() ? 0 : std::stoll(whole) * 100;
  // A single decimal is tenths: "1.5" gives 100 + 50 = 150 hundredths, or 90 minutes.
  if (!decimals.empty()) hundredths += std::stoll(decimals) * (decimals.size() == 1 ? 10 : 1);
  const std::int64_t minutes = data::mulDiv(hundredths, 60, 100);
  // Checked after rounding, so "24.01" (1440.6 minutes) becomes 1441 and is refused.
  if (minutes > kMinutesInADay) refuse();
  return minutes;
}

std::string overtimeText(std::int64_t minutes) {
  if (minutes <= 0) return "";
  // 50 minutes become 83 hundredths, "0.83", which overtimeMinutes reads back as 49.8 and rounds
  // to 50.
  const std::int64_t hundredths = data::mulDiv(minutes, 100, 60);
  std::string text = std::to_string(hundredths / 100);
  const std::int64_t cents = hundredths % 100;
  if (cents == 0) return text;
  std::string decimals = {static_cast<char>('0' + cents / 10), static_cast<char>('0' + cents % 10)};
  if (decimals.back() == '0') decimals.pop_back();
  return text + "." + decimals;
}

data::DateSpan payPeriodOf(std::string_view payPeriod, std::string_view day) {
  const data::TimeRange range =
      data::rangeOf(payPeriod == "weekly" ? data::RangeKind::Weekly : data::RangeKind::Monthly, day);
  return {*range.from, *range.to};
}

// The day before a period's start lies in the previous one: 2024-01-01 leads to 2023-12-31 and so
// to December.
data::DateSpan previousPayPeriod(std::string_view payPeriod, const data::DateSpan& period) {
  return payPeriodOf(payPeriod, data::addDays(period.from, -1));
}

int weekdayOf(std::string_view day) {
  // 1970-01-04 was a Sunday.
  const long long n = data::daysBetween("1970-01-04", day) % 7;
  // The remainder is negative before that Sunday: 1969-12-31 gives -4, shifted to 3, a Wednesday.
  return static_cast<int>(n < 0 ? n + 7 : n);
}

PayFigures computePay(const PayInput& input) {
  const PayTerms& terms = input.terms;
  // 1. The input.
  for (Money amount : {terms.rate, terms.otRate, terms.monthlyAllowance, input.bonus, input.commission, input.advances})
    requireAmount(amount);
  if (terms.paidLeaveDays < 0) throw DomainError("money.invalid", "Paid leave days must be 0 or more");
  // Called only to refuse a bad date. This comes first because the comparisons that follow are on
  // text, which matches calendar order only for well-formed ISO dates.
  data::parseIsoDate(input.from);
  data::parseIsoDate(input.to);
  if (input.from > input.to) throw DomainError("date.invalid", "The period ends before it starts");

  PayFigures pay;
  // The period's days by their offset from its first day: no date text is made per day.
  const long long length = data::daysBetween(input.from, input.to) + 1;
  const int firstWeekday = weekdayOf(input.from);
  std::vector<char> working(static_cast<std::size_t>(length), 1);
  for (long long i = 0; i < length; ++i) {
    if (input.offWeekdays.contains(static_cast<int>((firstWeekday + i) % 7))) working[i] = 0;
  }
  for (auto h = input.holidays.lower_bound(input.from); h != input.holidays.end() && *h <= input.to; ++h) {
    working[data::daysBetween(input.from, *h)] = 0;
  }
  // Employed from offset `hired` through `left`, both counted.
  const long long hired = !terms.employedFrom || *terms.employedFrom <= input.from ? 0
                          : *terms.employedFrom > input.to                         ? length
                                                 : data::daysBetween(input.from, *terms.employedFrom);
  // An end before the period gives -1 and a start after it gives length, so in either case no
  // offset passes both tests and no day counts as employed.
  const long long left = !terms.employedTo || *terms.employedTo >= input.to ? length - 1
                         : *terms.employedTo < input.from                   ? -1
                                                : data::daysBetween(input.from, *terms.employedTo);
  // 2. Working days of the period, and those the worker was employed on.
  for (long long i = 0; i < length; ++i) {
    if (!working[i]) continue;
    ++pay.monthDays;
    if (i >= hired && i <= left) ++pay.workDays;
  }
  // 3. Attendance on the days employed: overtime on any day, statuses on working days.
  std::vector<const DayMark*> marks(static_cast<std::size_t>(length), nullptr);
  for (const DayMark& mark : input.days) {
    if (mark.day < input.from || mark.day > input.to) continue;
    const long long i = data::daysBetween(input.from, mark.day);
    // Points into input.days, which outlives marks. A mark outside the employment is dropped here
    // together with its overtime.
    if (i >= hired && i <= left) marks[i] = &mark;
  }
  std::int64_t otMinutes = 0;
  for (long long i = 0; i < length; ++i) {
    const DayMark* mark = marks[i];
    if (!mark) continue;
    otMinutes += mark->otMinutes;
    if (!working[i]) continue;
    if (mark->status == "half") ++pay.half;
    else if (mark->status == "leave") ++pay.leave;
    else if (mark->status == "absent") ++pay.absent;
  }
  // 4. Unmarked working days count as present.
  pay.present = pay.workDays - pay.half - pay.leave - pay.absent;
  // 5, 6. Salary or wage; a half day is one over two, kept as halves of the divisor.
  if (terms.payType == "daily") {
    // Leave is unpaid here, as it is in neither count. Four present days and one half day at 1500
    // give 1500 x 9 / 2 = 6750.
    pay.base = data::mulDiv(terms.rate, 2 * pay.present + pay.half, 2);
  } else {
    pay.paidLeaveUsed = std::min(pay.leave, terms.paidLeaveDays);
    // Guards the divisions when every day is off; base and deduction then stay 0.
    if (pay.monthDays > 0) {
      pay.base = data::mulDiv(terms.rate, pay.workDays, pay.monthDays);
      const std::int64_t halves = 2 * (pay.leave - pay.paidLeaveUsed + pay.absent) + pay.half;
      // Two full days lost and a half day are 5 halves: with 26 working days, 30000 x 5 / 52 =
      // 2884.6, so 2885. One division means one rounding.
      pay.deduction = data::mulDiv(terms.rate, halves, 2 * pay.monthDays);
    }
  }
  // 7. Overtime.
  if (terms.otOn) pay.ot = data::mulDiv(otMinutes, terms.otRate, 60);
  // 8. Bonuses, and the month's allowance when the period is exactly the calendar month.
  if (terms.bonusOn) {
    Money allowance = 0;
    const data::DateSpan month = payPeriodOf("monthly", input.from);
    // A week never matches, so weekly pay gets no allowance. Employed for 13 of 26 working days,
    // an allowance of 2600 becomes 1300.
    if (month.from == input.from && month.to == input.to && pay.monthDays > 0) {
      allowance = data::mulDiv(terms.monthlyAllowance, pay.workDays, pay.monthDays);
    }
    pay.bonus = input.bonus + allowance;
  }
  // 9. Commission.
  if (terms.commissionOn) pay.commission = input.commission;
  // 10, 11. Gross, then the open advances taken from it.
  for (Money part : {pay.base, pay.deduction, pay.ot, pay.bonus}) data::assertMoney(part);
  pay.gross = pay.base - pay.deduction + pay.ot + pay.bonus + pay.commission;
  data::assertMoney(pay.gross);
  // Takes no more than the gross, so advances cannot push the net below 0: 5000 against a gross of
  // 3000 deducts 3000 and carries 2000.
  pay.advanceDeducted = std::min(input.advances, std::max<Money>(pay.gross, 0));
  pay.advanceCarried = input.advances - pay.advanceDeducted;
  pay.net = pay.gross - pay.advanceDeducted;
  return pay;
}

json payJson(const PayFigures& pay) {
  // Filled in place: the Pay tab makes one for every worker.
  json::object_t o;
  o.emplace("monthDays", pay.monthDays);
  o.emplace("workDays", pay.workDays);
  o.emplace("present", pay.present);
  o.emplace("half", pay.half);
  o.emplace("leave", pay.leave);
  o.emplace("absent", pay.absent);
  o.emplace("paidLeaveUsed", pay.paidLeaveUsed);
  o.emplace("base", pay.base);
  o.emplace("deduction", pay.deduction);
  o.emplace("ot", pay.ot);
  o.emplace("bonus", pay.bonus);
  o.emplace("commission", pay.commission);
  o.emplace("gross", pay.gross);
  o.emplace("advanceDeducted", pay.advanceDeducted);
  o.emplace("advanceCarried", pay.advanceCarried);
  o.emplace("net", pay.net);
  return json(std::move(o));
}

}  // namespace vorn::areas::staff
