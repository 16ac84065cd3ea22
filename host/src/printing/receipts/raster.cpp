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
  static constexpr int kOffsets[] = {-125, -110, -95, -80, -65, -50, -25, 0, 12, 24};
  return kOffsets[darknessLevel(darkness) - 1];
}

GreyPicture fitWidth(const GreyPicture& grey, int dots) {
  if (grey.width == dots) return grey;
  GreyPicture out{dots, grey.height, std::vector<std::uint8_t>(static_cast<std::size_t>(dots) * grey.height, 255)};
  const int copied = std::min(grey.width, dots);
  const int offset = grey.width < dots ? (dots - grey.width) / 2 : 0;
  for (int y = 0; y < grey.height; ++y)
    std::memcpy(&out.pixels[static_cast<std::size_t>(y) * dots + offset],
                &grey.pixels[static_cast<std::size_t>(y) * grey.width], static_cast<std::size_t>(copied));
  return out;
}

BitPicture toBits(const GreyPicture& grey, const BitOptions& options) {
  BitPicture bits{grey.width, grey.height, (grey.width + 7) / 8, {}};
  bits.rows.assign(static_cast<std::size_t>(bits.bytesPerRow) * grey.height, 0);
  auto setBlack = [&](int x, int y) {
    bits.rows[static_cast<std::size_t>(y) * bits.bytesPerRow + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  };
  const std::size_t count = grey.pixels.size();
  switch (options.mode) {
    case BitMode::threshold:
      for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x)
          if (grey.pixels[static_cast<std::size_t>(y) * grey.width + x] < options.level) setBlack(x, y);
      break;
    case BitMode::average: {
      std::uint64_t sum = 0;
      for (std::uint8_t p : grey.pixels) sum += p;
      const int mean = count == 0 ? 255 : static_cast<int>(sum / count);
      const int threshold = std::clamp(mean + darknessOffset(options.darkness), 128, 250);
      for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x)
          if (grey.pixels[static_cast<std::size_t>(y) * grey.width + x] <= threshold) setBlack(x, y);
      break;
    }
    case BitMode::dither: {
      std::vector<double> v(grey.pixels.begin(), grey.pixels.end());
      const int w = grey.width, h = grey.height;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const std::size_t i = static_cast<std::size_t>(y) * w + x;
          double error;
          if (v[i] < 128) {
            setBlack(x, y);
            error = v[i];
          } else {
            error = v[i] - 255;
          }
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
  const int band = std::clamp(rows, 1, 255);
  Bytes out;
  for (int y = 0; y < bits.height; y += band) {
    const int n = std::min(band, bits.height - y);
    const auto* start = reinterpret_cast<const char*>(bits.rows.data()) + static_cast<std::size_t>(y) * bits.bytesPerRow;
    out += cmd::rasterBand(bits.bytesPerRow, n, std::string_view(start, static_cast<std::size_t>(n) * bits.bytesPerRow));
  }
  return out;
}

Bytes rasterJob(const GreyPicture& grey, const Paper& paper, Speed speed, const BitOptions& options) {
  return bands(trim(toBits(fitWidth(grey, paper.dots), options)), bandRows(speed));
}

}  // namespace vorn::host::printing::receipts
