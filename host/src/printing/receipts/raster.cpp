/*
 * Turns grey pictures into the bands of dots a receipt printer takes. A job runs in a fixed order:
 * fit the picture to the paper's width, turn its greys into packed bits, drop the white rows at
 * the bottom, then cut the rest into bands whose height depends on the speed. The GreyPicture
 * overloads only lend their pixels as a view, so the picture must stay alive until the call
 * returns. The test pictures are painted on a white canvas and take the same path.
 */
#include "printing/receipts/raster.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorn::host::printing::receipts {

std::optional<Speed> speedNamed(std::string_view name) {
  if (name == "normal") return Speed::normal;
  if (name == "slow") return Speed::slow;
  if (name == "slower") return Speed::slower;
  return std::nullopt;
}

// Fewer rows a band means more and smaller commands for the same picture: 48 rows make 2 bands at
// normal, 6 at slow and 12 at slower.
int bandRows(Speed speed) {
  switch (speed) {
    case Speed::slow: return 8;
    case Speed::slower: return 4;
    case Speed::normal: break;
  }
  return 24;
}

std::optional<BitMode> bitModeNamed(std::string_view name) {
  if (name == "threshold") return BitMode::threshold;
  if (name == "average") return BitMode::average;
  if (name == "dither") return BitMode::dither;
  return std::nullopt;
}

int darknessLevel(double darkness) {
  if (!std::isfinite(darkness)) return 8;
  return static_cast<int>(std::clamp(std::round(darkness), 1.0, 10.0));
}

int darknessOffset(double darkness) {
  // Indexed by the level less one, so level 8 shifts nothing and level 1 shifts by -125; the clamp
  // in darknessLevel keeps the index within 0..9.
  static constexpr int kOffsets[] = {-125, -110, -95, -80, -65, -50, -25, 0, 12, 24};
  return kOffsets[darknessLevel(darkness) - 1];
}

GreyPicture fitWidth(const GreyPicture& grey, int dots) {
  if (grey.width == dots) return grey;
  // Starting all white leaves the margins blank. A 384-dot picture on 576 dots lands at offset 96;
  // a 600-dot one starts at 0 and loses its last 24 dots.
  GreyPicture out{dots, grey.height, std::vector<std::uint8_t>(static_cast<std::size_t>(dots) * grey.height, 255)};
  const int copied = std::min(grey.width, dots);
  const int offset = grey.width < dots ? (dots - grey.width) / 2 : 0;
  for (int y = 0; y < grey.height; ++y)
    std::memcpy(&out.pixels[static_cast<std::size_t>(y) * dots + offset],
                &grey.pixels[static_cast<std::size_t>(y) * grey.width], static_cast<std::size_t>(copied));
  return out;
}

namespace {

GreyView viewOf(const GreyPicture& grey) { return {grey.width, grey.height, grey.pixels.data()}; }

// Each row's pixels at or below `cut` as black dots, eight pixels to a byte.
void blackAtOrBelow(GreyView grey, int cut, BitPicture& bits) {
  for (int y = 0; y < grey.height; ++y) {
    const std::uint8_t* row = grey.pixels + static_cast<std::size_t>(y) * grey.width;
    std::uint8_t* out = bits.rows.data() + static_cast<std::size_t>(y) * bits.bytesPerRow;
    for (int x = 0; x < grey.width; x += 8) {
      // A row's last byte may cover fewer than eight pixels; its unused low bits stay 0, which is
      // white. Ten pixels take two bytes, the second using only bits 7 and 6.
      const int n = std::min(8, grey.width - x);
      unsigned byte = 0;
      for (int i = 0; i < n; ++i) byte |= static_cast<unsigned>(row[x + i] <= cut) << (7 - i);
      out[x / 8] = static_cast<std::uint8_t>(byte);
    }
  }
}

}  // namespace

BitPicture toBits(const GreyPicture& grey, const BitOptions& options) { return toBits(viewOf(grey), options); }

