// The receipt preview: ESC/POS streams read back onto a dot picture (compared as text art),
// the picture as PNG files decoded here, and symbols read back by a real barcode reader.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "printing/receipts/commands.generated.hpp"
#include "printing/receipts/escpos.hpp"
#include "printing/receipts/preview.hpp"
#include "store_test_support.hpp"
#include "temp_dir.hpp"

namespace vorn::host {
namespace {

using namespace printing::receipts;
using namespace std::string_literals;

// Dots from (x0, y0), every `step` dots across and down, '#' for black.
std::string art(const PreviewPicture& p, int x0, int y0, int columns, int rows, int step = 1) {
  std::string out;
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i) out += p.black(x0 + i * step, y0 + j * step) ? '#' : '.';
    out += '\n';
  }
  return out;
}

std::string qr(std::string_view data, char level = '1', char module = 3) {
  const std::size_t stored = data.size() + 3;
  std::string out = "\x1d(k\x03\x00" "1C"s + module + "\x1d(k\x03\x00" "1E"s + level;
  out += "\x1d(k"s + static_cast<char>(stored & 0xFF) + static_cast<char>(stored >> 8) + "1P0";
  out += data;
  return out + "\x1d(k\x03\x00" "1Q0"s;
}

TEST(ReceiptPreview, StreamsAsDots) {
  struct Case {
    const char* id;
    std::string stream;
    int dots;
    int x0, y0, columns, rows, step;
    std::string art;
    int height;
  } cases[] = {
      // The font's 5 x 7 design, each design dot 2 x 2 from column 1 and row 5: read back on
      // the design's grid.
      {"text", "HI\n", 24, 1, 5, 12, 8, 2,
       "#...#..###..\n"
       "#...#...#...\n"
       "#...#...#...\n"
       "#####...#...\n"
       "#...#...#...\n"
       "#...#...#...\n"
       "#...#..###..\n"
       "............\n",
       30},
      // Bold also blackens the dot right of every dot.
      {"bold", "\x1b" "E\x01I\n", 12, 0, 5, 12, 4, 1,
       "...#######..\n"
       "...#######..\n"
       ".....###....\n"
       ".....###....\n",
       30},
      // Double width and height: each design dot 4 x 4, the line 48 rows tall.
      {"double size", "\x1d!\x11I\n", 24, 2, 10, 6, 7, 4,
       ".###..\n"
       "..#...\n"
       "..#...\n"
       "..#...\n"
       "..#...\n"
       "..#...\n"
       ".###..\n",
       54},
      {"centre", "\x1b" "a\x01I\n", 48, 0, 7, 48, 1, 1, std::string(23, '.') + "##" + std::string(23, '.') + "\n", 30},
      {"right", "\x1b" "a2I\n", 48, 0, 7, 48, 1, 1, std::string(41, '.') + "##" + std::string(5, '.') + "\n", 30},
      // Under the glyph, ending two rows above the line's bottom.
      {"underline 1", "\x1b-\x01 \n", 12, 0, 19, 12, 5, 1,
       "............\n"
       "............\n"
       "############\n"
       "............\n"
       "............\n",
       30},
      {"underline 2", "\x1b-2 \n", 12, 0, 19, 12, 5, 1,
       "............\n"
       "############\n"
       "############\n"
       "............\n"
       "............\n",
       30},
      // Three characters on paper for two: the third starts the next line.
      {"wrap", "III", 24, 1, 37, 12, 1, 2, "..#.........\n", 60},
      // The dashed cut line 6 rows below the last line, then 30 more rows.
      {"cut", "I\n\x1dVB\x00"s, 28, 0, 36, 28, 1, 1, "########......########......\n", 66},
      // One band: two rows of one byte, then doubled both ways (m = 3), centred.
      {"raster", "\x1dv0\x00\x01\x00\x02\x00\xA5\x3C"s, 16, 0, 0, 16, 2, 1,
       "#.#..#.#........\n"
       "..####..........\n",
       2},
      {"raster doubled centred", "\x1b" "a1\x1dv0\x03\x01\x00\x01\x00\xA0"s, 20, 0, 0, 20, 3, 1,
       "..##..##............\n"
       "..##..##............\n"
       "....................\n",
       2},
      // 0xD5: the euro sign in 858, a box-drawing corner in 437, no character (a box) at
      // 0x81 in 1252.
      {"euro in 858", "\xd5\n", 12, 1, 5, 5, 7, 2,
       "..##.\n"
       ".#..#\n"
       "###..\n"
       ".#...\n"
       "###..\n"
       ".#..#\n"
       "..##.\n",
       30},
      // Accented letters: the base letter with its mark, above the empty top of a small
      // letter, above a capital, in place of the dot of an i, below for the cedilla.
      {"e acute", "\x82\n", 12, 1, 5, 5, 7, 2,
       "...#.\n"
       "..#..\n"
       ".###.\n"
       "#...#\n"
       "#####\n"
       "#....\n"
       ".###.\n",
       30},
      {"E acute", "\x90\n", 12, 1, 1, 5, 9, 2,
       "...#.\n"
       "..#..\n"
       "#####\n"
       "#....\n"
       "#....\n"
       "####.\n"
       "#....\n"
       "#....\n"
       "#####\n",
       30},
      {"i diaeresis", "\x8b\n", 12, 1, 5, 5, 7, 2,
       ".#.#.\n"
       ".....\n"
       ".##..\n"
       "..#..\n"
       "..#..\n"
       "..#..\n"
       ".###.\n",
       30},
      {"c cedilla", "\x87\n", 12, 1, 5, 5, 9, 2,
       ".....\n"
       ".....\n"
       ".###.\n"
       "#...#\n"
       "#....\n"
       "#...#\n"
       ".###.\n"
       "..#..\n"
       ".#...\n",
       30},
      {"half shade", "\xb1\n", 12, 0, 0, 12, 2, 1, "#.#.#.#.#.#.\n.#.#.#.#.#.#\n", 30},
      {"box drawing in 437", "\x1bt\x00\xd5\n"s, 12, 0, 8, 12, 8, 1,
       "............\n"
       "...#########\n"
       "...#########\n"
       ".....##.....\n"
       ".....##.....\n"
       "...#########\n"
       "...#########\n"
       ".....##.....\n",
       30},
      {"no character in 1252", "\x1bt\x10\x81\n", 12, 0, 4, 12, 18, 1,
       "............\n"
       ".##########.\n" +
           [] {
             std::string side;
             for (int i = 0; i < 14; ++i) side += ".#........#.\n";
             return side;
           }() +
           ".##########.\n"
           "............\n",
       30},
  };
  for (const auto& c : cases) {
    const PreviewPicture p = interpretEscpos(c.stream, c.dots);
    EXPECT_EQ(art(p, c.x0, c.y0, c.columns, c.rows, c.step), c.art) << c.id << "\n" << art(p, c.x0, c.y0, c.columns, c.rows, c.step);
    EXPECT_EQ(p.rows, c.height) << c.id;
  }
}

