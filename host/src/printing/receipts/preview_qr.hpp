// The preview's own QR symbols (model 2, byte mode), drawn from the data a printer would
// store, so the previewed symbol scans like the printed one. Pure; any thread.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace vorn::host::printing::receipts {

enum class QrLevel { L, M, Q, H };

// Modules row by row, true for dark; the side is 17 + 4 × version. Nothing when the data
// is more than version 40 holds at the level.
struct QrSymbol {
  int side = 0;
  std::vector<bool> dark;
  bool at(int x, int y) const { return dark[static_cast<std::size_t>(y) * side + x]; }
};
std::optional<QrSymbol> makeQr(std::string_view data, QrLevel level);

}  // namespace vorn::host::printing::receipts
