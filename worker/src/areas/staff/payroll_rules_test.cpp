// The pay computed from rows already read: overtime as typed, the eleven steps in whole minor
// units with halves kept exact, and the pay lines in their order.
#include <gtest/gtest.h>

#include "areas/staff/payroll_records.hpp"
#include "areas/staff/payroll_rules.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::staff {
namespace {

using test::errorKey;

// The typed cases pin the upper limit: "24" is exactly 1440 minutes and accepted, "24.01" rounds
// to 1441 and is refused, and "99" passes the digit checks and fails only at that limit.
TEST(Overtime, TypedHoursToMinutesAndBack) {
  struct Case {
    const char* typed;
    std::int64_t minutes;  // -1: refused with payroll.ot_invalid
  };
  const Case cases[] = {
      {"1.5", 90}, {".25", 15}, {"", 0},    {"  2 ", 120}, {"0.01", 1},  // 0.6 of a minute rounds up
      {"24", 1440}, {"99", -1}, {"24.01", -1}, {"1.234", -1}, {"1.", -1}, {".", -1}, {"123", -1},
      {"-1", -1},  {"1,5", -1}, {"abc", -1}, {"1.5h", -1},
  };
  for (const Case& c : cases) {
    if (c.minutes < 0) {
      EXPECT_EQ(errorKey([&] { overtimeMinutes(c.typed); }), "payroll.ot_invalid") << c.typed;
    } else {
      EXPECT_EQ(overtimeMinutes(c.typed), c.minutes) << c.typed;
    }
  }
  // Some minutes are no whole hundredth of an hour: 50 is 83.33 and shows "0.83", 1 is 1.67 and
  // shows "0.02", although typing "0.01" also gives 1 minute.
  const std::pair<std::int64_t, const char*> shown[] = {{90, "1.5"}, {15, "0.25"}, {60, "1"}, {50, "0.83"},
                                                        {0, ""},     {-5, ""},      {1440, "24"}, {1, "0.02"}};
  for (const auto& [minutes, text] : shown) EXPECT_EQ(overtimeText(minutes), text) << minutes;
}

// Covers a leap February, a week that starts in the month before, and a step back over the year's
// end. A Sunday closes its week instead of opening the next.
TEST(PayPeriods, MonthsAndMondayToSundayWeeks) {
  EXPECT_EQ(payPeriodOf("monthly", "2024-02-10"), (data::DateSpan{"2024-02-01", "2024-02-29"}));
  EXPECT_EQ(payPeriodOf("weekly", "2023-06-04"), (data::DateSpan{"2023-05-29", "2023-06-04"}));  // a Sunday
  EXPECT_EQ(previousPayPeriod("monthly", {"2024-01-01", "2024-01-31"}), (data::DateSpan{"2023-12-01", "2023-12-31"}));
  EXPECT_EQ(previousPayPeriod("weekly", {"2023-05-29", "2023-06-04"}), (data::DateSpan{"2023-05-22", "2023-05-28"}));
  EXPECT_EQ(weekdayOf("2023-06-04"), 0);
  // Four days before the Sunday that weekdayOf counts from, so this reaches its branch for a
  // negative remainder.
  EXPECT_EQ(weekdayOf("1969-12-31"), 3);
}

// June 2023 with Sundays off: 26 working days.
PayInput june(PayTerms terms, std::vector<DayMark> days = {}) {
  PayInput input;
  input.terms = std::move(terms);
  input.from = "2023-06-01";
  input.to = "2023-06-30";
  input.offWeekdays = {0};
  input.days = std::move(days);
  return input;
}

// The PayTerms defaults are monthly pay, every extra switched off and open employment, so a test
// turns on only what it checks.
PayTerms monthly(data::Money rate) {
  PayTerms terms;
  terms.rate = rate;
  return terms;
}

// One of the two leave days is paid, so the other one, the absence and the half day make 5 halves
// out of 52. Present is 26 less the 4 days marked leave, absent or half.
TEST(PayComputation, MonthlySalaryWithLeaveAbsenceAndAHalfDay) {
  PayTerms terms = monthly(30000);
  terms.paidLeaveDays = 1;
  const PayFigures pay = computePay(june(terms, {{"2023-06-05", "leave", 0},
                                          {"2023-06-06", "leave", 0},
                                          {"2023-06-07", "absent", 0},
                                          {"2023-06-08", "half", 0},
                                          {"2023-06-09", "present", 0},
                                          // Off days: the status is ignored.
                                          {"2023-06-11", "absent", 0}}));
  PayFigures expected;
  expected.monthDays = 26;
  expected.workDays = 26;
  expected.present = 22;
  expected.half = 1;
  expected.leave = 2;
  expected.absent = 1;
  expected.paidLeaveUsed = 1;
  expected.base = 30000;
  expected.deduction = 2885;  // 30,000 x 2.5 / 26 = 2,884.615…
  expected.gross = 27115;
  expected.net = 27115;
  // Compares the whole struct, so the fields left at 0, such as the advances, are checked too.
  EXPECT_EQ(pay, expected);
}

// Nine amounts and two day counts are compared as one string, so a failure shows all of them
// beside the case's name.
TEST(PayComputation, FiguresOfEachStep) {
  struct Case {
    const char* name;
    PayInput input;
    const char* figures;  // base deduction ot bonus commission gross deducted carried net / workDays present
  };
  PayTerms daily;
  daily.payType = "daily";
  daily.rate = 1500;
  PayInput week;
  week.terms = daily;
  week.from = "2023-06-05";  // Monday to Sunday
  week.to = "2023-06-11";
  week.offWeekdays = {0};
  // Sunday is off, so 6 working days less the half and the absent one leave 4 present: 9 halves of
  // 1500.
  week.days = {{"2023-06-06", "half", 0}, {"2023-06-07", "absent", 0}};

  PayTerms late = monthly(30000);
  late.bonusOn = true;
  late.monthlyAllowance = 2600;
  // Salary is 30000 x 13 / 26 = 15000 and the allowance 2600 x 13 / 26 = 1300; the bonus of 100 is
  // added unscaled, for 1400.
  late.employedFrom = "2023-06-16";  // 13 of the 26 working days
  PayInput lateInput = june(late);
  lateInput.bonus = 100;

  // A rate of 0 leaves overtime as the only money: 50 minutes x 200 / 60 = 166.7, so 167.
  PayTerms overtime = monthly(0);
  overtime.otOn = true;
  overtime.otRate = 200;
  PayTerms overtimeOff = overtime;
  overtimeOff.otOn = false;

  PayTerms advanced = monthly(3000);
  PayInput advances = june(advanced);
  advances.advances = 5000;

  PayTerms noExtras = monthly(2600);  // bonus, allowance and commission off
  noExtras.monthlyAllowance = 1000;
  PayInput extrasOff = june(noExtras);
  extrasOff.bonus = 700;
  extrasOff.commission = 900;
  PayTerms withCommission = noExtras;
  withCommission.commissionOn = true;
  PayInput commission = june(withCommission);
  commission.commission = 900;

  PayTerms left = monthly(2600);
  left.employedTo = "2023-06-03";  // three working days, Thursday to Saturday
  // The mark on the 20th lies after the employment and must not reduce the 3 present days: 2600 x
  // 3 / 26 = 300.
  PayInput leftInput = june(left, {{"2023-06-20", "absent", 0}});

  PayInput holidays = june(monthly(2500));
  // A Thursday, so it drops from both monthDays and workDays, and 2500 x 25 / 25 is still the full
  // salary.
  holidays.holidays = {"2023-06-01"};
  PayInput allOff = june(monthly(2500), {{"2023-06-10", "present", 60}});
  // With no working day the salary step is skipped, yet an hour of overtime still pays 100.
  allOff.offWeekdays = {0, 1, 2, 3, 4, 5, 6};
  allOff.terms.otOn = true;
  allOff.terms.otRate = 100;

  // Monday 29 May to Sunday 4 June: Wednesday the 31st a holiday, the holidays outside the
  // week ignored, the 2nd marked twice (the later row wins) and a mark past the week ignored.
  PayInput acrossMonths;
  acrossMonths.terms = daily;
  acrossMonths.from = "2023-05-29";
  acrossMonths.to = "2023-06-04";
  acrossMonths.offWeekdays = {0};
  acrossMonths.holidays = {"2023-05-01", "2023-05-31", "2023-06-10"};
  // If the earlier mark of the 2nd won, present would be 3 instead of 4 and the pay 5250 instead
  // of 6750.
  acrossMonths.days = {{"2023-06-01", "half", 0},
                       {"2023-06-02", "absent", 0},
                       {"2023-06-02", "present", 0},
                       {"2023-06-05", "absent", 0}};
  // The start day is itself a holiday, so only two working days are left; one present and one half
  // give 1500 x 3 / 2 = 2250.
  PayInput acrossMonthsEmployed = acrossMonths;  // the 1st and the 2nd employed
  acrossMonthsEmployed.terms.employedFrom = "2023-05-31";
  acrossMonthsEmployed.terms.employedTo = "2023-06-02";

  const Case cases[] = {
      {"daily, a half and an absent day", week, "6750 0 0 0 0 6750 0 0 6750 / 6 4"},
      {"a week across two months with a holiday", acrossMonths, "6750 0 0 0 0 6750 0 0 6750 / 5 4"},
      {"employed for part of that week", acrossMonthsEmployed, "2250 0 0 0 0 2250 0 0 2250 / 2 1"},
      {"started on the 16th: salary and allowance scaled", lateInput, "15000 0 0 1400 0 16400 0 0 16400 / 13 13"},
      {"90 minutes at 200 an hour", june(overtime, {{"2023-06-05", "present", 90}}), "0 0 300 0 0 300 0 0 300 / 26 26"},
      {"50 minutes, rounded up", june(overtime, {{"2023-06-05", "present", 50}}), "0 0 167 0 0 167 0 0 167 / 26 26"},
      {"overtime on an off day counts", june(overtime, {{"2023-06-04", "absent", 60}}), "0 0 200 0 0 200 0 0 200 / 26 26"},
      {"overtime off", june(overtimeOff, {{"2023-06-05", "present", 90}}), "0 0 0 0 0 0 0 0 0 / 26 26"},
      {"advances above the gross", advances, "3000 0 0 0 0 3000 3000 2000 0 / 26 26"},
      {"bonus and commission switched off", extrasOff, "2600 0 0 0 0 2600 0 0 2600 / 26 26"},
      {"commission on", commission, "2600 0 0 0 900 3500 0 0 3500 / 26 26"},
      {"left on the 3rd: later marks ignored", leftInput, "300 0 0 0 0 300 0 0 300 / 3 3"},
      {"a holiday is no working day", holidays, "2500 0 0 0 0 2500 0 0 2500 / 25 25"},
      {"no working day at all", allOff, "0 0 100 0 0 100 0 0 100 / 0 0"},
  };
  for (const Case& c : cases) {
    const PayFigures p = computePay(c.input);
    const std::string figures = std::to_string(p.base) + " " + std::to_string(p.deduction) + " " +
                                std::to_string(p.ot) + " " + std::to_string(p.bonus) + " " +
                                std::to_string(p.commission) + " " + std::to_string(p.gross) + " " +
                                std::to_string(p.advanceDeducted) + " " + std::to_string(p.advanceCarried) + " " +
                                std::to_string(p.net) + " / " + std::to_string(p.workDays) + " " +
                                std::to_string(p.present);
    EXPECT_EQ(figures, c.figures) << c.name;
  }
}

// Each input is valid but for one value, so the refusal can only come from that value.
TEST(PayComputation, RefusesBadInput) {
  PayInput negative = june(monthly(-1));
  EXPECT_EQ(errorKey([&] { computePay(negative); }), "money.invalid");
  PayInput advance = june(monthly(100));
  advance.advances = -5;
  EXPECT_EQ(errorKey([&] { computePay(advance); }), "money.invalid");
  PayInput backwards = june(monthly(100));
  // A real date, so it passes parsing and fails only the order check.
  backwards.to = "2023-05-31";
  EXPECT_EQ(errorKey([&] { computePay(backwards); }), "date.invalid");
  PayInput badDay = june(monthly(100));
  // June has 30 days; as text this sorts after the start, so only the date parsing can refuse it.
  badDay.to = "2023-06-31";
  EXPECT_EQ(errorKey([&] { computePay(badDay); }), "date.invalid");
}

}  // namespace
}  // namespace vorn::areas::staff
