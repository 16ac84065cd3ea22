// The receipt preview: an ESC/POS stream read back the way a thermal printer reads it (text
// in the printer's font and code page, sizes, alignment, bold, underline, raster bands,
// Code 128 and QR symbols, feeds and cuts) onto a picture of the paper's width, and that
// picture as a PNG file. The page shows the very bytes it is about to send. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::host::printing::receipts {

// No preview grows beyond this many rows; drawing stops there.
inline constexpr int kMaxPreviewRows = 200000;

// One bit a dot, set for black, the most significant bit leftmost.
struct PreviewPicture {
  int width = 0;  // dots
  int bytesPerRow = 0;
  int rows = 0;
  std::vector<std::uint8_t> bits;  // at least rows × bytesPerRow bytes
  std::vector<int> cuts;           // the rows at which the paper is cut

  bool black(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < rows &&
           ((bits[static_cast<std::size_t>(y) * bytesPerRow + x / 8] >> (7 - x % 8)) & 1) != 0;
  }
};

// The stream drawn on paper `paperDots` wide (at least 8).
PreviewPicture interpretEscpos(std::string_view bytes, int paperDots);

// A 1-bit greyscale PNG, each dot scale × scale pixels (scale at least 1).
std::string previewPng(const PreviewPicture& picture, int scale);
// An 8-bit greyscale PNG with softened edges, scale 2 to 4.
std::string previewSmoothPng(const PreviewPicture& picture, int scale);

}  // namespace vorn::host::printing::receipts
