/*
 * Pins the label engine with fixed inputs, from the bars of one code up to the expansion of a
 * whole print queue. Many tests walk a table of cases and print the case id or text on failure.
 * Designs for the page and layout tests pass through readLabelSettings first, so they carry the
 * same defaults as stored settings. One test hands drawn bars to outside programs and is skipped
 * where those are not installed; the rest compare values in memory.
 */
#include "areas/labels/label_engine.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "data/domain_error.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::labels {
namespace {

using nlohmann::json;

// One character per width is enough, since no bar or space in either symbology is wider than 4
// modules.
std::string widthsText(const Barcode& code) {
  std::string out;
  for (int w : code.widths) out += static_cast<char>('0' + w);
  return out;
}

TEST(LabelBarcodes, Ean13CheckDigitsAndChoice) {
  struct Case {
    const char* id;
    const char* text;
    const char* symbology;
    bool serial;
    const char* kind;  // "" for no barcode
  };
  // The wrong check digit and the serial both end in Code 128 rather than in no barcode. Only
  // blank text and the accented letter, whose UTF-8 bytes lie outside 0x20 to 0x7E, give none.
  const Case cases[] = {
      {"valid ean auto", "4006381333931", "auto", false, "ean13"},
      {"valid ean forced 128", "4006381333931", "code128", false, "code128"},
      {"wrong check digit", "4006381333932", "auto", false, "code128"},
      {"another valid ean", "9780201379624", "auto", false, "ean13"},
      {"serial always 128", "4006381333931", "auto", true, "code128"},
      {"blank", "   ", "auto", false, ""},
      {"accented letter", "Caf\xC3\xA9", "auto", false, ""},
      {"trimmed", "  ABC-1 ", "auto", false, "code128"},
  };
  for (const Case& c : cases) {
    auto code = chooseBarcode(c.text, c.symbology, c.serial);
    EXPECT_EQ(code ? code->kind : "", c.kind) << c.id;
  }
  // The weighted sum here is 90, the case where 10 - 0 must wrap to check digit 0. The two below
  // fail on length (12 digits) and on a letter O in place of a digit.
  EXPECT_TRUE(isValidEan13("5012345678900"));
  EXPECT_FALSE(isValidEan13("501234567890"));
  EXPECT_FALSE(isValidEan13("50123456789O0"));
}

TEST(LabelBarcodes, Ean13BarsAre95ModulesWithGuards) {
  auto code = ean13("4006381333931");
  ASSERT_TRUE(code);
  // 3 + 6 x 7 + 5 + 6 x 7 + 3: two outer guards, the middle guard and twelve drawn digits of 7
  // modules. The quiet zone is not counted.
  EXPECT_EQ(code->modules, 95);
  EXPECT_EQ(code->quiet, 11);
  // 101, digit 0 in L (first digit 4: LGLLGG) = 0001101 → space 3, bar 2, space 1, bar 1.
  EXPECT_EQ(widthsText(*code).substr(0, 7), "1113211");
}

TEST(LabelBarcodes, Code128SetsAndCheckValue) {
  // 123456 in set C: start C, 12, 34, 56, check (105 + 12 + 68 + 168) mod 103 = 44, stop.
  auto c = code128("123456");
  ASSERT_TRUE(c);
  EXPECT_EQ(widthsText(*c), std::string("211232") + "112232" + "131123" + "331121" + "132131" + "2331112");
  // Start, three pairs and the check symbol take 11 modules each; the stop pattern takes 13.
  EXPECT_EQ(c->modules, 11 * 5 + 13);
  EXPECT_EQ(c->quiet, 10);
  // Odd length and short digit runs use set B: start B is 211214.
  for (const char* text : {"12345", "123", "A1"}) {
    auto b = code128(text);
    ASSERT_TRUE(b) << text;
    EXPECT_EQ(widthsText(*b).substr(0, 6), "211214") << text;
    // The 2 stands for the start and check symbols: "12345" has 7 symbols of 11 modules plus the
    // stop, 90 in all.
    EXPECT_EQ(b->modules, 11 * (static_cast<int>(std::string(text).size()) + 2) + 13) << text;
  }
  EXPECT_FALSE(code128(""));
  EXPECT_FALSE(code128("tab\there"));
}

// The bars drawn as a picture and read back by zbarimg, which knows nothing of our tables.
TEST(LabelBarcodes, ZbarReadsWhatWeDraw) {
  // Both tools are probed through the shell, so a machine lacking either one skips the test
  // instead of failing it.
  if (std::system("command -v zbarimg >/dev/null 2>&1 && command -v convert >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "zbarimg or convert is not installed";
  test::TestFolder folder;
  struct Case {
    std::string text;
    std::optional<Barcode> code;
    const char* symbology;
  };
  const Case cases[] = {{"123456", code128("123456"), "CODE-128"},
                        {"20481234", code128("20481234"), "CODE-128"},
                        {"SKU-001 b", code128("SKU-001 b"), "CODE-128"},
                        {"4006381333931", ean13("4006381333931"), "EAN-13"},
                        {"2000000000015", ean13("2000000000015"), "EAN-13"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(c.code) << c.text;
    const int scale = 3, height = 80;
    // The quiet zone is needed on both sides for a scanner to find the code. "123456" gives (68 +
    // 2 x 10) x 3 = 264 pixels.
    const int width = (c.code->modules + 2 * c.code->quiet) * scale;
    const auto pbm = folder.file("code.pbm"), png = folder.file("code.png");
    {
      // The inner block closes the stream, so the picture is fully written before convert opens
      // it. In a plain PBM (P1) a 1 is black.
      std::ofstream out(pbm);
      out << "P1\n" << width << " " << height << "\n";
      std::string row;
      int at = c.code->quiet;
      std::vector<char> bits(static_cast<std::size_t>(width), '0');
      for (std::size_t i = 0; i < c.code->widths.size(); ++i) {
        // Widths alternate from a bar at index 0, so even indexes are painted and odd ones only
        // move `at` along. The right quiet zone stays white because nothing writes there.
        if (i % 2 == 0)
          for (int m = at * scale; m < (at + c.code->widths[i]) * scale; ++m) bits[static_cast<std::size_t>(m)] = '1';
        at += c.code->widths[i];
      }
      for (char b : bits) row += std::string(1, b) + " ";
      for (int y = 0; y < height; ++y) out << row << "\n";
    }
    // Two reads of the same picture: --raw prints the bare text, the plain call puts the symbology
    // in front of it. The && chain makes a failure of any step show in the exit status.
    const std::string command = "convert " + pbm.string() + " " + png.string() + " && zbarimg -q --raw " + png.string() + " > " +
                                folder.file("out.txt").string() + " && zbarimg -q " + png.string() + " > " +
                                folder.file("kind.txt").string();
    ASSERT_EQ(std::system(command.c_str()), 0) << c.text;
    std::ifstream raw(folder.file("out.txt")), kind(folder.file("kind.txt"));
    std::string read, kindLine;
    std::getline(raw, read);
    std::getline(kind, kindLine);
    EXPECT_EQ(read, c.text);
    // rfind with position 0 matches only at the start of the line, so this is a prefix test.
    EXPECT_EQ(kindLine.rfind(c.symbology, 0), 0u) << kindLine;
  }
}

Geometry preset(const char* id) { return geometryOf({{"preset", id}}); }

TEST(LabelPaging, StartPositionAndFill) {
  struct Case {
    const char* id;
    const char* preset;
    std::int64_t count, start;
    int pages, skipped, last;
    std::int64_t fill;
  };
  // An s3x7 sheet has 21 slots. Starting at 5 skips 4, so 20 labels reach slot 24: two pages, 3 on
  // the last, 18 to fill. Start 99 is held to slot 21 and start -3 to slot 1. Skipped slots count
  // towards `last` when the first page is also the last, hence 21 for a single label. A roll page
  // is one row across and ignores the start.
  const Case cases[] = {
      {"3x7 from slot 5", "s3x7", 20, 5, 2, 4, 3, 18},
      {"3x7 full sheet", "s3x7", 21, 1, 1, 0, 21, 0},
      {"start beyond the sheet", "s3x7", 1, 99, 1, 20, 21, 0},
      {"start below 1", "s3x7", 2, -3, 1, 0, 2, 19},
      {"roll 2 across", "r2x38x25", 5, 1, 3, 0, 1, 1},
      {"roll ignores start", "r2x38x25", 4, 7, 2, 0, 2, 0},
      {"no labels", "r50x30", 0, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const Paging p = pagingOf(preset(c.preset), c.count, c.start);
    EXPECT_EQ(p.pages, c.pages) << c.id;
    EXPECT_EQ(p.skipped, c.skipped) << c.id;
    EXPECT_EQ(p.lastPage, c.last) << c.id;
    EXPECT_EQ(fillCopies(preset(c.preset), c.count, c.start), c.fill) << c.id;
  }
}

TEST(LabelPaging, PresetsAndPageSize) {
  const Geometry a4 = preset("s3x7");
  // The margins centre the grid on A4: 7 rows of 38.1 mm leave 30.3 mm of the 297, half of it at
  // the top.
  EXPECT_DOUBLE_EQ(a4.marginLeft, 7.25);
  EXPECT_DOUBLE_EQ(a4.marginTop, 15.15);
  EXPECT_DOUBLE_EQ(pageSizeOf(a4).width, 210);
  const Geometry roll = preset("r2x38x25");
  EXPECT_DOUBLE_EQ(pageSizeOf(roll).width, 78);
  EXPECT_DOUBLE_EQ(pageSizeOf(roll).height, 25);
  EXPECT_EQ(sizeName({{"preset", "s3x7"}}), "A4 3 x 7 (63.5 x 38.1 mm)");
  // Whole numbers print without decimals and 40.5 keeps its one.
  EXPECT_EQ(sizeName({{"preset", "custom"}, {"custom", {{"labelW", 70}, {"labelH", 40.5}}}}), "Custom 70 x 40.5 mm");
}

// Four skipped slots and 20 labels need 24 places, more than one sheet of 21, hence two sections.
// The first label's left edge is margin 7.25 + label 63.5 + gap 2.5 = 73.25 mm, and its top is
// 15.15 + 38.1 = 53.25 mm.
TEST(LabelPages, TwentyFromSlotFiveMakeTwoSectionsWithTheFirstSlotsEmpty) {
  const json design = readLabelSettings(R"({"design":{"preset":"s3x7"}})")["design"];
  // The fields are positional: shop, name, code, price, barcode. The name holds markup characters
  // to prove that text is escaped.
  std::vector<LabelContent> labels(20, LabelContent{"", "Pen <b>&\"x\"", "P1", "Rs 10.00", "123456"});
  const std::string html = pageHtml(preset("s3x7"), design, labels, 5);
  auto count = [&](const std::string& needle) {
    std::size_t n = 0;
    for (auto at = html.find(needle); at != std::string::npos; at = html.find(needle, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<section"), 2u);
  EXPECT_EQ(count("class=\"l\""), 20u);
  EXPECT_NE(html.find("@page{size:210mm 297mm;margin:0}"), std::string::npos);
  EXPECT_NE(html.find("height:296.9mm"), std::string::npos);
  // Slot 5 (index 4) is the middle of the second row: the first label sits there.
  EXPECT_EQ(html.find("class=\"l\""), html.find("class=\"l\" style=\"left:73.25mm;top:53.25mm\""));
  EXPECT_NE(html.find("Pen &lt;b&gt;&amp;&quot;x&quot;"), std::string::npos);
  // Works only while the page itself uses no <b> element.
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_NE(html.find("<svg"), std::string::npos);
}

TEST(LabelLayout, Warnings) {
  struct Case {
    const char* id;
    json design;
    LabelContent content;
    std::vector<std::string> warnings;
  };
  const json roll = {{"preset", "r50x30"}};
  // The lists are compared whole, so order matters and an extra warning fails too. The 22 letters
  // need set B: 24 x 11 + 13 = 277 modules, too many for the narrow label. The last case puts 3 x
  // 100 mm on a 210 mm sheet, and its empty barcode draws nothing without raising
  // barcode-unsupported.
  const Case cases[] = {
      {"fits", roll, {"", "Pen", "", "Rs 1.00", "4006381333931"}, {}},
      {"accented code", roll, {"", "Pen", "", "Rs 1.00", "Caf\xC3\xA9"}, {"barcode-unsupported"}},
      {"long code on a narrow label", {{"preset", "s5x13"}}, {"", "Pen", "", "Rs 1.00", "ABCDEFGHIJKLMNOPQRSTUV"},
       {"scan-narrow"}},
      {"everything on a tiny label",
       {{"preset", "custom"},
        {"custom", {{"labelW", 20}, {"labelH", 10}}},
        {"showShop", true},
        {"showCode", true},
        {"showDate", true}},
       {"Shop", "Pen", "P1", "Rs 1.00", "12", "", "", "01-01-2026"},
       {"bar-short", "no-fit"}},
      {"grid wider than the sheet",
       {{"preset", "custom"},
        {"custom", {{"kind", "sheet"}, {"labelW", 100}, {"labelH", 30}, {"columns", 3}, {"rows", 2}, {"pageW", 210}, {"pageH", 297}}}},
       {"", "Pen", "", "", ""},
       {"grid-wider"}},
  };
  for (const Case& c : cases) {
    const json design = readLabelSettings(json{{"design", c.design}}.dump())["design"];
    EXPECT_EQ(layoutLabel(geometryOf(design), design, c.content).warnings, c.warnings) << c.id;
  }
}

TEST(LabelSettings, ReadTolerantly) {
  // Covers empty text, text that is not JSON, a root that is not an object, and an object whose
  // design has the wrong type. None of them may throw.
  for (const char* garbage : {"", "not json", "[1,2]", "42", "{\"design\":7}"}) {
    const json s = readLabelSettings(garbage);
    EXPECT_EQ(s["design"], defaultDesign()) << garbage;
    EXPECT_EQ(s["templates"], json::array()) << garbage;
    EXPECT_TRUE(s["printer"].is_null()) << garbage;
  }
  // Valid and broken values sit side by side here, to show that one bad field does not discard its
  // neighbours.
  const json s = readLabelSettings(R"({
    "design": {"preset": "custom", "custom": {"labelW": 301, "labelH": 40, "columns": 2.5}, "fontScale": 1.25,
               "nameLines": 3, "extraLine": "  two   spaces\there and much more text than forty characters", "bogus": 1},
    "templates": [{"id": "a", "name": "  Shelf  "}, {"id": "a", "name": "again"}, {"id": "", "name": "x"},
                  {"id": "b", "name": "   "}],
    "defaultTemplate": "b",
    "history": [{"at": "x", "size": "Roll", "total": -1, "items": [{"id": "p", "name": "Pen", "copies": 0}, {"id": "q"}]},
                {"at": 5, "items": []}, {"at": 6}],
    "lastPrintedAt": "yesterday",
    "printer": "   ",
    "extra": true
  })");
  // 301 is refused and gives the default 50, not the nearest allowed width, while the valid height
  // beside it is kept.
  EXPECT_EQ(s["design"]["custom"]["labelW"], 50);
  EXPECT_EQ(s["design"]["custom"]["labelH"], 40);
  EXPECT_EQ(s["design"]["custom"]["columns"], 1);
  EXPECT_EQ(s["design"]["fontScale"], 1.25);
  EXPECT_EQ(s["design"]["nameLines"], 2);
  // Runs of blanks, the tab included, shrink to one space and the ends are trimmed before the cut
  // at 40 characters, so the cut can leave a space at the end.
  EXPECT_EQ(s["design"]["extraLine"], "two spaces here and much more text than ");
  EXPECT_FALSE(s["design"].contains("bogus"));
  // The repeated id, the empty id and the blank name are dropped; of two templates with the same
  // id the first stays.
  EXPECT_EQ(s["templates"].size(), 1u);
  EXPECT_EQ(s["templates"][0]["name"], "Shelf");
  // "b" named the template dropped for its blank name, so the default must not point to it.
  EXPECT_TRUE(s["defaultTemplate"].is_null());
  // Jobs without any items are dropped. In the one that stays, the unreadable time and the
  // negative total become 0, copies 0 becomes 1, and the item without a name goes.
  ASSERT_EQ(s["history"].size(), 1u);
  EXPECT_EQ(s["history"][0], json::parse(R"({"at":0,"size":"Roll","total":0,"items":[{"id":"p","name":"Pen","copies":1}]})"));
  EXPECT_TRUE(s["lastPrintedAt"].is_null());
  EXPECT_FALSE(s.contains("extra"));
  // A printer name that is too long gives null instead of being cut, unlike the extra line.
  EXPECT_TRUE(readLabelSettings(R"({"printer": ")" + std::string(221, 'P') + R"("})")["printer"].is_null());
  EXPECT_EQ(readLabelSettings(R"({"printer": "  Zebra  "})")["printer"], "Zebra");
}

TEST(LabelSettings, StoredTextKeepsTwentyJobsOfThirtyItemsAndFits) {
  json items = json::array();
  for (int i = 0; i < 40; ++i) items.push_back({{"id", "p" + std::to_string(i)}, {"name", std::string(40, 'n')}, {"copies", 9}});
  json history = json::array();
  // Jobs run from newest to oldest, so index 19 holds 1000 - 19 = 981 and the 21st job, 980, is
  // the one cut.
  for (int j = 0; j < 21; ++j) history.push_back({{"at", 1000 - j}, {"size", "Roll"}, {"total", 9}, {"items", items}});
  const json read = json::parse(storeLabelSettings({{"history", history}}));
  ASSERT_EQ(read["history"].size(), 20u);
  EXPECT_EQ(read["history"][0]["items"].size(), 30u);
  EXPECT_EQ(read["history"][19]["at"], 981);
  EXPECT_LE(read.dump().size(), 60000u);

  // Long printer and template names push the text over the limit: the oldest jobs go first.
  json templates = json::array();
  // Twenty ids of 900 characters add about 18,000 to the text. Each repeats a different letter,
  // because templates with equal ids would be dropped and add no length.
  for (int t = 0; t < 20; ++t)
    templates.push_back({{"id", std::string(900, 'a' + static_cast<char>(t))}, {"name", "T"}, {"design", json::object()}});
  const std::string stored = storeLabelSettings({{"history", history}, {"templates", templates}});
  const json fitted = json::parse(stored);
  EXPECT_LE(stored.size(), 60000u);
  EXPECT_LT(fitted["history"].size(), 20u);
  // The newest job survives, which shows that trimming takes jobs from the back of the list.
  EXPECT_EQ(fitted["history"][0]["at"], 1000);
}

// Builds a queue entry as expandQueue reads it. The rate 150000 comes out as "Rs 1,500.00" on a
// label, so its last two digits are the decimals.
json item(const std::string& id, int copies, bool serials = false, const std::string& barcode = "", const std::string& code = "") {
  return {{"row",
           {{"id", id}, {"name", "Item " + id}, {"code", code}, {"barcode", barcode}, {"rate", 150000}, {"trackSerials", serials}}},
          {"copies", copies}};
}

TEST(LabelQueue, ExpandsCopiesSerialsAndRefusals) {
  const json design = defaultDesign();
  const JobFacts facts{"Shop", "01-01-2026"};
  // Of the five serials of "s", SN3 is taken and the accented one cannot be encoded, which leaves
  // three to print. "none" has no entry under `units` although it tracks serials.
  const json checks = {{"units", {{"s", {{"serials", {"SN1", "SN2", "SN3", "S\xC3\x89RIE", "SN4"}}, {"unnamed", 2}, {"taken", {"SN3"}}}}}},
                       {"codeTaken", {"c"}}};
  const Expanded e = expandQueue(json::array({item("a", 3, false, "4006381333931"), item("s", 1, true),
                                              item("c", 2, false, "", "P-1"), item("none", 1, true)}),
                                 checks, design, facts);
  // Three copies of "a", three serials of "s" despite its copies of 1, and two of "c". "none" adds
  // a problem but no label.
  ASSERT_EQ(e.labels.size(), 3u + 3u + 2u);
  EXPECT_EQ(e.labels[0].barcode, "4006381333931");
  EXPECT_EQ(e.labels[0].price, "Rs 1,500.00");
  EXPECT_EQ(e.labels[3].serial, "SN1");
  EXPECT_EQ(e.labels[5].serial, "SN4");
  // A code that belongs to another product still gets its labels, only without bars.
  EXPECT_EQ(e.labels[6].barcode, "");
  json kinds = json::array();
  for (const json& p : e.problems) kinds.push_back(p["kind"]);
  // Problems follow the order of the queue: the first three belong to "s", then "c", then "none".
  EXPECT_EQ(kinds, json::parse(R"(["unnamed","taken","unencodable","codeTaken","none"])"));
  EXPECT_EQ(e.problems[1]["serials"], json::array({"SN3"}));

  EXPECT_EQ(test::errorKey([&] { expandQueue(json::array(), checks, design, facts); }), "labels.none");
  json many = json::array();
  for (int i = 0; i < 20; ++i) many.push_back(item("p" + std::to_string(i), 999));
  // 20 x 999 = 19,980, so 20 more copies land exactly on kMaxLabels, which is still allowed. One
  // further copy below must refuse the whole job, not shorten it.
  many.push_back(item("last", 20000 - 20 * 999));
  EXPECT_EQ(expandQueue(many, checks, design, facts).labels.size(), 20000u);
  many.back()["copies"] = 20000 - 20 * 999 + 1;
  EXPECT_EQ(test::errorKey([&] { expandQueue(many, checks, design, facts); }), "labels.too_many");
}

}  // namespace
}  // namespace vorn::areas::labels
