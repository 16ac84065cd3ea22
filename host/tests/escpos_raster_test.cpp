// Grey pictures to raster bands: fitting to the paper, the three ways to black and white,
// trimming the white tail and cutting bands at each print speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "escpos_dump.hpp"
#include "printing/receipts/raster.hpp"

namespace vorn::host {
namespace {

using namespace printing::receipts;
using testing::hexBytes;

// A picture from rows of text: '#' black (0), '.' white (255), a digit d grey d * 25.
GreyPicture picture(std::initializer_list<const char*> rows) {
  GreyPicture g;
  for (const char* row : rows) {
    std::string r(row);
    g.width = static_cast<int>(r.size());
    for (char c : r) g.pixels.push_back(c == '#' ? 0 : c == '.' ? 255 : static_cast<std::uint8_t>((c - '0') * 25));
    ++g.height;
  }
  return g;
}

GreyPicture flat(int width, int height, std::uint8_t grey) {
  return {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, grey)};
}

std::string bitRows(const BitPicture& bits) {
  std::string out;
  for (int y = 0; y < bits.height; ++y) {
    for (int x = 0; x < bits.width; ++x)
      out += bits.rows[static_cast<std::size_t>(y) * bits.bytesPerRow + x / 8] & (0x80 >> (x % 8)) ? '#' : '.';
    out += '\n';
  }
  return out;
}

TEST(EscposRaster, FitWidthCentresNarrowAndCutsWidePictures) {
  GreyPicture wide = flat(400, 2, 255);
  for (int y = 0; y < 2; ++y) wide.pixels[static_cast<std::size_t>(y) * 400 + 383] = wide.pixels[static_cast<std::size_t>(y) * 400 + 384] = 0;
  GreyPicture cut = fitWidth(wide, 384);
  ASSERT_EQ(cut.width, 384);
  EXPECT_EQ(cut.pixels[383], 0) << "the left 384 dots stay";
  EXPECT_EQ(std::count(cut.pixels.begin(), cut.pixels.end(), 0), 2) << "the right 16 dots are gone";

  GreyPicture narrow = fitWidth(flat(300, 1, 0), 384);
  ASSERT_EQ(narrow.pixels.size(), 384u);
  EXPECT_EQ(std::count(narrow.pixels.begin(), narrow.pixels.begin() + 42, 255), 42) << "42 white dots on the left";
  EXPECT_EQ(narrow.pixels[42], 0);
  EXPECT_EQ(narrow.pixels[341], 0);
  EXPECT_EQ(narrow.pixels[342], 255);
}

TEST(EscposRaster, ThresholdAverageAndDither) {
  // Threshold: strictly below the level is black.
  const GreyPicture steps = {4, 1, {159, 160, 0, 255}};
  EXPECT_EQ(bitRows(toBits(steps, {BitMode::threshold, 160, 8})), "#.#.\n");
  // Rows of 11 dots fill a second byte in part; levels at and past the ends.
  const GreyPicture odd = {11, 2, {0,   255, 1,   254, 0,   0,   0,   0,   255, 0,   255,
                                   255, 0,   255, 255, 255, 255, 255, 255, 255, 255, 0}};
  EXPECT_EQ(bitRows(toBits(odd, {BitMode::threshold, 160, 8})), "#.#.####.#.\n.#........#\n");
  EXPECT_EQ(bitRows(toBits(odd, {BitMode::threshold, 0, 8})), "...........\n...........\n");
  EXPECT_EQ(bitRows(toBits(odd, {BitMode::threshold, -5, 8})), "...........\n...........\n");
  EXPECT_EQ(bitRows(toBits(odd, {BitMode::threshold, 255, 8})), "#.######.#.\n.#........#\n");
  EXPECT_EQ(bitRows(toBits(odd, {BitMode::threshold, 256, 8})), "###########\n###########\n");
  EXPECT_EQ(bitRows(toBits(odd, {BitMode::threshold, 1000, 8})), "###########\n###########\n");

  // Average: mean grey plus the darkness offset, clamped to 128..250; at or below is black.
  // Mean 230: at darkness 8 the threshold is 230 itself.
  GreyPicture mean230 = {5, 1, {230, 231, 229, 250, 210}};
  EXPECT_EQ(bitRows(toBits(mean230, {BitMode::average, 160, 8})), "#.#.#\n");
  EXPECT_EQ(bitRows(toBits(mean230, {BitMode::average, 160, 9})), "###.#\n") << "242";
  // Darkness 1: 230 - 125 = 105, raised to 128.
  GreyPicture low = {6, 1, {128, 129, 230, 231, 255, 255}};
  EXPECT_EQ(bitRows(toBits(low, {BitMode::average, 160, 1})), "#.....\n");
  EXPECT_EQ(darknessLevel(std::nan("")), 8);
  EXPECT_EQ(darknessLevel(0), 1);
  EXPECT_EQ(darknessLevel(11), 10);
  EXPECT_EQ(darknessOffset(7.4), -25);
  EXPECT_EQ(bitRows(toBits(GreyPicture{}, {BitMode::average, 160, 8})), "") << "an empty picture reads as white";

  // Dither: the error of each pixel spreads right and down, so an even mid grey alternates.
  EXPECT_EQ(bitRows(toBits(flat(4, 1, 128), {BitMode::dither, 160, 8})), ".#.#\n");
  EXPECT_EQ(bitRows(toBits(flat(4, 2, 64), {BitMode::dither, 160, 8})), "####\n#.#.\n");
}

TEST(EscposRaster, TrimDropsTheWhiteTailOnly) {
  GreyPicture g = flat(8, 100, 255);
  g.pixels[0] = 0;                // a dot on the first row
  g.pixels[59 * 8 + 7] = 0;       // and on row 59: the last 40 rows are white
  BitPicture trimmed = trim(toBits(g, {}));
  EXPECT_EQ(trimmed.height, 60);
  EXPECT_EQ(trimmed.rows.size(), 60u);
  EXPECT_EQ(trim(toBits(flat(8, 5, 255), {})).height, 0);
}

TEST(EscposRaster, BandsAtEachSpeed) {
  const GreyPicture black = flat(16, 100, 0);
  for (auto [speed, rows, count] : {std::tuple{Speed::slower, 4, 25}, {Speed::slow, 8, 13}, {Speed::normal, 24, 5}}) {
    Bytes job = rasterJob(black, *paperOf(58), speed, {});
    // Each band: the command's 8 bytes and 48 bytes a row (384 dots).
    const std::size_t last = static_cast<std::size_t>(100 - (count - 1) * rows);
    EXPECT_EQ(job.size(), static_cast<std::size_t>(count) * 8 + 100 * 48) << rows;
    EXPECT_EQ(hexBytes(job.substr(0, 8)), "1D 76 30 00 30 00 " + hexBytes(std::string(1, static_cast<char>(rows))) + " 00");
    const std::size_t lastAt = static_cast<std::size_t>(count - 1) * (8 + static_cast<std::size_t>(rows) * 48);
    EXPECT_EQ(static_cast<unsigned char>(job[lastAt + 6]), last) << rows;
  }
  EXPECT_EQ(bands(toBits(flat(8, 3, 0), {}), 0).size(), 3 * 9u) << "a band height of 0 is one row";
  EXPECT_EQ(bandRows(Speed::normal), 24);
}

TEST(EscposRaster, APictureAsBands) {
  // 10 dots wide on a 2-byte row, fitted onto 58 mm paper (centred: 187 white dots first).
  const GreyPicture g = picture({"#........#", "..######..", "..........", ".........."});
  EXPECT_EQ(testing::escposDump(bands(trim(toBits(g, {})), 1)),
            "GS v 0 x=2 y=1\n#........#......\nGS v 0 x=2 y=1\n..######........\n");
  Bytes fitted = rasterJob(g, *paperOf(58), Speed::normal, {});
  ASSERT_EQ(fitted.size(), 8 + 2 * 48u);
  EXPECT_EQ(hexBytes(fitted.substr(8 + 23, 2)), "10 08") << "dots 187 and 196";
}


TEST(EscposRaster, TestPictures) {
  const GreyPicture grid = widthGrid(576);
  ASSERT_EQ(grid.height, 150);
  auto at = [&](int x, int y) { return grid.pixels[static_cast<std::size_t>(y) * grid.width + x]; };
  struct Dot {
    const char* id;
    int x, y;
    int grey;
  } dots[] = {
      {"border-top", 300, 1, 0},          {"border-right", 574, 140, 0},     {"inside", 300, 30, 255},
      {"tick-0-is-long", 0, 29, 0},       {"tick-10-is-long", 80, 29, 0},    {"tick-10-ends", 80, 30, 255},
      {"tick-5-is-middle", 40, 21, 0},    {"tick-5-ends", 40, 22, 255},      {"tick-1-is-short", 8, 11, 0},
      {"tick-1-ends", 8, 12, 255},        {"between-ticks", 9, 5, 255},      {"mark-58-first", 376, 40, 0},
      {"mark-58-last", 379, 147, 0},      {"mark-58-after", 380, 40, 255},   {"mark-80", 571, 40, 0},
      {"solid", 300, 60, 0},              {"solid-margin", 7, 60, 255},      {"checker-even", 300, 80, 0},
      {"checker-odd", 301, 80, 255},      {"lines-on", 300, 110, 0},         {"lines-off", 301, 110, 255},
      {"lines-last", 564, 110, 0},
  };
  for (const auto& d : dots) EXPECT_EQ(at(d.x, d.y), d.grey) << d.id;
  const GreyPicture narrow = widthGrid(384);
  EXPECT_EQ(narrow.pixels[40 * 384 + 376], 0) << "the 58 mm mark on 58 mm paper";

  // The darkness strip at level 5 (threshold 176) and 10 (251): which cells print inside.
  const GreyPicture strip = darknessStrip(384);
  const Bytes body = darknessLevelsBody(*paperOf(58), Speed::normal, CodePage::cp858);
  const std::string dump = testing::escposDump(body);
  std::string cellsAt5, cellsAt10;
  for (int r = 0; r < 10; ++r) {
    const std::uint8_t inside = strip.pixels[15 * 384 + r * 38 + 19];
    cellsAt5 += inside < 176 ? '#' : '.';
    cellsAt10 += inside < 251 ? '#' : '.';
  }
  EXPECT_EQ(cellsAt5, "...#######");
  EXPECT_EQ(cellsAt10, ".#########");
  EXPECT_EQ(dump.substr(0, 52), "ESC t 13 ESC E 01 \"Darkness levels 5 to 10\" LF\nESC E");
  const std::size_t level5 = dump.find("\"Level 5\" LF\nGS v 0 x=48 y=24\n");
  ASSERT_NE(level5, std::string::npos);
  // Row 15 of the level 5 strip: cells 0 to 2 framed white, the rest black.
  const std::string row15 = dump.substr(level5 + 30 + 15 * 385, 384);
  EXPECT_EQ(row15.substr(0, 40), "#" + std::string(36, '.') + "##" + ".");
  EXPECT_EQ(row15.substr(3 * 38, 38), std::string(38, '#'));
  EXPECT_NE(dump.find("\"Level 10\" LF"), std::string::npos);
}

}  // namespace
}  // namespace vorn::host