// A PNG file taken apart here: its chunks with their checksums, its image data inflated and
// its rows unfiltered (every row must carry filter 0).
struct DecodedPng {
  int width = 0, height = 0, depth = 0;
  std::string header;  // the IHDR data
  std::vector<std::string> chunkTypes;
  std::vector<std::vector<std::uint8_t>> rows;
  std::size_t compressed = 0;  // the image data's size in the file

  int pixel(int x, int y) const {
    if (depth == 8) return rows[y][x];
    return (rows[y][x / 8] >> (7 - x % 8)) & 1;
  }
};

std::uint32_t bigEndian(std::string_view s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

DecodedPng decodePng(const std::string& file) {
  DecodedPng png;
  EXPECT_EQ(file.substr(0, 8), "\x89PNG\r\n\x1a\n"s);
  std::string idat;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = bigEndian(file, at);
    const std::string type = file.substr(at + 4, 4);
    const std::string data = file.substr(at + 8, length);
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(file.data() + at + 4), length + 4);
    EXPECT_EQ(bigEndian(file, at + 8 + length), crc) << type;
    png.chunkTypes.push_back(type);
    if (type == "IHDR") png.header = data;
    if (type == "IDAT") idat += data;
    at += 12 + length;
  }
  if (png.header.size() != 13) return png;
  png.width = static_cast<int>(bigEndian(png.header, 0));
  png.height = static_cast<int>(bigEndian(png.header, 4));
  png.depth = png.header[8];
  png.compressed = idat.size();
  const std::size_t rowBytes = png.depth == 8 ? png.width : (png.width + 7) / 8;
  std::string raw(png.height * (rowBytes + 1), '\0');
  uLongf rawSize = raw.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(idat.data()), idat.size()), Z_OK);
  EXPECT_EQ(rawSize, raw.size());
  for (int y = 0; y < png.height; ++y) {
    const std::size_t at = y * (rowBytes + 1);
    EXPECT_EQ(raw[at], 0) << "filter of row " << y;
    png.rows.emplace_back(raw.begin() + at + 1, raw.begin() + at + 1 + rowBytes);
  }
  return png;
}