BitPicture toBits(GreyView grey, const BitOptions& options) {
  BitPicture bits{grey.width, grey.height, (grey.width + 7) / 8, {}};
  bits.rows.assign(static_cast<std::size_t>(bits.bytesPerRow) * grey.height, 0);
  const std::size_t count = static_cast<std::size_t>(grey.width) * grey.height;
  switch (options.mode) {
    case BitMode::threshold:
      // Below the level is at or below the level less one; a level outside 0..256 acts as
      // its nearest end (nothing or everything black).
      blackAtOrBelow(grey, std::clamp(options.level, 0, 256) - 1, bits);
      break;
    case BitMode::average: {
      std::uint64_t sum = 0;
      for (std::size_t i = 0; i < count; ++i) sum += grey.pixels[i];
      // An empty picture takes 255 here instead of dividing by zero.
      const int mean = count == 0 ? 255 : static_cast<int>(sum / count);
      // The cap of 250 keeps pure white pixels white at every darkness. A mean of 200 gives a cut
      // of 224 at level 10; at level 1 the sum is 75, raised to 128.
      blackAtOrBelow(grey, std::clamp(mean + darknessOffset(options.darkness), 128, 250), bits);
      break;
    }
    case BitMode::dither: {
      auto setBlack = [&](int x, int y) {
        bits.rows[static_cast<std::size_t>(y) * bits.bytesPerRow + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      };
      // Kept as doubles, since a pixel collects fractions of its neighbours' errors and may leave
      // 0..255 before its turn comes.
      std::vector<double> v(grey.pixels, grey.pixels + count);
      const int w = grey.width, h = grey.height;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const std::size_t i = static_cast<std::size_t>(y) * w + x;
          double error;
          // Floyd-Steinberg: what the printed dot gets wrong is handed to pixels not visited yet,
          // so the average grey holds. A pixel of 100 prints black and leaves 100, of which 43.75
          // goes right; one of 200 stays white and leaves -55, which darkens its neighbours.
          if (v[i] < 128) {
            setBlack(x, y);
            error = v[i];
          } else {
            error = v[i] - 255;
          }
          // The edge checks also keep a share from spilling into the next row's far end, which
          // lies next to this one in memory. Shares past an edge are dropped.
          if (x + 1 < w) v[i + 1] += error * 7 / 16;
          if (y + 1 < h) {
            if (x > 0) v[i + w - 1] += error * 3 / 16;
            v[i + w] += error * 5 / 16;
            if (x + 1 < w) v[i + w + 1] += error * 1 / 16;
          }
        }
      break;
    }
  }
  return bits;
}

// An all-white picture ends with height 0 and no rows, and bands then makes no bytes from it.
BitPicture trim(BitPicture bits) {
  int height = bits.height;
  auto white = [&](int y) {
    auto row = bits.rows.begin() + static_cast<std::ptrdiff_t>(y) * bits.bytesPerRow;
    return std::all_of(row, row + bits.bytesPerRow, [](std::uint8_t b) { return b == 0; });
  };
  while (height > 0 && white(height - 1)) --height;
  bits.height = height;
  bits.rows.resize(static_cast<std::size_t>(height) * bits.bytesPerRow);
  return bits;
}

Bytes bands(const BitPicture& bits, int rows) {
  // A step of 0 would keep the loop below from ever ending. With 24, a picture of 100 rows gives
  // four full bands and one of 4.
  const int band = std::clamp(rows, 1, 255);
  Bytes out;
  out.reserve(bits.rows.size() + 8 * static_cast<std::size_t>(bits.height / band + 1));
  for (int y = 0; y < bits.height; y += band) {
    const int n = std::min(band, bits.height - y);
    const auto* start = reinterpret_cast<const char*>(bits.rows.data()) + static_cast<std::size_t>(y) * bits.bytesPerRow;
    out += cmd::rasterBand(bits.bytesPerRow, n, std::string_view(start, static_cast<std::size_t>(n) * bits.bytesPerRow));
  }
  return out;
}

Bytes rasterJob(const GreyPicture& grey, const Paper& paper, Speed speed, const BitOptions& options) {
  return rasterJob(viewOf(grey), paper, speed, options);
}

