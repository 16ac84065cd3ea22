/*
 * Checks report files at two levels. The first tests call the name and page builders directly with
 * one sample document and compare exact pieces of markup, with and without a brand. The later ones
 * run the operation against a test shop whose clock is fixed, then open the answered workbook with
 * outside tools. Exact text is compared throughout, so a change to a style rule, an attribute's
 * order or the sample document shows up in several tests.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "areas/reports/services.hpp"
#include "data/display_format.hpp"
#include "testing/file_tools.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::reports {
namespace {

using nlohmann::json;

// 14:07:09 on 5 March 2026 on this PC's clock.
std::int64_t fifthOfMarch() {
  // Builds the moment from local clock fields, so the expected names hold in whatever time zone
  // the test runs.
  std::tm local{};
  local.tm_year = 2026 - 1900;
  // Months count from 0 here, so 2 is March.
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 14;
  local.tm_min = 7;
  local.tm_sec = 9;
  // A negative value lets mktime work out for itself whether summer time applies on that date.
  local.tm_isdst = -1;
  // Seconds become milliseconds, and the extra 250 checks that a part of a second does not disturb
  // the name.
  return static_cast<std::int64_t>(std::mktime(&local)) * 1000 + 250;
}

TEST(ReportFile, FileNames) {
  struct Case {
    std::string_view title, extension, name;
  };
  // A run of other characters becomes one dash and dashes at the ends are dropped: "  Stock  Value
  // / 2026 " gives "Stock-Value-2026". Letters outside ASCII are treated the same way, so
  // "Ünïcode" gives "n-code". When nothing of the title is left, the name starts at the date
  // without a dash.
  const Case cases[] = {
      {"Profit & Loss", "xlsx", "Profit-Loss-20260305-140709.xlsx"},
      {"***", "csv", "20260305-140709.csv"},
      {"", "csv", "20260305-140709.csv"},
      {"  Stock  Value / 2026 ", "html", "Stock-Value-2026-20260305-140709.html"},
      {"Ünïcode", "pdf", "n-code-20260305-140709.pdf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reportFileName(c.title, fifthOfMarch(), c.extension), c.name) << c.title;
  // The base is the same name without the dot and extension.
  EXPECT_EQ(reportFileBase("Profit & Loss", fifthOfMarch()), "Profit-Loss-20260305-140709");
}

// One document that meets the awkward cases together: markup characters in the title, a line break
// in a label, quotes in a cell, a negative amount in display form, and two columns labelled "Tax"
// that differ only by their group. The strong list marks the second cell, as positions count from
// 0.
const json kSalesDoc = {
    {"title", "Sales & <Returns>"},
    {"subtitle", "All Time"},
    {"landscape", true},
    {"columns",
     {{{"key", "party"}, {"label", "Client\nName"}, {"align", "left"}},
      {{"key", "out"}, {"label", "Tax"}, {"align", "right"}, {"group", "Sales"}},
      {{"key", "net"}, {"label", "Net"}, {"align", "right"}, {"group", "Sales"}},
      {{"key", "in"}, {"label", "Tax"}, {"align", "center"}, {"group", "Purchase"}}}},
    {"rows",
     {{{"kind", "row"},
       {"cells", {"A \"quoted\" name", "1,234.50", "(-) 20.00", "7"}},
       {"strong", {1}}},
      {{"kind", "total"}, {"cells", {"Total", "1,234.50", "(-) 20.00", "7"}}}}},
    {"footer", {"Tax at 18%"}}};

TEST(ReportFile, PageWithoutABrand) {
  const std::string html = reportHtml(data::reportDocFromJson(kSalesDoc), std::nullopt);
  // The landscape rule stands first in the style because the sample document is landscape; the
  // title is escaped here as well as in the heading.
  EXPECT_TRUE(html.starts_with(
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width, initial-scale=1\"><title>Sales &amp; &lt;Returns&gt;</title>"
      "<style>@page{size:landscape}body{"));
  // Without a brand the head is grey. Neighbouring columns of one group share a heading cell, so
  // "Sales" spans 2 and "Purchase" 1, and the ungrouped first column gets an empty cell. The
  // label's line break becomes a br element, and the strong cell is wrapped in bold.
  for (const std::string_view part :
       {"th{background:#6b768a;color:#ffffff;font-weight:normal;padding:8px;border:1px solid "
        "#c2c5cd}",
        "tr.total td{font-weight:bold;background:#f2f5fa}", "border-bottom:1px solid #c2c5cd}",
        "</style></head><body><h1>Sales &amp; &lt;Returns&gt;</h1><p>All Time</p><table><thead>"
        "<tr><th style=\"text-align:left\"></th><th colspan=\"2\" "
        "style=\"text-align:center\">Sales</th>"
        "<th colspan=\"1\" style=\"text-align:center\">Purchase</th></tr>"
        "<tr><th style=\"text-align:left\">Client<br>Name</th><th "
        "style=\"text-align:right\">Tax</th>"
        "<th style=\"text-align:right\">Net</th><th "
        "style=\"text-align:center\">Tax</th></tr></thead><tbody>"
        "<tr class=\"row\"><td style=\"text-align:left\">A &quot;quoted&quot; name</td>"
        "<td style=\"text-align:right\"><b>1,234.50</b></td><td style=\"text-align:right\">(-) "
        "20.00</td>",
        "<tr class=\"total\"><td style=\"text-align:left\">Total</td>",
        "</tbody></table><p class=\"foot\">Tax at 18%</p></body></html>"}) {
    EXPECT_NE(html.find(part), std::string::npos) << part << "\nin: " << html;
  }
  // The whole block must be missing, not just empty.
  EXPECT_EQ(html.find("class=\"brand\""), std::string::npos);
}

// The head and total colours follow the accent; white ink only where it reads on it.
TEST(ReportFile, PageColoursFollowTheAccent) {
  struct Case {
    std::string_view accent, ink, total;
  };
  // Each total colour is one tenth accent and nine tenths white. For #3989c6 the red part is hex
  // 39, or 57, and 57 x 0.1 + 255 x 0.9 = 235.2, which is EB. The yellow and white accents are too
  // light for white ink and take the dark one. "#fff" shows that the short form is understood too.
  const Case cases[] = {
      {"#3989c6", "#ffffff", "#EBF3F9"},
      {"#000000", "#ffffff", "#E6E6E6"},
      {"#ffeb3b", "#0b1038", "#FFFDEB"},
      {"#fff", "#0b1038", "#FFFFFF"},
  };
  data::ReportDoc doc = data::reportDocFromJson(kSalesDoc);
  // An empty subtitle must leave no paragraph, so the heading is followed directly by the table in
  // the markup expected below, and without landscape there must be no page rule.
  doc.subtitle.clear();
  doc.landscape = false;
  for (const Case& c : cases) {
    const BrandBlock brand{
        "Corner & Co", {"1 Main Street"}, "vpos-desktop:images/logo.png", std::string(c.accent)};
    const std::string html = reportHtml(doc, brand);
    const std::string accent(c.accent);
    // The accent is written as it was given, so "#fff" appears in its short form while the total
    // colour is worked out in full.
    EXPECT_NE(html.find("th{background:" + accent + ";color:" + std::string(c.ink) +
                        ";font-weight:normal;padding:8px;border:1px solid " + accent + "}"),
              std::string::npos)
        << c.accent;
    EXPECT_NE(html.find("tr.total td{font-weight:bold;background:" + std::string(c.total) + "}"),
              std::string::npos)
        << c.accent;
    EXPECT_NE(html.find("border-bottom:2px solid " + accent + "}"), std::string::npos) << c.accent;
    // The name is escaped in the block like any other text, and the logo comes before the lines.
    EXPECT_NE(
        html.find(
            "<body><div class=\"brand\"><img src=\"vpos-desktop:images/logo.png\" alt=\"\"><div>"
            "<div class=\"brand-name\">Corner &amp; Co</div><div class=\"brand-line\">1 Main "
            "Street</div>"
            "</div></div><h1>Sales &amp; &lt;Returns&gt;</h1><table>"),
        std::string::npos)
        << c.accent;
    EXPECT_EQ(html.find("@page"), std::string::npos);
  }
}

TEST(ReportFile, OlderSpreadsheetPages) {
  const BrandBlock brand{"Corner Shop", {}, "vpos-desktop:images/logo.png", "#DC2626"};
  // With these last two arguments the page declares the Excel namespace and leaves the logo out,
  // although the brand has one; the brand's name stays.
  const std::string page = reportHtml(data::reportDocFromJson(kSalesDoc), brand, false, true);
  EXPECT_TRUE(page.starts_with(
      "<!DOCTYPE html>\n<html xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><head>"));
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_NE(page.find("<div class=\"brand-name\">Corner Shop</div>"), std::string::npos);

  // The plain table takes its cells as ready text. Its total is passed apart from the rows and
  // comes out as a last row with each cell in bold.
  const std::string table =
      tableSpreadsheetHtml("Clients", {"Name", "Balance"}, {{"A & B", "1,000.00"}},
                           std::vector<std::string>{"Total", "1,000.00"}, brand);
  EXPECT_TRUE(table.starts_with(
      "<!DOCTYPE html>\n<html xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><head>"));
  EXPECT_NE(table.find("th{background:#DC2626;color:#ffffff;"), std::string::npos);
  EXPECT_NE(table.find("<table><thead><tr><th>Name</th><th>Balance</th></tr></thead><tbody>"
                       "<tr><td>A &amp; B</td><td>1,000.00</td></tr>"
                       "<tr><td><b>Total</b></td><td><b>1,000.00</b></td></tr></tbody></table>"),
            std::string::npos);
  // No rows, no total and no brand: the body is still written, but empty, and the head falls back
  // to the grey of an unbranded page.
  const std::string plain =
      tableSpreadsheetHtml("Clients", {"Name"}, {}, std::nullopt, std::nullopt);
  EXPECT_NE(plain.find("th{background:#6b768a;color:#ffffff;"), std::string::npos);
  EXPECT_NE(plain.find("</tr></thead><tbody></tbody>"), std::string::npos);
}

// Gives each test its own shop with known brand details and a fixed time, so file names and brand
// lines can be compared exactly.
class ReportFileOperation : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.clock.ms = fifthOfMarch();
    // The email is left blank on purpose: it must add no line, so the brand has four lines, made
    // of the name, address, phone and website. The frozen pane checked below depends on that
    // count.
    shop.db().run(
        "UPDATE organization SET name = 'Corner Shop', address = '1 Main Street', phone = "
        "'0771234567', "
        "email = '', website = 'corner.example', accent = 'red' WHERE id = ?1",
        shop.orgId());
  }
  ::vorn::test::TestShop shop;
};

// The operation as the page calls it: each format with its file name; the workbook and the
// CSV are the shared writers' files, sound by unzip and xmllint.
TEST_F(ReportFileOperation, AnswersEachFormat) {
  const json html = shop.query("reportFile", {{"doc", kSalesDoc}, {"format", "html"}});
  EXPECT_EQ(html["fileName"], "Sales-Returns-20260305-140709.html");
  EXPECT_NE(html["html"].get<std::string>().find("<div class=\"brand-name\">Corner Shop</div>"),
            std::string::npos);
  // The shop's accent is the word "red", so this shows that the stored setting reaches the page as
  // a colour.
  EXPECT_NE(html["html"].get<std::string>().find("th{background:#DC2626;"), std::string::npos);

  // "text" is not a format the operation looks for, so this also shows that an unknown one is
  // answered as CSV.
  const json csv = shop.query("reportFile", {{"doc", kSalesDoc}, {"format", "text"}});
  EXPECT_EQ(csv["fileName"], "Sales-Returns-20260305-140709.csv");
  ASSERT_TRUE(csv["bytes"].is_binary());
  const auto& csvBytes = csv["bytes"].get_binary();
  // The file opens with the UTF-8 byte order mark, which spreadsheet programs use to recognise the
  // encoding. The group name is repeated over each of its columns, since CSV cannot span cells.
  // Cells with a comma, quote or line break are quoted, with inner quotes doubled. No brand lines
  // appear.
  EXPECT_EQ(std::string(csvBytes.begin(), csvBytes.end()),
            "\xEF\xBB\xBFSales & <Returns>\r\nAll "
            "Time\r\n,Sales,Sales,Purchase\r\n\"Client\nName\",Tax,Net,Tax\r\n"
            "\"A \"\"quoted\"\" name\",\"1,234.50\",(-) 20.00,7\r\nTotal,\"1,234.50\",(-) "
            "20.00,7\r\nTax at 18%\r\n");

  const json xlsx = shop.query("reportFile", {{"doc", kSalesDoc}, {"format", "xlsx"}});
  EXPECT_EQ(xlsx["fileName"], "Sales-Returns-20260305-140709.xlsx");
  ASSERT_TRUE(xlsx["bytes"].is_binary());
  ::vorn::test::TestFolder folder;
  const auto path = folder.file("report.xlsx");
  ::vorn::test::writeBytes(path, xlsx["bytes"].get_binary());
  // Needs unzip, and xmllint further down, on the machine that runs the test.
  const ::vorn::test::ToolRun check =
      ::vorn::test::runTool("unzip -t " + ::vorn::test::quotedPath(path));
  EXPECT_EQ(check.status, 0) << check.output;
  for (const char* part : {"xl/workbook.xml", "xl/worksheets/sheet1.xml", "xl/styles.xml"}) {
    // The status of a pipeline is that of its last command, here xmllint. A part missing from the
    // archive still fails, because xmllint gets empty input, which is not a document.
    EXPECT_EQ(::vorn::test::runTool("unzip -p " + ::vorn::test::quotedPath(path) + " " + part +
                                    " | xmllint --noout -")
                  .status,
              0)
        << part;
  }
  const std::string sheet = ::vorn::test::archivePart(path, "xl/worksheets/sheet1.xml");
  // Four brand lines, title, subtitle, group row, labels: the pane under row 8.
  EXPECT_NE(sheet.find("<pane ySplit=\"8\" topLeftCell=\"A9\""), std::string::npos);
  // The first brand line is the shop's name, in the first cell of the sheet.
  EXPECT_NE(
      sheet.find(
          "<c r=\"A1\" s=\"3\" t=\"inlineStr\"><is><t xml:space=\"preserve\">Corner Shop</t>"),
      std::string::npos);
  // Display texts must arrive as real numbers: "1,234.50" as 1234.5 and "(-) 20.00" as -20. Row 9
  // is the first one under the eight heading rows. B9 is strong in the document and yet has the
  // same style number as its neighbours.
  EXPECT_NE(sheet.find("<c r=\"B9\" s=\"6\"><v>1234.5</v></c><c r=\"C9\" s=\"6\"><v>-20</v></c><c "
                       "r=\"D9\" s=\"6\"><v>7</v></c>"),
            std::string::npos);
  // The total row follows in row 10 with a style number of its own.
  EXPECT_NE(sheet.find("<c r=\"B10\" s=\"7\"><v>1234.5</v></c>"), std::string::npos);
  // The title also names the sheet, escaped for XML.
  EXPECT_NE(::vorn::test::archivePart(path, "xl/workbook.xml")
                .find("<sheet name=\"Sales &amp; &lt;Returns&gt;\""),
            std::string::npos);
}

TEST_F(ReportFileOperation, BundleAndAShopWithoutAName) {
  // Calls the function directly with the shop as its context, since the bundle takes a shared
  // document and not the page's arguments.
  const json bundle = reportBundle(shop, data::reportDocFromJson(kSalesDoc));
  EXPECT_EQ(bundle["fileBase"], "Sales-Returns-20260305-140709");
  EXPECT_TRUE(bundle["xlsx"].is_binary());
  // The bundle's CSV is compared as text, not as bytes as in the operation's answer.
  EXPECT_EQ(bundle["csv"], data::reportCsv(data::reportDocFromJson(kSalesDoc)));
  EXPECT_NE(bundle["html"].get<std::string>().find("Corner Shop"), std::string::npos);

  // Only the name is cleared. Address, phone and website are still stored, so this proves that
  // they are not printed without a name.
  shop.db().run("UPDATE organization SET name = '' WHERE id = ?1", shop.orgId());
  const json html = shop.query("reportFile", {{"doc", kSalesDoc}, {"format", "html"}});
  EXPECT_EQ(html["html"].get<std::string>().find("class=\"brand\""), std::string::npos);
  const json xlsx = shop.query("reportFile", {{"doc", kSalesDoc}, {"format", "xlsx"}});
  ::vorn::test::TestFolder folder;
  const auto path = folder.file("report.xlsx");
  ::vorn::test::writeBytes(path, xlsx["bytes"].get_binary());
  // The four brand lines are gone, which leaves title, subtitle, group row and labels: the pane
  // moves from row 8 up to row 4.
  EXPECT_NE(::vorn::test::archivePart(path, "xl/worksheets/sheet1.xml")
                .find("<pane ySplit=\"4\" topLeftCell=\"A5\""),
            std::string::npos);
}

}  // namespace
}  // namespace vorn::areas::reports