TEST(ReceiptPreview, OneBitPngIsThePictureScaled) {
  const PreviewPicture p = interpretEscpos("\x1b" "E\x01Hi\n\x1dVB\x00"s, 40);
  const DecodedPng png = decodePng(previewPng(p, 2));
  EXPECT_EQ(png.chunkTypes, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  // Greyscale, deflate, no filter choice, not interlaced.
  EXPECT_EQ(png.header.substr(8), "\x01\x00\x00\x00\x00"s);
  ASSERT_EQ(png.width, 80);
  ASSERT_EQ(png.height, 2 * p.rows);
  int mismatches = 0, black = 0;
  for (int y = 0; y < png.height; ++y)
    for (int x = 0; x < png.width; ++x) {
      const bool isBlack = png.pixel(x, y) == 0;  // black is a 0 bit
      black += isBlack;
      mismatches += isBlack != p.black(x / 2, y / 2);
    }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(black, 0);

  // Nothing at all: one white row of dots.
  const DecodedPng empty = decodePng(previewPng(interpretEscpos("", 8), 3));
  ASSERT_EQ(empty.height, 3);
  EXPECT_EQ(empty.rows[0], std::vector<std::uint8_t>(3, 0xFF));
}

TEST(ReceiptPreview, SmoothPngSoftensEdges) {
  // Dots 8 to 15 of 16 black on four rows; at three pixels a dot the edge goes through
  // coverage a third and two thirds.
  const PreviewPicture p = interpretEscpos("\x1dv0\x00\x02\x00\x04\x00\x00\xff\x00\xff\x00\xff\x00\xff"s, 16);
  const DecodedPng png = decodePng(previewSmoothPng(p, 3));
  EXPECT_EQ(png.header.substr(8), "\x08\x00\x00\x00\x00"s);
  ASSERT_EQ(png.width, 48);
  ASSERT_EQ(png.height, 12);
  const std::vector<int> edge = {png.pixel(21, 6), png.pixel(22, 6), png.pixel(23, 6), png.pixel(24, 6), png.pixel(25, 6), png.pixel(26, 6)};
  EXPECT_EQ(edge, (std::vector<int>{255, 255, 234, 21, 0, 0}));
  EXPECT_EQ(png.pixel(0, 0), 255);
  EXPECT_EQ(png.pixel(40, 5), 0);
}

TEST(ReceiptPreview, PngIsCompressed) {
  // A long receipt: 1,000 lines of text on 80 mm paper.
  std::string stream;
  for (int i = 0; i < 1000; ++i) stream += "Item " + std::to_string(i) + "   2 x 120.00        240.00\n";
  const PreviewPicture p = interpretEscpos(stream, 576);
  ASSERT_EQ(p.rows, 30000);
  const DecodedPng png = decodePng(previewPng(p, 2));
  const std::size_t raw = static_cast<std::size_t>(png.height) * (1 + 1152 / 8);
  EXPECT_LT(png.compressed * 10, raw) << png.compressed << " of " << raw;
}

TEST(ReceiptPreview, FeedsCutsAndWraps) {
  // ESC d 3 after a line: 90 rows at the default spacing; each copy's cut recorded.
  const PreviewPicture copies = interpretEscpos(wrapJob("A\n", {.copies = 2}), 384);
  EXPECT_EQ(copies.cuts, (std::vector<int>{126, 282}));
  EXPECT_EQ(copies.rows, 312);

  // Double size on 58 mm: 16 characters a line.
  const PreviewPicture wide = interpretEscpos("\x1d!\x11" + std::string(17, 'I'), 384);
  EXPECT_EQ(wide.rows, 2 * (48 + 6));
  EXPECT_TRUE(wide.black(15 * 24 + 10, 20)) << "the 16th character on the first line";
  EXPECT_TRUE(wide.black(10, 54 + 20)) << "the 17th on the second";

  // A band 576 dots wide on 384-dot paper: only its left 384 dots.
  const PreviewPicture band = interpretEscpos("\x1dv0\x00\x48\x00\x01\x00"s + std::string(72, '\xff'), 384);
  EXPECT_EQ(band.width, 384);
  EXPECT_EQ(art(band, 376, 0, 8, 1), "########\n");
}

TEST(ReceiptPreview, StopsAtTheRowLimit) {
  // 199,990 rows of feed, then a line that crosses the limit, a cut and more lines after it.
  std::string stream;
  for (int i = 0; i < 784; ++i) stream += "\x1bJ\xff";
  stream += "\x1bJ\x46H\nH\n\x1dVB\x00";
  for (int i = 0; i < 1000; ++i) stream += "more\n";
  const PreviewPicture p = interpretEscpos(stream, 384);
  EXPECT_EQ(p.rows, kMaxPreviewRows);
  EXPECT_TRUE(p.black(1, 199999)) << "the H's stem, drawn up to the limit";
  EXPECT_EQ(p.cuts, std::vector<int>{});
  EXPECT_EQ(p.bits.size(), static_cast<std::size_t>(kMaxPreviewRows) * 48);
}

TEST(ReceiptPreview, QrTooLargeDrawsNothingAndTheRestDraws) {
  const PreviewPicture with = interpretEscpos("A\n" + qr(std::string(3000, 'x')) + "B\n", 384);
  const PreviewPicture without = interpretEscpos("A\nB\n", 384);
  EXPECT_EQ(with.rows, 60);
  EXPECT_EQ(with.bits, without.bits);
}

// What a real barcode reader makes of the picture: each file's symbols, one a line.
std::string scan(const std::vector<std::string>& pngs) {
  EXPECT_EQ(std::system("command -v zbarimg >/dev/null"), 0) << "zbarimg is missing: run scripts/install-deps.sh";
  testing::TempDir dir;
  std::string command = "zbarimg --raw -q";
  for (std::size_t i = 0; i < pngs.size(); ++i) {
    const auto path = dir.path() / (std::to_string(i) + ".png");
    std::ofstream(path, std::ios::binary) << pngs[i];
    command += " " + path.string();
  }
  command += " 2>/dev/null";  // the reader's complaints about a missing system bus
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

std::string framed(const std::string& symbol) { return "\x1b" "a\x01\x1bJ\x28" + symbol + "\x1bJ\x28"; }

TEST(ReceiptPreview, TheTestPageScans) {
  const std::string bytes = wrapJob(testBody(TestBody::barcode, CodePage::cp858, true), {});
  // One picture, two symbols: the reader names them in an order of its own.
  std::string found = scan({previewPng(interpretEscpos(bytes, 576), 2)});
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = found.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(found.substr(at, end - at));
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"VORN-12345", "https://vorntarvik.com"}));
}

