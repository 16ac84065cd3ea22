// The ESC/POS encoder on exact bytes: the three code pages, replacements, word wrap and
// two-column lines at both paper widths, the Code 128 and QR commands and the job wrapper.
#include <gtest/gtest.h>

#include "escpos_dump.hpp"
#include "printing/receipts/escpos.hpp"
#include "printing/receipts/text_layout.hpp"

namespace vorn::host {
namespace {

using namespace printing::receipts;
using testing::hexBytes;

// Tables of cases go through the receipt encoder and come back as text to compare. UTF-8 literals
// pass through codePoints into char32_t strings, which the encoding and layout functions take.
// Byte results are printed by hexBytes or escposDump, while wrapped lines return to UTF-8 through
// the lines helper. Later tests build on earlier ones: single characters, then lines, commands and
// whole jobs, though no state passes between them. Most rows carry an id that is printed on
// failure, so a broken row can be found without counting.
struct EncodeCase {
  const char* id;
  CodePage page;
  const char* text;
  // Upper-case pairs with one space between them, exactly as hexBytes writes them, because the
  // comparison is on the text.
  const char* hex;
};

// 3F is the question mark that replaces a character the page cannot show. It is written once for
// each code point, not each UTF-8 byte: the four Sinhala code points give four marks and the emoji
// gives one. A lead byte cut off at the end of the text also becomes one mark. Typographic
// characters get a plain equivalent first, so the ellipsis grows to three bytes in code page 437.
TEST(EscposEncoding, TextBecomesTheBytesOfItsCodePage) {
  const EncodeCase cases[] = {
      {"euro-858", CodePage::cp858, "€", "D5"},
      {"euro-1252", CodePage::cp1252, "€", "80"},
      {"euro-437-has-none", CodePage::cp437, "€", "3F"},
      {"right-quote-437-replaced", CodePage::cp437, "it’s", "69 74 27 73"},
      {"right-quote-1252-own-byte", CodePage::cp1252, "’", "92"},
      {"double-quotes-858", CodePage::cp858, "“x”", "22 78 22"},
      {"dashes", CodePage::cp437, "a–b—c", "61 2D 62 2D 63"},
      {"ellipsis-437-three-stops", CodePage::cp437, "…", "2E 2E 2E"},
      {"ellipsis-1252-own-byte", CodePage::cp1252, "…", "85"},
      {"no-break-space-858", CodePage::cp858, "1\u00a0kg", "31 FF 6B 67"},
      {"no-break-space-437", CodePage::cp437, "\u00a0", "FF"},
      {"no-break-space-1252", CodePage::cp1252, "\u00a0", "A0"},
      {"tab-is-a-space", CodePage::cp858, "a\tb", "61 20 62"},
      {"accents-858", CodePage::cp858, "Café Ø", "43 61 66 82 20 9D"},
      {"sinhala-one-mark-a-character", CodePage::cp858, "ලංකා", "3F 3F 3F 3F"},
      {"outside-the-plane", CodePage::cp1252, "a😀", "61 3F"},
      {"control-character", CodePage::cp858, "\x01", "3F"},
      {"broken-utf8", CodePage::cp858, "a\xC3", "61 3F"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hexBytes(encodeText(codePoints(c.text), c.page)), c.hex) << c.id;
}

// Fitting means that no question mark is needed, not that the page holds every character. Line
// breaks pass, and so do curly quotes and dashes that are printed as plain ones.
TEST(EscposEncoding, WhetherTextFitsTheCodePage) {
  EXPECT_TRUE(canEncodeText(codePoints("Total\r\n€ 5"), CodePage::cp858));
  EXPECT_TRUE(canEncodeText(codePoints("“quoted” – ok…"), CodePage::cp437));
  EXPECT_FALSE(canEncodeText(codePoints("€"), CodePage::cp437));
  EXPECT_FALSE(canEncodeText(codePoints("ලංකා"), CodePage::cp1252));
  EXPECT_FALSE(canEncodeText(codePoints("a\tb\x01"), CodePage::cp858));
}

TEST(EscposEncoding, BytesDecodeBackToTheirCharacters) {
  EXPECT_EQ(decodeByte(0xD5, CodePage::cp858), U'€');
  EXPECT_EQ(decodeByte(0xD5, CodePage::cp437), U'╒');
  EXPECT_EQ(decodeByte(0x80, CodePage::cp1252), U'€');
  EXPECT_EQ(decodeByte('A', CodePage::cp437), U'A');
  // Windows-1252 assigns no character to these five bytes, so decoding must give no value instead
  // of a guess.
  for (int undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
    EXPECT_EQ(decodeByte(static_cast<std::uint8_t>(undefined), CodePage::cp1252), std::nullopt) << undefined;
  for (int control : {0x00, 0x0A, 0x1F, 0x7F}) EXPECT_EQ(decodeByte(static_cast<std::uint8_t>(control), CodePage::cp858), std::nullopt);
  // Every defined byte of every page encodes back to itself.
  for (CodePage page : {CodePage::cp858, CodePage::cp437, CodePage::cp1252})
    for (int b = 32; b < 256; ++b)
      if (auto c = decodeByte(static_cast<std::uint8_t>(b), page)) {
        // The round trip also proves that no two bytes of a page decode to the same character,
        // since one of them would then encode back to the other. Bytes without a character, such
        // as 7F, are skipped by the condition above.
        EXPECT_EQ(encodeChar(*c, page), b) << b;
      }
}

// Back to UTF-8, so expected lines can be plain string literals and a failure prints readable
// text.
std::vector<std::string> lines(const std::vector<std::u32string>& wrapped) {
  std::vector<std::string> out;
  for (const auto& l : wrapped) out.push_back(utf8(l));
  return out;
}

// Width counts characters, not UTF-8 bytes: the no-break space takes one of the three columns. In
// greedy-32 the first four words take 28 columns and " five" would make 33, so the line closes
// there. A word longer than the width starts on its own line and is cut; its last piece stays
// open, so 70 letters leave 6 and " cd" joins them.
TEST(EscposLayout, WrapPacksWordsAndCutsLongOnes) {
  const std::string seventy(70, 'x');
  struct Case {
    const char* id;
    std::string text;
    int width;
    std::vector<std::string> want;
  } cases[] = {
      {"long-word-32", seventy, 32, {std::string(32, 'x'), std::string(32, 'x'), std::string(6, 'x')}},
      {"long-word-piece-stays-open", "ab " + seventy + " cd", 32,
       {"ab", std::string(32, 'x'), std::string(32, 'x'), std::string(6, 'x') + " cd"}},
      {"greedy-32", "Rice basmati premium quality five kilogram bag", 32,
       {"Rice basmati premium quality", "five kilogram bag"}},
      {"greedy-48", "Rice basmati premium quality five kilogram bag for the shop", 48,
       {"Rice basmati premium quality five kilogram bag", "for the shop"}},
      {"exactly-the-width", std::string(16, 'a') + " " + std::string(15, 'b'), 32,
       {std::string(16, 'a') + " " + std::string(15, 'b')}},
      {"runs-of-space-collapse", "  a \t  b  ", 32, {"a b"}},
      {"line-breaks-kept", "one\r\n\ntwo", 32, {"one", "", "two"}},
      {"empty", "", 32, {""}},
      {"blank-line", "   ", 32, {""}},
      {"no-break-space-joins", "5\u00a0kg", 3, {"5\u00a0k", "g"}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines(wrap(codePoints(c.text), c.width)), c.want) << c.id;
}

// One column is kept free between label and value, so a 9-character value leaves 32 - 9 - 1 = 22
// for the label. "Chocolate biscuits family" needs 25, so the third word moves down. A value of 26
// leaves only 5, under the minimum of 8, and goes below the label. A value with its own line break
// goes below too, each line flush right.
TEST(EscposLayout, TwoColumnsKeepTheValueFlushRight) {
  struct Case {
    const char* id;
    std::string left, right;
    int width;
    std::vector<std::string> want;
  } cases[] = {
      {"total-fits", "Total", "12,345.00", 32, {"Total" + std::string(18, ' ') + "12,345.00"}},
      {"trimmed-first", "  Total ", " 5.00 ", 32, {"Total" + std::string(23, ' ') + "5.00"}},
      // 40 characters beside 9: the first 22 characters' worth of words, the rest indented.
      {"label-beside-and-below", "Chocolate biscuits family pack double cr", "12,250.00", 32,
       {"Chocolate biscuits     12,250.00", "  family pack double cr"}},
      {"label-breaks-its-line", "Milk\n1 litre", "300.00", 32, {"Milk" + std::string(22, ' ') + "300.00", "  1 litre"}},
      // No room of 8 beside the value: the label above, the value flush right below.
      {"value-too-wide", "Paid by", std::string(26, '9'), 32,
       {"Paid by", std::string(6, ' ') + std::string(26, '9')}},
      {"value-breaks-its-line", "Note", "a\nb", 32, {"Note", std::string(31, ' ') + "a", std::string(31, ' ') + "b"}},
  };
  for (const auto& c : cases) {
    // The last argument is the indent of label lines that continue below the value, seen as the
    // two spaces before "1 litre".
    auto got = lines(twoColumns(codePoints(c.left), codePoints(c.right), c.width, 2));
    EXPECT_EQ(got, c.want) << c.id;
  }
  // twoEnds gives a single line and cuts the label, even inside a word: 20 - 5 - 1 leaves 14
  // characters.
  EXPECT_EQ(utf8(twoEnds(U"A very long label that will not fit", U"10.00", 20)), "A very long la 10.00");
  // The value is never shortened here: 25 digits exceed the width of 20, so the label vanishes and
  // the line runs to 26 with its separating space.
  EXPECT_EQ(utf8(twoEnds(U"x", std::u32string(25, U'9'), 20)), " " + std::string(25, '9'));
}

TEST(EscposCommands, FixedSequences) {
  using namespace cmd;
  EXPECT_EQ(hexBytes(initialise()), "1B 40");
  EXPECT_EQ(hexBytes(selectCodePage(CodePage::cp858) + selectCodePage(CodePage::cp437) + selectCodePage(CodePage::cp1252)),
            "1B 74 13 1B 74 00 1B 74 10");
  EXPECT_EQ(hexBytes(align(Align::right) + bold(true) + underline(false)), "1B 61 02 1B 45 01 1B 2D 00");
  // Only 2 selects double size; 1 and 3 both give normal size.
  EXPECT_EQ(hexBytes(size(2) + size(1) + size(3)), "1D 21 11 1D 21 00 1D 21 00");
  // The count must fit one parameter byte, so 2.5 rounds up to 3, 300 is held at 255 and a
  // negative count becomes 0.
  EXPECT_EQ(hexBytes(feedLines(2.5) + feedLines(300) + feedLines(-4)), "1B 64 03 1B 64 FF 1B 64 00");
  EXPECT_EQ(hexBytes(cut() + cashDrawer()), "1D 56 42 00 1B 70 00 19 FA");
  // Sizes go low byte first: 300 is 012C hex, sent as 2C 01.
  EXPECT_EQ(hexBytes(rasterBand(300, 2, "ab")), "1D 76 30 00 2C 01 02 00 61 62");
}

// The values begin with the start symbol (103, 104 or 105 for sets A, B and C) and leave out the
// check symbol. Set B subtracts 32 from the character code, so A is 65 - 32 = 33; set A moves
// control characters up by 64, so tab is 73. Set C packs two digits into one value, which is why
// an odd digit count has no encoding.
TEST(EscposCommands, Code128SymbolValues) {
  struct Case {
    const char* id;
    std::u32string value;
    // No value means the text cannot be encoded as a symbol, which differs from an empty list.
    std::optional<std::vector<int>> want;
  } cases[] = {
      {"set-b-by-default", U"AB", std::vector<int>{104, 33, 34}},
      {"start-c", U"{C1234", std::vector<int>{105, 12, 34}},
      {"switch-to-c", U"x{C12", std::vector<int>{104, 88, 99, 12}},
      {"start-a-control", U"{A\tA", std::vector<int>{103, 73, 33}},
      {"odd-digits-in-c", U"{C123", std::nullopt},
      {"letter-in-c", U"{C1a", std::nullopt},
      {"lower-case-in-a", U"{Aab", std::nullopt},
      {"above-126-in-b", U"Caf\u00e9", std::nullopt},
      {"nothing-to-encode", U"{B", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(code128Values(c.value), c.want) << c.id;
  // The start symbol counts once and each later value is multiplied by its position from 1: 104 +
  // 33 + 68 = 205, which leaves 102 modulo 103.
  EXPECT_EQ(code128Check({104, 33, 34}), (104 + 33 + 2 * 34) % 103);
  EXPECT_EQ(code128Check({105, 12, 34}), (105 + 12 + 2 * 34) % 103);
}

TEST(EscposCommands, Code128AndQrBytes) {
  // The length byte 0C covers the "{B" set prefix as well as the text: 2 + 10 = 12.
  EXPECT_EQ(hexBytes(*code128Command(U"VORN-12345")),
            "1D 68 50 1D 77 02 1D 48 02 1D 6B 49 0C 7B 42 56 4F 52 4E 2D 31 32 33 34 35");
  EXPECT_TRUE(code128Command(std::u32string(40, U'7')));
  EXPECT_FALSE(code128Command(std::u32string(41, U'7'))) << "longer than 40 prints as text";
  EXPECT_FALSE(code128Command(U"Café")) << "never sent with its top bit cleared";

  // Three setup commands of 9, 8 and 8 bytes come before the data, so the store command starts at
  // offset 25, which the long text below relies on. Its length counts three function bytes besides
  // the data: "hi" gives 05.
  const std::string head = "1D 28 6B 04 00 31 41 32 00 1D 28 6B 03 00 31 43 06 1D 28 6B 03 00 31 45 31 ";
  const std::string tail = " 1D 28 6B 03 00 31 51 30";
  EXPECT_EQ(hexBytes(qrCommand(U"hi")), head + "1D 28 6B 05 00 31 50 30 68 69" + tail);
  // The name as a scanner must read it: UTF-8, not each character's low seven bits.
  EXPECT_EQ(hexBytes(qrCommand(U"é")), head + "1D 28 6B 05 00 31 50 30 C3 A9" + tail);
  // The first 200 characters only: 203 stored bytes.
  Bytes long_ = qrCommand(std::u32string(250, U'a'));
  EXPECT_EQ(hexBytes(long_.substr(25, 5)), "1D 28 6B CB 00");
  EXPECT_EQ(long_.size(), 25 + 8 + 200 + 8u);
}

// Each copy repeats the reset, body, feed and cut in that order, while the drawer pulse comes once
// after the last copy. Copies are rounded down and held between 1 and 3. A feed of 0 sends no feed
// command at all.
TEST(EscposJob, WrapperAddsResetsCopiesFeedCutAndDrawer) {
  struct Case {
    const char* id;
    // The initialisers run copies, cut, drawer, feed lines; the defaults are one copy, cut on,
    // drawer off and three lines.
    JobOptions options;
    const char* hex;
  } cases[] = {
      {"defaults", {}, "1B 40 41 1B 64 03 1D 56 42 00"},
      {"two-copies-cut-drawer", {2, true, true, 3},
       "1B 40 41 1B 64 03 1D 56 42 00 1B 40 41 1B 64 03 1D 56 42 00 1B 70 00 19 FA"},
      {"copies-0-is-1", {0, false, false, 0}, "1B 40 41"},
      {"copies-7-is-3", {7, false, false, 0}, "1B 40 41 1B 40 41 1B 40 41"},
      {"copies-floored", {2.9, false, false, 1}, "1B 40 41 1B 64 01 1B 40 41 1B 64 01"},
      {"cut-off-feed-kept", {1, false, false, 5}, "1B 40 41 1B 64 05"},
  };
  for (const auto& c : cases) EXPECT_EQ(hexBytes(wrapJob("A", c.options)), c.hex) << c.id;
  // The drawer test: nothing but the reset and the pulse.
  EXPECT_EQ(hexBytes(wrapJob("", {1, false, true, 0})), "1B 40 1B 70 00 19 FA");
}

TEST(EscposJob, TestBodies) {
  // Each style is switched off before the next line, because a printer keeps a setting until it is
  // changed.
  EXPECT_EQ(testing::escposDump(testBody(TestBody::styles, CodePage::cp437, true)),
            "ESC t 00 ESC a 00 \"Left aligned\" LF\n"
            "ESC a 01 \"Centre aligned\" LF\n"
            "ESC a 02 \"Right aligned\" LF\n"
            "ESC a 00 ESC E 01 \"Bold text\" LF\n"
            "ESC E 00 GS ! 11 \"Double size\" LF\n"
            "GS ! 00 ESC - 01 \"Underlined text\" LF\n"
            "ESC - 00 \"Normal text again\" LF\n");
  const Bytes table = testBody(TestBody::codePage, CodePage::cp1252, true);
  // The literal is split after \x10 because a hex escape takes every hex digit that follows, and
  // the C of "Code" is one.
  EXPECT_EQ(table.substr(0, 18), "\x1bt\x10" "Code page 1252\n");
  // A row is 21 bytes: a four-byte label, eight codes each followed by a space, and LF. Sixteen
  // rows cover 80 to FF. Byte 81 is sent as it is, although Windows-1252 leaves it unassigned.
  EXPECT_EQ(hexBytes(table.substr(18, 21)), "38 30 3A 20 80 20 81 20 82 20 83 20 84 20 85 20 86 20 87 20 0A");
  EXPECT_EQ(hexBytes(table.substr(table.size() - 21)), "46 38 3A 20 F8 20 F9 20 FA 20 FB 20 FC 20 FD 20 FE 20 FF 20 0A");
  EXPECT_EQ(table.size(), 18 + 16 * 21u);
  // The last argument only changes the wording here; the body holds no feed or cut command, since
  // wrapJob adds those.
  EXPECT_EQ(testing::escposDump(testBody(TestBody::feed, CodePage::cp858, false)),
            "ESC t 13 ESC a 01 \"Feed test, cut is off\" LF\nESC a 00");
  // The QR store length 19 hex is 25: 22 characters of data and three function bytes. The
  // alignment returns to left at the end, so the centring does not carry over.
  EXPECT_EQ(testing::escposDump(testBody(TestBody::barcode, CodePage::cp858, true)),
            "ESC t 13 ESC a 01 \"CODE128\" LF\n"
            "GS h 50 GS w 02 GS H 02 GS k 49 0C \"{BVORN-12345\" LF\n"
            "\"QR code\" LF\n"
            "GS ( k 04 00 31 41 32 00 GS ( k 03 00 31 43 06 GS ( k 03 00 31 45 31 "
            "GS ( k 19 00 31 50 30 \"https://vorntarvik.com\" GS ( k 03 00 31 51 30 LF\n"
            "ESC a 00");
}

}  // namespace
}  // namespace vorn::host
