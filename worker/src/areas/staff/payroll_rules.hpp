// The payroll's pure rules: overtime as typed and shown, a worker's pay period, and the pay
// itself computed from rows already read (PayInput), so that the Pay tab, the preview, paying
// and the payslip all compute the same figures from the same input. Exact integers only: every
// division is data::mulDiv, and a half is kept as a numerator over twice the denominator.
// Pure functions, safe on any thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/money.hpp"
#include "data/time_range.hpp"

namespace vorn::areas::staff {

// Overtime hours as typed ("1.5", ".25", "" for none) to whole minutes, rounded to the
// nearest minute (halves up); "payroll.ot_invalid" for any other text or more than a day.
std::int64_t overtimeMinutes(std::string_view text);
// Minutes as hours with at most two decimals and no trailing zeros; "" for 0 or less.
std::string overtimeText(std::int64_t minutes);

// The pay period ("monthly": the calendar month, "weekly": Monday to Sunday) holding a day,
// and the period just before one.
data::DateSpan payPeriodOf(std::string_view payPeriod, std::string_view day);
data::DateSpan previousPayPeriod(std::string_view payPeriod, const data::DateSpan& period);

// 0 for Sunday to 6 for Saturday.
int weekdayOf(std::string_view day);

// What a worker is paid by, as stored.
struct PayTerms {
  std::string payType = "monthly";  // "monthly" or "daily"
  data::Money rate = 0;
  std::int64_t paidLeaveDays = 0;
  data::Money otRate = 0;
  bool otOn = false;
  bool bonusOn = false;
  bool commissionOn = false;
  data::Money monthlyAllowance = 0;
  // The days employed, both ends counted; none is open.
  std::optional<std::string> employedFrom;
  std::optional<std::string> employedTo;
};

struct DayMark {
  std::string day;
  std::string status;  // "present", "absent", "half" or "leave"
  std::int64_t otMinutes = 0;
};

struct PayInput {
  PayTerms terms;
  std::string from;
  std::string to;
  std::set<int> offWeekdays;
  std::set<std::string> holidays;
  std::vector<DayMark> days;  // the attendance rows of the period; a later row of a day wins
  data::Money bonus = 0;       // bonuses and allowances given in the period
  data::Money commission = 0;  // commission owed up to the period's end
  data::Money advances = 0;    // open advances
};

struct PayFigures {
  std::int64_t monthDays = 0;
  std::int64_t workDays = 0;
  std::int64_t present = 0;
  std::int64_t half = 0;
  std::int64_t leave = 0;
  std::int64_t absent = 0;
  std::int64_t paidLeaveUsed = 0;
  data::Money base = 0;
  data::Money deduction = 0;
  data::Money ot = 0;
  data::Money bonus = 0;
  data::Money commission = 0;
  data::Money gross = 0;
  data::Money advanceDeducted = 0;
  data::Money advanceCarried = 0;
  data::Money net = 0;
  bool operator==(const PayFigures&) const = default;
};

// The pay of one period. Refuses an amount that is not a whole number of at least 0
// ("money.invalid"), negative paid leave days, a bad date or a period that ends before it
// starts ("date.invalid").
PayFigures computePay(const PayInput& input);

// The pay as operations answer it (the "Pay" shape).
nlohmann::json payJson(const PayFigures& pay);

}  // namespace vorn::areas::staff