TEST(ReceiptPreview, QrSymbolsScanAtEveryLevelAndSize) {
  struct Case {
    const char* id;
    std::size_t length;
    char level;
    char module;
  } cases[] = {
      {"short, M", 20, '1', 4},
      {"version information, L", 200, '0', 3},
      {"16-bit count, Q", 400, '2', 3},
      {"H", 100, '3', 3},
      {"version 40, M", 2300, '1', 3},
  };
  std::vector<std::string> pngs;
  std::string expected;
  for (const auto& c : cases) {
    std::string data;
    for (std::size_t i = 0; i < c.length; ++i) data += "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"[(i * 7 + c.length) % 62];
    pngs.push_back(previewPng(interpretEscpos(framed(qr(data, c.level, c.module)), 576), 2));
    expected += data + "\n";
  }
  EXPECT_EQ(scan(pngs), expected);
}

TEST(ReceiptPreview, Code128ScansInEverySet) {
  // Every printable character in set B and every digit pair in set C, in symbols narrow
  // enough for 80 mm paper at one dot a module.
  std::vector<std::string> values;
  for (int from : {32, 64, 96}) {
    std::string v;
    for (int c = from; c < std::min(from + 32, 127); ++c) v += static_cast<char>(c);
    values.push_back(v);
  }
  for (int from : {0, 34, 68}) {
    std::string v = "{C";
    for (int pair = from; pair < std::min(from + 34, 100); ++pair) v += std::to_string(pair / 10) + std::to_string(pair % 10);
    values.push_back(v);
  }
  std::vector<std::string> pngs;
  std::string expected;
  for (const auto& v : values) {
    const std::string symbol = "\x1dw\x01\x1dh\x50\x1dk\x49"s + static_cast<char>(v.size()) + v;
    pngs.push_back(previewPng(interpretEscpos(framed(symbol), 576), 3));
    expected += (v.starts_with("{C") ? v.substr(2) : v) + "\n";
  }
  EXPECT_EQ(scan(pngs), expected);
}