Bytes rasterJob(GreyView grey, const Paper& paper, Speed speed, const BitOptions& options) {
  if (grey.width == paper.dots) return bands(trim(toBits(grey, options)), bandRows(speed));
  // fitWidth needs a picture that owns its pixels, so a view of another width is copied first.
  const GreyPicture fitted = fitWidth(
      GreyPicture{grey.width, grey.height,
                  std::vector<std::uint8_t>(grey.pixels, grey.pixels + static_cast<std::size_t>(grey.width) * grey.height)},
      paper.dots);
  return bands(trim(toBits(viewOf(fitted), options)), bandRows(speed));
}

namespace {

struct Canvas {
  GreyPicture grey;
  Canvas(int width, int height)
      : grey{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 255)} {}
  // Clips to the canvas, so a shape may run past an edge without writing outside the pixels.
  void fill(int x0, int y0, int x1, int y1, std::uint8_t value) {  // [x0, x1) x [y0, y1)
    for (int y = std::max(y0, 0); y < std::min(y1, grey.height); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, grey.width); ++x)
        grey.pixels[static_cast<std::size_t>(y) * grey.width + x] = value;
  }
};

}  // namespace

GreyPicture widthGrid(int dots) {
  constexpr int kRows = 150, kBorder = 2;
  Canvas c(dots, kRows);
  c.fill(0, 0, dots, kBorder, 0);
  c.fill(0, kRows - kBorder, dots, kRows, 0);
  c.fill(0, 0, kBorder, kRows, 0);
  c.fill(dots - kBorder, 0, dots, kRows, 0);
  for (int x = 0, tick = 0; x < dots; x += 8, ++tick) {
    // Ticks stand 8 dots apart: the longest come every 80 dots, the middle ones halfway between
    // them.
    const int length = tick % 10 == 0 ? 28 : tick % 5 == 0 ? 20 : 10;
    c.fill(x, kBorder, x + 1, kBorder + length, 0);
  }
  for (int width : {384, 576})
    if (width <= dots) c.fill(width - 8, 2, width - 4, 148, 0);
  c.fill(8, 50, dots - 8, 70, 0);
  for (int y = 78; y < 98; ++y)
    for (int x = 8; x < dots - 8; ++x)
      if ((x + y) % 2 == 0) c.fill(x, y, x + 1, y + 1, 0);
  for (int x = 8; x < dots - 8; x += 4) c.fill(x, 106, x + 1, 126, 0);
  return c.grey;
}

GreyPicture darknessStrip(int dots) {
  constexpr int kRows = 30;
  Canvas c(dots, kRows);
  // Whole dots only: 576 gives cells of 57 and leaves 6 white dots at the right end.
  const int cell = dots / 10;
  for (int r = 0; r < 10; ++r) {
    const int x = r * cell;
    c.fill(x, 0, x + cell, kRows, 0);
    // Filling one dot inside the black cell leaves its frame, without which the white cell would
    // not show on paper. The greys run 255, 227 and so on down to 0.
    c.fill(x + 1, 1, x + cell - 1, kRows - 1,
           static_cast<std::uint8_t>(std::lround(255.0 - r * 255.0 / 9.0)));
  }
  return c.grey;
}

Bytes widthGridBody(const Paper& paper, Speed speed) {
  return rasterJob(widthGrid(paper.dots), paper, speed, {BitMode::threshold, 160, 8});
}

Bytes darknessLevelsBody(const Paper& paper, Speed speed, CodePage page) {
  Bytes out = cmd::selectCodePage(page);
  out += cmd::bold(true) + "Darkness levels 5 to 10" + cmd::LF + cmd::bold(false);
  const GreyPicture strip = darknessStrip(paper.dots);
  for (int level = 5; level <= 10; ++level) {
    out += "Level " + std::to_string(level) + cmd::LF;
    // The average mode's sum with 240 in the mean's place. The 1 is added because threshold
    // blackens below its level, while average blackens at or below its cut: level 5 gives 175, so
    // 176.
    const int threshold = std::min(250, std::max(128, 240 + darknessOffset(level))) + 1;
    out += rasterJob(strip, paper, speed, {BitMode::threshold, threshold, 8});
  }
  return out;
}

}  // namespace vorn::host::printing::receipts
