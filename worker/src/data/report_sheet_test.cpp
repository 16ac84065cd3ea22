#include "data/report_sheet.hpp"

#include <gtest/gtest.h>

#include "testing/file_tools.hpp"
#include "testing/test_shop.hpp"

namespace vorn::data {
namespace {

using nlohmann::json;

TEST(ReportSheet, CellsReadAsNumbers) {
  struct Case {
    std::string_view cell;
    std::optional<double> number;
  };
  const Case cases[] = {
      {"1,234.50", 1234.5},
      {"(-) 20.00", -20},
      {"(-)1,234,567.89", -1234567.89},
      {"7", 7},
      {"1001", 1001},
      {"0.00", 0},
      {"-5", -5},
      {" 12.5 ", 12.5},
      {"999999999", 999999999},
      {"0", std::nullopt},
      {"1234567890", std::nullopt},
      {"12-13", std::nullopt},
      {"0123", std::nullopt},
      {"INV-1001", std::nullopt},
      {"---", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"Rs 1,234.50", std::nullopt},
      {"1,23,456.78", std::nullopt},
      {"12,34", std::nullopt},
      {"1,234.", std::nullopt},
      {"1.234,50", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(reportCellNumber(c.cell), c.number) << c.cell;
}

TEST(ReportSheet, AmountText) {
  const std::pair<Money, std::string_view> cases[] = {
      {-5, "-0.05"}, {0, "0.00"}, {123456789, "1234567.89"}, {-100, "-1.00"}, {7, "0.07"}};
  for (const auto& [minor, text] : cases) EXPECT_EQ(amountText(minor), text) << minor;
}

const json kTaxDoc = {
    {"title", "Tax Summary"},
    {"subtitle", "Showing For 01-03-2026 To 31-03-2026"},
    {"columns",
     {{{"key", "month"}, {"label", "Month"}, {"align", "left"}},
      {{"key", "out"}, {"label", "Tax"}, {"align", "right"}, {"group", "Sales"}},
      {{"key", "in"}, {"label", "Tax"}, {"align", "right"}, {"group", "Purchase"}}}},
    {"rows",
     {{{"kind", "group"}, {"cells", {"Mar 2026", "1,234.50", "(-) 20.00"}}, {"ref", "d1"}},
      {{"kind", "child"}, {"cells", {"=HYPERLINK(\"x\")", "0", "7"}}},
      {{"kind", "total"}, {"cells", {"Total, all", "1,234.50", "-20.00"}}}}},
    {"footer", {"Figures in Rs"}}};

// The CSV form is the text grid through the writer: the title and subtitle alone, the
// group row, the labels, the rows, the footer; guarded, quoted, CR LF, byte-order mark.
TEST(ReportSheet, CsvOfAReport) {
  EXPECT_EQ(reportCsv(reportDocFromJson(kTaxDoc)),
            "\xEF\xBB\xBFTax Summary\r\n"
            "Showing For 01-03-2026 To 31-03-2026\r\n"
            ",Sales,Purchase\r\n"
            "Month,Tax,Tax\r\n"
            "Mar 2026,\"1,234.50\",(-) 20.00\r\n"
            "\"'=HYPERLINK(\"\"x\"\")\",0,7\r\n"
            "\"Total, all\",\"1,234.50\",-20.00\r\n"
            "Figures in Rs\r\n");
  // Without groups there is no group row.
  json plain = kTaxDoc;
  plain["columns"][1].erase("group");
  plain["columns"][2].erase("group");
  EXPECT_EQ(reportTextGrid(reportDocFromJson(plain))[2], (CsvRow{"Month", "Tax", "Tax"}));
}

TEST(ReportSheet, SheetLayout) {
  const Sheet sheet = reportSheet(reportDocFromJson(kTaxDoc), {"My Shop", "1 Main Street"});
  EXPECT_EQ(sheet.name, "Tax Summary");
  // Two heading lines, title, subtitle, group row and labels stay in view.
  EXPECT_EQ(sheet.frozenRows, 6u);
  ASSERT_EQ(sheet.rows.size(), 10u);
  EXPECT_TRUE(sheet.rows[0].bold);
  EXPECT_FALSE(sheet.rows[1].bold);
  EXPECT_TRUE(sheet.rows[2].bold);
  EXPECT_FALSE(sheet.rows[3].bold);
  EXPECT_EQ(sheet.rows[4].align, std::vector<CellAlign>(3, CellAlign::center));
  EXPECT_EQ(sheet.rows[5].align,
            (std::vector<CellAlign>{CellAlign::left, CellAlign::right, CellAlign::right}));
  EXPECT_TRUE(sheet.rows[4].bold && sheet.rows[5].bold);
  EXPECT_EQ(sheet.rows[6].cells, (std::vector<SheetCell>{std::string("Mar 2026"), 1234.5, -20.0}));
  EXPECT_TRUE(sheet.rows[6].bold);
  EXPECT_EQ(sheet.rows[7].cells,
            (std::vector<SheetCell>{std::string("=HYPERLINK(\"x\")"), std::string("0"), 7.0}));
  EXPECT_FALSE(sheet.rows[7].bold);
  EXPECT_TRUE(sheet.rows[8].bold);
  EXPECT_EQ(sheet.rows[9].cells, (std::vector<SheetCell>{std::string("Figures in Rs")}));
  // Measured from the texts as shown: the subtitle (36 characters) in the first column, the
  // negative amount as "(-) 20.00" (9) in the last.
  EXPECT_EQ(sheet.widths, (std::vector<double>{38, 10, 11}));
}

// The workbook and CSV file are written straight from the document; they must be the
// sheet and the text grid through the writers, byte for byte, whatever the document holds.
TEST(ReportSheet, FilesAreTheSheetAndGridThroughTheWriters) {
  json plain = kTaxDoc;
  plain["columns"][1].erase("group");
  plain["columns"][2].erase("group");
  json ragged = kTaxDoc;
  ragged["rows"].push_back(
      {{"kind", "summary"}, {"cells", {"a\nlonger line", "", "1e5", "x<&>\"", "4th"}}});
  ragged["footer"] = {"Two\nlines", ""};
  const json empty = {{"title", "Stock"}, {"columns", json::array()}};
  for (const json& given : {kTaxDoc, plain, ragged, empty}) {
    const ReportDoc doc = reportDocFromJson(given);
    for (const std::vector<std::string>& lines :
         {std::vector<std::string>{}, std::vector<std::string>{"My Shop", "1 Main Street"}}) {
      EXPECT_EQ(reportWorkbook(doc, lines), xlsxBytes({reportSheet(doc, lines)})) << given.dump();
    }
    EXPECT_EQ(reportCsv(doc), csvText(reportTextGrid(doc), true)) << given.dump();
  }
}

// With no rows the workbook is still sound: title, subtitle, the labels and the pane.
TEST(ReportSheet, EmptyDocumentStillGivesAWorkbook) {
  const ReportDoc doc =
      reportDocFromJson({{"title", "Stock"}, {"columns", {{{"key", "a"}, {"label", "Item"}}}}});
  ::vorn::test::TestFolder folder;
  const auto path = folder.file("Stock.xlsx");
  ::vorn::test::writeBytes(path, reportWorkbook(doc, {}));
  EXPECT_EQ(::vorn::test::runTool("unzip -t " + ::vorn::test::quotedPath(path)).status, 0);
  const std::string sheet = ::vorn::test::archivePart(path, "xl/worksheets/sheet1.xml");
  EXPECT_EQ(::vorn::test::runTool("unzip -p " + ::vorn::test::quotedPath(path) +
                                  " xl/worksheets/sheet1.xml | xmllint --noout -")
                .status,
            0);
  EXPECT_NE(sheet.find("<pane ySplit=\"3\" topLeftCell=\"A4\""), std::string::npos);
  EXPECT_NE(sheet.find("<row r=\"1\"><c r=\"A1\" s=\"3\" t=\"inlineStr\"><is><t "
                       "xml:space=\"preserve\">Stock</t>"),
            std::string::npos);
  EXPECT_NE(sheet.find("<row r=\"2\"></row><row r=\"3\"><c r=\"A3\" s=\"3\" t=\"inlineStr\"><is><t "
                       "xml:space=\"preserve\">Item</t>"),
            std::string::npos);
}

}  // namespace
}  // namespace vorn::data