// The page's path: the block list's bytes from the receipt bytes command, handed unchanged to
// the preview command.
TEST(ReceiptPreview, ReadsTheBytesOfARenderedReceipt) {
  HostContext host;  // no pool: the work runs at once
  Call render;
  render.args = {{"blocks", nlohmann::json::parse(R"([
                    {"kind": "text", "text": "Corner Shop", "align": "center", "bold": true, "size": 2},
                    {"kind": "hair", "heavy": true},
                    {"kind": "item", "no": "1.", "name": "Chocolate biscuits", "amount": "1,250.00", "sub": "2 x 625.00"},
                    {"kind": "net", "left": "TOTAL", "right": "€ 1,250.00"},
                    {"kind": "barcode", "value": "INV-0042"}
                  ])")},
                 {"paper", 58},
                 {"codePage", "cp858"},
                 {"job", {{"drawer", true}}}};
  auto bytes = std::make_shared<testing::Recorder>();
  receiptBlocksEscposCommand(std::move(render), bytes, host);
  ASSERT_EQ(bytes->failure, "");

  Call preview;
  preview.raw = true;
  preview.body = bytes->data;
  preview.headers = {{"x-paper-dots", "384"}, {"x-scale", "2"}};
  auto png = std::make_shared<testing::Recorder>();
  receiptPreviewPngCommand(std::move(preview), png, host);
  ASSERT_EQ(png->failure, "");
  const DecodedPng decoded = decodePng(png->data);
  EXPECT_EQ(decoded.width, 768);
  EXPECT_EQ(interpretEscpos(bytes->data, 384).cuts.size(), 1u);
  EXPECT_EQ(scan({png->data}), "INV-0042\n");
}

TEST(ReceiptPreview, TheCommand) {
  HostContext host;  // no pool: the work runs at once
  auto call = [&](std::string body, Headers headers) {
    Call c;
    c.raw = true;
    c.body = std::move(body);
    c.headers = std::move(headers);
    auto r = std::make_shared<testing::Recorder>();
    receiptPreviewPngCommand(std::move(c), r, host);
    EXPECT_EQ(r->answers, 1);
    return r;
  };
  auto sharp = call("Hi\n", {{"x-paper-dots", "384"}, {"x-scale", "2"}});
  ASSERT_EQ(sharp->failure, "");
  EXPECT_EQ(sharp->data, previewPng(interpretEscpos("Hi\n", 384), 2));
  auto smooth = call("Hi\n", {{"x-paper-dots", "384"}, {"x-smooth", "1"}});
  ASSERT_EQ(smooth->failure, "");
  EXPECT_EQ(smooth->data, previewSmoothPng(interpretEscpos("Hi\n", 384), 2));

  struct Refusal {
    const char* id;
    Headers headers;
    std::string failure;
  } refusals[] = {
      {"no paper", {}, "ipc.bad_header: \"x-paper-dots\" is missing"},
      {"paper too narrow", {{"x-paper-dots", "7"}}, "ipc.bad_header"},
      {"scale 5", {{"x-paper-dots", "384"}, {"x-scale", "5"}}, "ipc.bad_header"},
      {"smooth at scale 1", {{"x-paper-dots", "384"}, {"x-scale", "1"}, {"x-smooth", "1"}}, "ipc.bad_header"},
      {"smooth as a word", {{"x-paper-dots", "384"}, {"x-smooth", "yes"}}, "ipc.bad_header: \"x-smooth\" has the wrong type"},
  };
  for (const auto& r : refusals) EXPECT_EQ(call("Hi\n", r.headers)->failure, r.failure) << r.id;
}

}  // namespace
}  // namespace vorn::host
