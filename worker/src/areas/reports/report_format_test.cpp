/*
 * These tests pin the exact text the report formatter writes: signs, grouping, decimal marks, the
 * reach of the year in labels, and labels from the catalogue. The display format is state shared
 * between calls, so each test sets it through FormatScope before it calls a formatter. The
 * expected strings follow from the three format names in force, so a changed name changes what a
 * case must expect.
 */
#include <gtest/gtest.h>

#include "areas/reports/services.hpp"
#include "data/display_format.hpp"

namespace vorn::areas::reports {
namespace {

// The destructor applies three empty names rather than the format that was in force before, so
// nested scopes do not restore the outer one.
struct FormatScope {
  FormatScope(std::string_view currency, std::string_view number, std::string_view date) {
    data::applyDisplayFormat(currency, number, date);
  }
  ~FormatScope() { data::applyDisplayFormat("", "", ""); }
};

TEST(ReportFormat, MoneyInEachNumberFormat) {
  struct Case {
    std::string_view currency, number;
    data::Money minor;
    std::string_view plain, withCurrency;
  };
  // Amounts are in hundredths: 123456 is 1,234.56, and -5 still gets its leading zero, 0.05.
  const Case cases[] = {
      {"symbol", "comma3", 123456, "1,234.56", "Rs 1,234.56"},
      {"symbol", "comma3", -123456, "(-) 1,234.56", "(-) Rs 1,234.56"},
      {"symbol", "comma3", -5, "(-) 0.05", "(-) Rs 0.05"},
      {"symbol", "comma3", 0, "0.00", "Rs 0.00"},
      {"text", "comma3", 100000000, "1,000,000.00", "LKR 1,000,000.00"},
      {"symbol", "comma2", -12345678, "(-) 1,23,456.78", "(-) Rs 1,23,456.78"},
      {"symbol", "dot3", 123456789, "1.234.567,89", "Rs 1.234.567,89"},
      {"text", "dot2", -1000000000, "(-) 1.00.00.000,00", "(-) LKR 1.00.00.000,00"},
      {"symbol", "space3", 100000, "1 000,00", "Rs 1 000,00"},
  };
  for (const Case& c : cases) {
    // Made inside the loop, so each case's format ends before the next case sets its own.
    FormatScope scope(c.currency, c.number, "DD-MM-YYYY");
    EXPECT_EQ(reportMoney(c.minor), c.plain) << c.number << " " << c.minor;
    EXPECT_EQ(reportMoney(c.minor, true), c.withCurrency) << c.number << " " << c.minor;
  }
}

TEST(ReportFormat, QuantitiesAndPercents) {
  FormatScope scope("symbol", "dot3", "DD-MM-YYYY");
  // The quantity keeps a decimal point under "dot3", while the percents below take the comma.
  EXPECT_EQ(reportQty(1500, "kg"), "1.50 kg");
  EXPECT_EQ(reportQty(1234), "1.234");
  EXPECT_EQ(reportQty(-2000, "pcs"), "-2.00 pcs");
  EXPECT_EQ(reportPercent(1250), "12,50%");
  // The whole part of 5 basis points is 0, which can't carry a sign, so the minus is written
  // separately.
  EXPECT_EQ(reportPercent(-5), "-0,05%");
  EXPECT_EQ(reportPercent(0), "0,00%");
  data::applyDisplayFormat("symbol", "comma3", "DD-MM-YYYY");
  EXPECT_EQ(reportPercent(10000), "100.00%");
}

TEST(ReportFormat, DatesAndPeriodLabels) {
  FormatScope scope("symbol", "comma3", "MM-DD-YYYY");
  EXPECT_EQ(reportDate("2026-03-05"), "03-05-2026");
  EXPECT_EQ(monthLabel(2026, 3), "Mar 2026");
  EXPECT_EQ(monthLabel(2025, 12), "Dec 2025");
  EXPECT_EQ(weekLabel("2026-03-02", "2026-03-08"), "02 Mar - 08 Mar 2026");
  EXPECT_EQ(weekLabel("2026-01-26", "2026-02-01"), "26 Jan - 01 Feb 2026");
  // A week across New Year names both years; within one year only the end does.
  EXPECT_EQ(weekLabel("2025-12-29", "2026-01-04"), "29 Dec 2025 - 04 Jan 2026");
  EXPECT_EQ(rangeSubtitle("", ""), "All Time");
  EXPECT_EQ(rangeSubtitle("2026-03-01", "2026-03-31"), "Showing For 03-01-2026 To 03-31-2026");
  EXPECT_EQ(rangeSubtitle("", "2026-03-31"), "Showing For - To 03-31-2026");
  EXPECT_EQ(rangeSubtitle("2026-03-01", ""), "Showing For 03-01-2026 To -");
}

TEST(ReportFormat, LabelsFromTheCatalogue) {
  {
    FormatScope scope("symbol", "comma3", "DD-MM-YYYY");
    EXPECT_EQ(reportLabel("amount"), "Amount (Rs)");
    EXPECT_EQ(reportLabel("total"), "Total");
    EXPECT_EQ(reportLabel("noSuchLabel"), "noSuchLabel");
  }
  FormatScope scope("text", "comma3", "DD-MM-YYYY");
  EXPECT_EQ(reportLabel("amount"), "Amount (LKR)");
}

}  // namespace
}  // namespace vorn::areas::reports
