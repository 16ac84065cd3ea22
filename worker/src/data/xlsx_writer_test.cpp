/*
 * Checks the workbook writer from both ends: first the helpers for names, column letters and
 * escaping as plain functions, then finished workbooks as an outside reader would see them. Each
 * workbook is written to a temporary file and its parts are pulled out of the archive again, so
 * the assertions see the bytes that were stored. The command-line tools unzip and xmllint judge
 * archive and XML independently, and exact string matches pin cell references, style numbers,
 * panes and widths. Changing the markup therefore fails these tests even where a spreadsheet would
 * still read it.
 */
#include "data/xlsx_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "testing/file_tools.hpp"
#include "testing/test_shop.hpp"

namespace vorn::data {
namespace {

using namespace std::string_view_literals;

TEST(XlsxWriter, SheetNames) {
  struct Case {
    std::vector<std::string> in;
    std::vector<std::string> out;
  };
  const std::string forty = "Monthly sales of every branch and product";  // 41 characters
  // The cut to 31 characters ends the long name at "branch a"; its repeat keeps 28, "Monthly sales
  // of every branc", and gains " 2", 30 in all. The accented name is 35 characters but more bytes,
  // and exactly 31 characters survive, so the cut must count characters.
  const Case cases[] = {
      {{"Sales", "sales"}, {"Sales", "sales 2"}},
      {{"Sales", "SALES", "sales"}, {"Sales", "SALES 2", "sales 3"}},
      {{forty}, {"Monthly sales of every branch a"}},
      {{forty, forty}, {"Monthly sales of every branch a", "Monthly sales of every branc 2"}},
      {{"[Q1]"}, {"Q1"}},
      {{"a:b/c\\d?e*f"}, {"a b c d e f"}},
      {{"  two\t\tblanks  "}, {"two blanks"}},
      {{"'Quoted'"}, {"Quoted"}},
      {{"***"}, {"Sheet1"}},
      {{""}, {"Sheet1"}},
      {{"", "Sheet1"}, {"Sheet1", "Sheet1 2"}},
      {{"Ünïcödé ÄÖÜ ÄÖÜ ÄÖÜ ÄÖÜ ÄÖÜ ÄÖÜ ÄÖÜ"}, {"Ünïcödé ÄÖÜ ÄÖÜ ÄÖÜ ÄÖÜ ÄÖÜ ÄÖÜ"}},
  };
  // The first input name is printed on failure, since the cases share one assertion.
  for (const Case& c : cases) EXPECT_EQ(sheetNames(c.in), c.out) << c.in[0];
}

TEST(XlsxWriter, ColumnLettersAndTextCleaning) {
  EXPECT_EQ(columnLetters(0), "A");
  EXPECT_EQ(columnLetters(25), "Z");
  EXPECT_EQ(columnLetters(26), "AA");
  // One letter covers 26 columns and two letters 676, so indexes 0 to 701 are used up at ZZ and
  // 702 is the first with three.
  EXPECT_EQ(columnLetters(701), "ZZ");
  EXPECT_EQ(columnLetters(702), "AAA");

  std::string out;
  // The sv suffix keeps the length of the literal, so the text goes on past the embedded NUL
  // instead of ending after "a". The two three-byte sequences are U+FFFE and U+FFFF in UTF-8.
  appendXmlText(out, "a\0b\x01\x08\x0b\x0c\x1f\tc\nd\re & <f> \"g\" \xEF\xBF\xBE\xEF\xBF\xBFh é"sv);
  EXPECT_EQ(out, "ab\tc\nd\re &amp; &lt;f&gt; &quot;g&quot; h é");
}

// A workbook on disk for the life of the object. The folder is declared before the path because
// members are initialised in that order and the path is made from it.
struct WrittenBook {
  ::vorn::test::TestFolder folder;
  std::filesystem::path path;
  explicit WrittenBook(const std::vector<Sheet>& sheets) : path(folder.file("book.xlsx")) {
    ::vorn::test::writeBytes(path, xlsxBytes(sheets));
  }
  std::string part(const std::string& name) const { return ::vorn::test::archivePart(path, name); }
};

// Every part well formed by xmllint, the archive sound by unzip, the parts in their order.
void expectSoundWorkbook(const WrittenBook& book, std::size_t sheets) {
  const ::vorn::test::ToolRun check =
      ::vorn::test::runTool("unzip -t " + ::vorn::test::quotedPath(book.path));
  EXPECT_EQ(check.status, 0) << check.output;
  std::string names =
      "[Content_Types].xml\n_rels/.rels\nxl/workbook.xml\nxl/_rels/workbook.xml.rels\nxl/"
      "styles.xml\n";
  for (std::size_t i = 1; i <= sheets; ++i)
    names += "xl/worksheets/sheet" + std::to_string(i) + ".xml\n";
  // An exact comparison, so an extra, missing or reordered part fails here.
  EXPECT_EQ(::vorn::test::archiveNames(book.path), names);
  const ::vorn::test::TestFolder out;
  const ::vorn::test::ToolRun unzip =
      ::vorn::test::runTool("unzip -q " + ::vorn::test::quotedPath(book.path) + " -d " +
                            ::vorn::test::quotedPath(out.path()));
  // ASSERT leaves only this helper; the calling test carries on with its own checks.
  ASSERT_EQ(unzip.status, 0) << unzip.output;
  std::size_t parts = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(out.path())) {
    if (!entry.is_regular_file()) continue;
    ++parts;
    const ::vorn::test::ToolRun lint =
        ::vorn::test::runTool("xmllint --noout " + ::vorn::test::quotedPath(entry.path()));
    EXPECT_EQ(lint.status, 0) << entry.path() << lint.output;
  }
  // Five fixed parts plus one per sheet. Without this count the loop would also pass if it had
  // found no files to lint.
  EXPECT_EQ(parts, 5 + sheets);
}

TEST(XlsxWriter, WorkbookIsSoundAndHoldsItsCells) {
  Sheet first;
  first.name = "Sales <&> \"Q1\"";
  first.frozenRows = 2;
  // The rows reach text and number cells, bold and plain, each alignment, a control character to
  // strip, an empty text, a missing align list and a value that is not finite.
  first.rows = {
      {{std::string("Title")}, true, {}},
      {{std::string("Item"), std::string("Amount")}, true, {CellAlign::left, CellAlign::right}},
      {{std::string("Pen\x01"), 1234.5}, false, {CellAlign::left, CellAlign::right}},
      {{std::string(""), -20.0, std::string("x")},
       true,
       {CellAlign::center, CellAlign::left, CellAlign::center}},
      {{std::numeric_limits<double>::quiet_NaN()}, false, {}},
  };
  Sheet second;
  // Equal to the first name except for case, so it has to come back with " 2" appended.
  second.name = "sales <&> \"q1\"";
  const WrittenBook book({first, second});
  expectSoundWorkbook(book, 2);

  const std::string workbook = book.part("xl/workbook.xml");
  EXPECT_NE(
      workbook.find(
          "<sheet name=\"Sales &lt;&amp;&gt; &quot;Q1&quot;\" sheetId=\"1\" r:id=\"rId1\"/>"
          "<sheet name=\"sales &lt;&amp;&gt; &quot;q1&quot; 2\" sheetId=\"2\" r:id=\"rId2\"/>"),
      std::string::npos)
      << workbook;
  const std::string rels = book.part("xl/_rels/workbook.xml.rels");
  // The sheets take rId1 and rId2, so with two sheets the styles follow as rId3.
  EXPECT_NE(rels.find("Id=\"rId3\" "
                      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                      "styles\" Target=\"styles.xml\""),
            std::string::npos);

  const std::string sheet = book.part("xl/worksheets/sheet1.xml");
  EXPECT_TRUE(sheet.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"));
  // Two frozen rows make row 3 the first that scrolls, hence A3.
  EXPECT_NE(
      sheet.find(
          "<pane ySplit=\"2\" topLeftCell=\"A3\" activePane=\"bottomLeft\" state=\"frozen\"/>"),
      std::string::npos);
  EXPECT_NE(sheet.find("<sheetFormatPr defaultRowHeight=\"15\"/>"), std::string::npos);
  // Taken from sheetData to the end of the part, so the comparison also proves that nothing
  // follows the closing tags.
  const std::string data = sheet.substr(sheet.find("<sheetData>"));
  // Texts use styles 0 and 3 to 5, the latter bold; numbers use 6, or 7 when bold. Row 4 has no
  // A4, yet -20 stays in B4: an empty text still takes up its column. That number is marked left
  // but gets style 7 all the same, and NaN becomes a text cell.
  EXPECT_EQ(
      data,
      "<sheetData>"
      "<row r=\"1\"><c r=\"A1\" s=\"3\" t=\"inlineStr\"><is><t "
      "xml:space=\"preserve\">Title</t></is></c></row>"
      "<row r=\"2\"><c r=\"A2\" s=\"3\" t=\"inlineStr\"><is><t "
      "xml:space=\"preserve\">Item</t></is></c>"
      "<c r=\"B2\" s=\"4\" t=\"inlineStr\"><is><t xml:space=\"preserve\">Amount</t></is></c></row>"
      "<row r=\"3\"><c r=\"A3\" s=\"0\" t=\"inlineStr\"><is><t "
      "xml:space=\"preserve\">Pen</t></is></c>"
      "<c r=\"B3\" s=\"6\"><v>1234.5</v></c></row>"
      "<row r=\"4\"><c r=\"B4\" s=\"7\"><v>-20</v></c>"
      "<c r=\"C4\" s=\"5\" t=\"inlineStr\"><is><t xml:space=\"preserve\">x</t></is></c></row>"
      "<row r=\"5\"><c r=\"A5\" s=\"0\" t=\"inlineStr\"><is><t "
      "xml:space=\"preserve\">NaN</t></is></c></row>"
      "</sheetData></worksheet>");

  // The second sheet has no rows: one column, nothing frozen.
  const std::string empty = book.part("xl/worksheets/sheet2.xml");
  EXPECT_NE(empty.find("<sheetView workbookViewId=\"0\"/>"), std::string::npos);
  // With no text to measure, 0 + 2 is raised to the minimum of 10.
  EXPECT_NE(empty.find("<cols><col min=\"1\" max=\"1\" width=\"10\" "
                       "customWidth=\"1\"/></cols><sheetData></sheetData>"),
            std::string::npos);

  const std::string styles = book.part("xl/styles.xml");
  // The closing cellXfs tag right after this format proves it is the last one, the style 7 used
  // for bold numbers above.
  EXPECT_NE(
      styles.find(
          "<xf numFmtId=\"4\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
          "applyNumberFormat=\"1\" "
          "applyFont=\"1\" applyAlignment=\"1\"><alignment horizontal=\"right\" vertical=\"top\" "
          "wrapText=\"1\"/></xf></cellXfs>"),
      std::string::npos)
      << styles;
}

// The longest line of a column plus 2, between 10 and 48, in characters; a given width is
// taken as it is.
TEST(XlsxWriter, ColumnWidths) {
  Sheet sheet;
  // Worked out: 3 + 2 is raised to 10, 100 + 2 is capped at 48, and 15 + 2 gives 17 for both the
  // two-line cell and the accented one, whose 30 bytes count as 15 characters.
  sheet.rows = {{{std::string("abc"), std::string(100, 'x'), std::string("aaaaaaaaaaaaaaa\nb"),
                  std::string("ééééééééééééééé"), std::string("y")},
                 false,
                 {}},
                {{std::string("ab")}, false, {}}};
  sheet.widths = {};
  WrittenBook measured({sheet});
  const std::string cols = measured.part("xl/worksheets/sheet1.xml");
  for (const char* col :
       {"<col min=\"1\" max=\"1\" width=\"10\"", "<col min=\"2\" max=\"2\" width=\"48\"",
        "<col min=\"3\" max=\"3\" width=\"17\"", "<col min=\"4\" max=\"4\" width=\"17\"",
        "<col min=\"5\" max=\"5\" width=\"10\""}) {
    EXPECT_NE(cols.find(col), std::string::npos) << col;
  }
  // 6.5 lies below the measured minimum, which shows that the limits are not applied to given
  // widths.
  sheet.widths = {6.5};
  WrittenBook given({sheet});
  EXPECT_NE(given.part("xl/worksheets/sheet1.xml").find("<col min=\"1\" max=\"1\" width=\"6.5\""),
            std::string::npos);
}

}  // namespace
}  // namespace vorn::data
