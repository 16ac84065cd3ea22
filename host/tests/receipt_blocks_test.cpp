// Receipt block lists rendered as ESC/POS text: every kind of block on one receipt compared
// as one readable dump, the printer state changed only where a block needs it, and lines the
// code page cannot hold printed from the pictures the page drew for them.
#include <gtest/gtest.h>

#include "escpos_dump.hpp"
#include "printing/receipts/receipt_blocks.hpp"

namespace vorn::host {
namespace {

using namespace printing::receipts;
using testing::escposDump;
using testing::hexBytes;

// Turns JSON block lists into printer bytes and compares them, as a readable dump, with the
// expected commands and text. One helper builds the options for a paper width and code page, the
// other parses the blocks, renders them and dumps the result. The first two tests compare whole
// dumps, so an extra or missing state change fails them as surely as wrong text. The last test
// follows the path for text outside the code page: ask which lines need a picture, put one into
// the options under its key, then render.
RenderOptions on(int mm, CodePage page = CodePage::cp858) {
  RenderOptions o;
  // The result is dereferenced unchecked, so mm must be a width paperOf knows, as 58 and 80 are
  // here.
  o.paper = *paperOf(mm);
  o.codePage = page;
  return o;
}

std::string render(const char* blocks, const RenderOptions& options) {
  return escposDump(renderBlocks(nlohmann::json::parse(blocks), options));
}

TEST(ReceiptBlocks, EveryKindOnOneReceipt) {
  const char* blocks = R"([
    {"kind": "pill", "text": "INVOICE"},
    {"kind": "text", "text": "Corner Shop", "align": "center", "bold": true, "size": 2},
    {"kind": "text", "text": "12 Main Street, Colombo 3, open every day from nine"},
    {"kind": "hair", "heavy": true},
    {"kind": "item", "no": "1.", "name": "Chocolate biscuits family pack double cream", "amount": "12,250.00",
     "sub": "2 x 6,125.00", "details": ["Batch B-17"]},
    {"kind": "item", "name": "Warranty 1 year", "amount": "0.00", "part": true, "tag": "free"},
    {"kind": "rule", "char": "*"},
    {"kind": "columns", "left": "Subtotal", "right": "12,250.00", "small": true},
    {"kind": "columns", "left": "Discount", "right": "-250.00", "muted": true},
    {"kind": "net", "left": "TOTAL", "right": "€ 12,000.00"},
    {"kind": "columns", "left": "Cash", "right": "12,000.00", "bold": true, "leftBold": true},
    {"kind": "pre", "text": "Name            Qty    Amount      Paid"},
    {"kind": "feed", "lines": 2},
    {"kind": "barcode", "value": "INV-2026-0042", "text": "INV-2026-0042"},
    {"kind": "signature", "name": "Nimal", "label": "Received by", "paths": ["M0 0 L5 5"]},
    {"kind": "credit", "before": "Thank you!", "name": "VORN POS", "after": "."},
    {"kind": "text", "text": "Quality goods", "muted": true, "tag": "x"}
  ])";
  // A 58 mm line holds 32 characters at normal size. Amounts end at column 32, the long item name
  // wraps under its number with an indent of two, and the "pre" line is cut at 32 instead of
  // wrapped. Bold, alignment and size appear where they change from the line before, not on each
  // line. In the barcode command 0F is 15: the 13 characters of the value plus the two of the "{B"
  // prefix. D5 is the euro sign in code page 858.
  EXPECT_EQ(render(blocks, on(58)),
            R"(ESC t 13 ESC a 01 ESC E 01 "[ INVOICE ]" LF
GS ! 11 "Corner Shop" LF
ESC a 00 ESC E 00 GS ! 00 "12 Main Street, Colombo 3, open" LF
"every day from nine" LF
"--------------------------------" LF
ESC E 01 "1. Chocolate biscuits  12,250.00" LF
"  family pack double cream" LF
ESC E 00 "  2 x 6,125.00" LF
"  Batch B-17" LF
"Warranty 1 year             0.00" LF
"********************************" LF
"Subtotal               12,250.00" LF
"Discount                 -250.00" LF
ESC E 01 "================================" LF
"TOTAL                " D5 " 12,000.00" LF
"================================" LF
"Cash                   12,000.00" LF
ESC E 00 "Name            Qty    Amount   " LF
ESC d 02 ESC a 01 GS h 50 GS w 02 GS H 02 GS k 49 0F "{BINV-2026-0042" LF
ESC a 02 "Nimal" LF
"Received by" LF
ESC a 01 "Thank you! VORN POS." LF
ESC a 00 "Quality goods" LF
)");
}

