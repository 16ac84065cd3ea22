// Receipt pictures: grey pixels drawn by the page turned into black-and-white dots and sent as
// raster bands. The page draws (it has the browser); everything from the grey picture on is
// here. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printing/receipts/escpos.hpp"

namespace vorn::host::printing::receipts {

// One byte a pixel, 0 black to 255 white, rows top to bottom.
struct GreyPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// Grey pixels held elsewhere (a request's body): the same layout as GreyPicture, not owned.
struct GreyView {
  int width = 0;
  int height = 0;
  const std::uint8_t* pixels = nullptr;
};

// A set bit is a black dot; the most significant bit is the leftmost pixel.
struct BitPicture {
  int width = 0;
  int height = 0;
  int bytesPerRow = 0;
  std::vector<std::uint8_t> rows;
};

// The tallest picture a receipt may be, in printer rows.
inline constexpr int kMaxPictureRows = 12000;

enum class Speed { normal, slow, slower };
std::optional<Speed> speedNamed(std::string_view name);
int bandRows(Speed speed);  // 24, 8, 4

enum class BitMode { threshold, average, dither };
std::optional<BitMode> bitModeNamed(std::string_view name);

struct BitOptions {
  BitMode mode = BitMode::threshold;
  int level = 160;     // threshold: a pixel below it is black
  double darkness = 8;  // average: 1 lightest .. 10 darkest, anything else read as the scale says
};

// The darkness level (rounded, within 1..10; not a number counts as 8) and its offset.
int darknessLevel(double darkness);
int darknessOffset(double darkness);

// Exactly `dots` wide: a narrower picture centred, a wider one cut on the right.
GreyPicture fitWidth(const GreyPicture& grey, int dots);
BitPicture toBits(const GreyPicture& grey, const BitOptions& options);
BitPicture toBits(GreyView grey, const BitOptions& options);
// Drops the all-white rows at the bottom.
BitPicture trim(BitPicture bits);
// One GS v 0 band per `rows` rows (kept within 1..255), the last one shorter.
Bytes bands(const BitPicture& bits, int rows);
// Bands of trim of to-bits of fit-width; the job wrapper is the caller's. A picture already
// the paper's width is read where it lies.
Bytes rasterJob(const GreyPicture& grey, const Paper& paper, Speed speed, const BitOptions& options);
Bytes rasterJob(GreyView grey, const Paper& paper, Speed speed, const BitOptions& options);

// The printer settings page's test pictures. The width grid: a 150-row frame with a ruler,
// a mark at the edge of each paper width that fits, and black, checkerboard and line fields.
GreyPicture widthGrid(int dots);
// Ten framed cells from white to black, 30 rows.
GreyPicture darknessStrip(int dots);
// The width grid as bands (threshold 160) and the darkness strip at levels 5 to 10, each
// under its "Level" line: test bodies for the job wrapper.
Bytes widthGridBody(const Paper& paper, Speed speed);
Bytes darknessLevelsBody(const Paper& paper, Speed speed, CodePage page);

}  // namespace vorn::host::printing::receipts
