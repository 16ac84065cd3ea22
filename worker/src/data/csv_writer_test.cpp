#include "data/csv_writer.hpp"

#include <gtest/gtest.h>

namespace vorn::data {
namespace {

// A cell a spreadsheet would run as a formula gets an apostrophe; an amount in any of the
// shop's number formats stays a number, also a negative one (quoted when it holds a comma).
TEST(CsvWriter, FormulaGuard) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"=1+1", "'=1+1"},
      {"+x", "'+x"},
      {"+5", "'+5"},
      {"@x", "'@x"},
      {"-x", "'-x"},
      {"-abc", "'-abc"},
      {"\tx", "'\tx"},
      {"-1+1", "'-1+1"},  // begins with "-" and a digit, yet a formula
      {"-1,2,3", "\"'-1,2,3\""},
      {"-5", "-5"},
      {"-1.5", "-1.5"},
      {"(-) 1,234.00", "\"(-) 1,234.00\""},
      {"-1.234,50", "\"-1.234,50\""},
      {"-1,23,456.78", "\"-1,23,456.78\""},
      {"-12.34.567,89", "\"-12.34.567,89\""},
      {"-1 234 567,89", "\"-1 234 567,89\""},
      {"-1 234", "-1 234"},
      {"-1 23", "'-1 23"},
      {"-1234,5", "\"-1234,5\""},
      {"1,234.50", "\"1,234.50\""},
      {"a=b", "a=b"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(csvCell(c.in), c.out) << c.in;
}

TEST(CsvWriter, QuotesCellsThatNeedIt) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"\rx", "\"'\rx\""},
      {"=SUM(A1,A2)", "\"'=SUM(A1,A2)\""},
      {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(csvCell(c.in), c.out) << c.in;
}

TEST(CsvWriter, RowsEndWithCrLfAndTheMarkIsOptional) {
  const std::vector<CsvRow> rows = {{"Name", "Amount"}, {"Pen, blue", "-5"}, {}};
  EXPECT_EQ(csvText(rows, false), "Name,Amount\r\n\"Pen, blue\",-5\r\n\r\n");
  EXPECT_EQ(csvText(rows, true), "\xEF\xBB\xBFName,Amount\r\n\"Pen, blue\",-5\r\n\r\n");
  EXPECT_EQ(csvText({}, true), "\xEF\xBB\xBF");
}

}  // namespace
}  // namespace vorn::data