// State that a block changed is put back at the end of the list, hence the closing GS ! 00 or ESC
// a 00. At size 2 a line holds 16 characters: "Double size wraps" would be 17, so it breaks before
// "wraps". The 45-character barcode value falls back to text and wraps after 32. Missing fields
// give a blank 32-column line and a feed of 0, while the unknown kind and the bare number 5 print
// nothing.
TEST(ReceiptBlocks, SmallCases) {
  struct Case {
    const char* id;
    int paper;
    const char* blocks;
    const char* dump;
  } cases[] = {
      {"empty-list-is-the-code-page-alone", 58, "[]", "ESC t 13"},
      {"size-2-wraps-at-16-on-58", 58, R"([{"kind": "text", "text": "Double size wraps early", "size": 2}])",
       "ESC t 13 GS ! 11 \"Double size\" LF\n\"wraps early\" LF\nGS ! 00"},
      {"hair-is-48-on-80", 80, R"([{"kind": "hair"}])", "ESC t 13 \"------------------------------------------------\" LF\n"},
      {"long-barcode-prints-as-text", 58,
       R"([{"kind": "barcode", "value": "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRS"}])",
       "ESC t 13 ESC a 01 \"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF\" LF\n\"GHIJKLMNOPQRS\" LF\nESC a 00"},
      {"non-ascii-barcode-prints-as-text", 58, R"([{"kind": "barcode", "value": "Café"}])",
       "ESC t 13 ESC a 01 \"Caf\" 82 LF\nESC a 00"},
      {"credit-too-long-wraps", 58,
       R"([{"kind": "credit", "before": "Printed with care by", "name": "VORN POS", "after": " for you"}])",
       "ESC t 13 ESC a 01 \"Printed with care by VORN POS\" LF\n\"for you\" LF\nESC a 00"},
      {"sinhala-without-a-picture-is-question-marks", 58, R"([{"kind": "text", "text": "ලංකා"}])",
       "ESC t 13 \"????\" LF\n"},
      {"missing-fields-read-as-empty", 58, R"([{"kind": "columns"}, {"kind": "feed"}, {"kind": "unknown", "text": "x"}, 5])",
       "ESC t 13 \"                                \" LF\nESC d 00"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.blocks, on(c.paper)), c.dump) << c.id;
}

TEST(ReceiptBlocks, LinesTheCodePageCannotHoldPrintAsTheirPictures) {
  const auto blocks = nlohmann::json::parse(R"([
    {"kind": "text", "text": "Thanks"},
    {"kind": "text", "text": "ස්තූතියි", "align": "center", "bold": true, "size": 2},
    {"kind": "text", "text": "ස්තූතියි", "align": "center", "bold": true, "size": 2},
    {"kind": "text", "text": "€ only in 858"}
  ])");
  // Code page 437 lacks both the Sinhala letters and the euro sign, so two different lines are
  // listed although three blocks need one.
  auto lines = linesToDraw(blocks, CodePage::cp437);
  ASSERT_EQ(lines.size(), 2u) << "the same line is drawn once";
  // The key is bold, size, alignment and text joined by bars. Rendering finds a picture by this
  // key, so both sides must build it the same way.
  EXPECT_EQ(lines[0].key, "1|2|center|ස්තූතියි");
  EXPECT_EQ(lines[0].size, 2);
  EXPECT_EQ(lines[1].key, "0|1|left|€ only in 858");
  EXPECT_EQ(linesToDraw(blocks, CodePage::cp858).size(), 1u);

  // The page drew the Sinhala line; the euro line has no picture and prints with '?'.
  RenderOptions options = on(58, CodePage::cp437);
  // At this speed the picture goes out in bands of at most 4 rows, which the expected dump below
  // depends on.
  options.speed = Speed::slower;
  GreyPicture drawn{384, 6, std::vector<std::uint8_t>(384 * 6, 255)};
  // Adding 384 skips row 0, so this blackens dots 184 to 199 of row 1.
  for (int x = 0; x < 16; ++x) drawn.pixels[384 + 184 + x] = 100;    // row 1: grey, black at 160
  drawn.pixels[2 * 384 + 184] = 200;                                  // row 2: too light to print
  // Row 4 is the fifth row and so lands alone in a second band. The white row 5 after it is
  // trimmed and not sent.
  drawn.pixels[4 * 384 + 191] = 0;                                    // row 4; rows 5 on are white
  options.drawn[lines[0].key] = drawn;
  const std::string dots(23 * 8, '.');
  // Both Sinhala blocks print the one picture, so its two bands, of 4 rows and 1 row, come twice.
  // The width x=48 is in bytes: 384 dots / 8. No alignment, bold or size command surrounds the
  // pictures.
  EXPECT_EQ(render(blocks.dump().c_str(), options),
            "ESC t 00 \"Thanks\" LF\n"
            "GS v 0 x=48 y=4\n" +
                std::string(384, '.') + "\n" + dots + std::string(16, '#') + std::string(184, '.') + "\n" +
                std::string(384, '.') + "\n" + std::string(384, '.') + "\n" +
                "GS v 0 x=48 y=1\n" + std::string(191, '.') + "#" + std::string(192, '.') + "\n" +
                "GS v 0 x=48 y=4\n" + std::string(384, '.') + "\n" + dots + std::string(16, '#') +
                std::string(184, '.') + "\n" + std::string(384, '.') + "\n" + std::string(384, '.') + "\n" +
                "GS v 0 x=48 y=1\n" + std::string(191, '.') + "#" + std::string(192, '.') + "\n" +
                "\"? only in 858\" LF\n");
}

}  // namespace
}  // namespace vorn::host
