#include "printing/receipts/preview_qr.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace vorn::host::printing::receipts {
namespace {

// Error-correction codewords per block and the number of blocks, by level (L, M, Q, H) and
// version (index 0 unused).
constexpr std::array<std::array<int, 41>, 4> kEccPerBlock = {{
    {-1, 7,  10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {-1, 13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
}};
constexpr std::array<std::array<int, 41>, 4> kBlocks = {{
    {-1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 4, 6, 6, 6, 6, 7, 8,
     8, 9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {-1, 1, 1, 1, 2, 2, 4, 4, 4, 5, 5, 5, 8, 9, 9, 10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {-1, 1, 1, 2, 2, 4, 4, 6, 6, 8, 8, 8, 10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {-1, 1, 1, 2, 4, 4, 4, 5, 6, 8, 8, 11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81},
}};

int levelIndex(QrLevel level) { return static_cast<int>(level); }
// The two bits of the format information: L 01, M 00, Q 11, H 10.
int formatBits(QrLevel level) {
  switch (level) {
    case QrLevel::L: return 1;
    case QrLevel::M: return 0;
    case QrLevel::Q: return 3;
    case QrLevel::H: return 2;
  }
  return 0;
}

// Modules left for data and error correction once the function patterns are placed.
int rawModules(int version) {
  int result = (16 * version + 128) * version + 64;
  if (version >= 2) {
    int align = version / 7 + 2;
    result -= (25 * align - 10) * align - 55;
    if (version >= 7) result -= 36;
  }
  return result;
}

int dataCodewords(int version, QrLevel level) {
  const int l = levelIndex(level);
  return rawModules(version) / 8 - kEccPerBlock[l][version] * kBlocks[l][version];
}

std::vector<int> alignmentPositions(int version) {
  if (version == 1) return {};
  const int count = version / 7 + 2;
  const int step = (version * 8 + count * 3 + 5) / (count * 4 - 4) * 2;
  std::vector<int> out(count);
  out[0] = 6;
  for (int i = count - 1, pos = version * 4 + 10; i >= 1; --i, pos -= step) out[i] = pos;
  return out;
}

// GF(256) over x^8 + x^4 + x^3 + x^2 + 1.
std::uint8_t gfMultiply(std::uint8_t x, std::uint8_t y) {
  int z = 0;
  for (int i = 7; i >= 0; --i) {
    z = (z << 1) ^ ((z >> 7) * 0x11D);
    z ^= ((y >> i) & 1) * x;
  }
  return static_cast<std::uint8_t>(z);
}

std::vector<std::uint8_t> rsDivisor(int degree) {
  std::vector<std::uint8_t> result(degree, 0);
  result[degree - 1] = 1;
  std::uint8_t root = 1;
  for (int i = 0; i < degree; ++i) {
    for (int j = 0; j < degree; ++j) {
      result[j] = gfMultiply(result[j], root);
      if (j + 1 < degree) result[j] ^= result[j + 1];
    }
    root = gfMultiply(root, 0x02);
  }
  return result;
}

std::vector<std::uint8_t> rsRemainder(const std::vector<std::uint8_t>& data, const std::vector<std::uint8_t>& divisor) {
  std::vector<std::uint8_t> result(divisor.size(), 0);
  for (std::uint8_t b : data) {
    std::uint8_t factor = b ^ result[0];
    result.erase(result.begin());
    result.push_back(0);
    for (std::size_t i = 0; i < result.size(); ++i) result[i] ^= gfMultiply(divisor[i], factor);
  }
  return result;
}

class Grid {
 public:
  explicit Grid(int version) : side_(version * 4 + 17), dark_(side_ * side_, false), fixed_(side_ * side_, false) {}
  int side() const { return side_; }
  bool dark(int x, int y) const { return dark_[y * side_ + x]; }
  bool fixed(int x, int y) const { return fixed_[y * side_ + x]; }
  void setFunction(int x, int y, bool isDark) {
    dark_[y * side_ + x] = isDark;
    fixed_[y * side_ + x] = true;
  }
  void set(int x, int y, bool isDark) { dark_[y * side_ + x] = isDark; }
  void flip(int x, int y) { dark_[y * side_ + x] = !dark_[y * side_ + x]; }
  const std::vector<bool>& modules() const { return dark_; }

 private:
  int side_;
  std::vector<bool> dark_;
  std::vector<bool> fixed_;
};

void drawFinder(Grid& g, int cx, int cy) {
  for (int dy = -4; dy <= 4; ++dy)
    for (int dx = -4; dx <= 4; ++dx) {
      int x = cx + dx, y = cy + dy;
      if (x < 0 || y < 0 || x >= g.side() || y >= g.side()) continue;
      int dist = std::max(std::abs(dx), std::abs(dy));
      g.setFunction(x, y, dist != 2 && dist != 4);
    }
}

void drawAlignment(Grid& g, int cx, int cy) {
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) g.setFunction(cx + dx, cy + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
}

void drawFormat(Grid& g, QrLevel level, int mask) {
  const int data = formatBits(level) << 3 | mask;
  int rem = data;
  for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 0x537);
  const int bits = (data << 10 | rem) ^ 0x5412;
  auto bit = [&](int i) { return ((bits >> i) & 1) != 0; };
  const int s = g.side();
  for (int i = 0; i <= 5; ++i) g.setFunction(8, i, bit(i));
  g.setFunction(8, 7, bit(6));
  g.setFunction(8, 8, bit(7));
  g.setFunction(7, 8, bit(8));
  for (int i = 9; i < 15; ++i) g.setFunction(14 - i, 8, bit(i));
  for (int i = 0; i < 8; ++i) g.setFunction(s - 1 - i, 8, bit(i));
  for (int i = 8; i < 15; ++i) g.setFunction(8, s - 15 + i, bit(i));
  g.setFunction(8, s - 8, true);  // the dark module
}

void drawVersion(Grid& g, int version) {
  if (version < 7) return;
  int rem = version;
  for (int i = 0; i < 12; ++i) rem = (rem << 1) ^ ((rem >> 11) * 0x1F25);
  const long bits = static_cast<long>(version) << 12 | rem;
  for (int i = 0; i < 18; ++i) {
    const bool b = ((bits >> i) & 1) != 0;
    const int a = g.side() - 11 + i % 3, c = i / 3;
    g.setFunction(a, c, b);
    g.setFunction(c, a, b);
  }
}

void drawFunctionPatterns(Grid& g, int version, QrLevel level) {
  const int s = g.side();
  for (int i = 0; i < s; ++i) {
    g.setFunction(6, i, i % 2 == 0);
    g.setFunction(i, 6, i % 2 == 0);
  }
  drawFinder(g, 3, 3);
  drawFinder(g, s - 4, 3);
  drawFinder(g, 3, s - 4);
  const std::vector<int> pos = alignmentPositions(version);
  const std::size_t n = pos.size();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      if ((i == 0 && j == 0) || (i == 0 && j == n - 1) || (i == n - 1 && j == 0)) continue;
      drawAlignment(g, pos[i], pos[j]);
    }
  drawFormat(g, level, 0);  // reserves the places; redrawn with the chosen mask
  drawVersion(g, version);
}

void placeCodewords(Grid& g, const std::vector<std::uint8_t>& codewords) {
  const int s = g.side();
  std::size_t i = 0;
  const std::size_t total = codewords.size() * 8;
  for (int right = s - 1; right >= 1; right -= 2) {
    if (right == 6) right = 5;
    for (int vert = 0; vert < s; ++vert) {
      for (int j = 0; j < 2; ++j) {
        const int x = right - j;
        const bool upward = ((right + 1) & 2) == 0;
        const int y = upward ? s - 1 - vert : vert;
        if (!g.fixed(x, y) && i < total) {
          g.set(x, y, ((codewords[i >> 3] >> (7 - (i & 7))) & 1) != 0);
          ++i;
        }
      }
    }
  }
}

bool maskHits(int mask, int x, int y) {
  switch (mask) {
    case 0: return (x + y) % 2 == 0;
    case 1: return y % 2 == 0;
    case 2: return x % 3 == 0;
    case 3: return (x + y) % 3 == 0;
    case 4: return (x / 3 + y / 2) % 2 == 0;
    case 5: return x * y % 2 + x * y % 3 == 0;
    case 6: return (x * y % 2 + x * y % 3) % 2 == 0;
    default: return ((x + y) % 2 + x * y % 3) % 2 == 0;
  }
}

void applyMask(Grid& g, int mask) {
  for (int y = 0; y < g.side(); ++y)
    for (int x = 0; x < g.side(); ++x)
      if (!g.fixed(x, y) && maskHits(mask, x, y)) g.flip(x, y);
}

// The four penalty rules: runs of five or more, 2×2 blocks, finder-like patterns with four
// light modules on a side, and the balance of dark and light.
long penalty(const Grid& g) {
  const int s = g.side();
  long score = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (int a = 0; a < s; ++a) {
      auto at = [&](int b) { return pass == 0 ? g.dark(b, a) : g.dark(a, b); };
      int run = 1;
      for (int b = 1; b <= s; ++b) {
        if (b < s && at(b) == at(b - 1)) {
          ++run;
          continue;
        }
        if (run >= 5) score += 3 + (run - 5);
        run = 1;
      }
      // Beyond the edge counts as light, as the quiet zone is.
      auto atOr = [&](int b) { return b >= 0 && b < s && at(b); };
      static constexpr bool kCore[7] = {true, false, true, true, true, false, true};
      for (int b = 0; b + 7 <= s; ++b) {
        bool core = true;
        for (int k = 0; k < 7 && core; ++k) core = at(b + k) == kCore[k];
        if (!core) continue;
        bool lightBefore = true, lightAfter = true;
        for (int k = 1; k <= 4; ++k) {
          lightBefore = lightBefore && !atOr(b - k);
          lightAfter = lightAfter && !atOr(b + 6 + k);
        }
        if (lightBefore) score += 40;
        if (lightAfter) score += 40;
      }
    }
  }
  long darkCount = 0;
  for (int y = 0; y < s; ++y)
    for (int x = 0; x < s; ++x) {
      if (g.dark(x, y)) ++darkCount;
      if (x + 1 < s && y + 1 < s) {
        const bool c = g.dark(x, y);
        if (c == g.dark(x + 1, y) && c == g.dark(x, y + 1) && c == g.dark(x + 1, y + 1)) score += 3;
      }
    }
  const long total = static_cast<long>(s) * s;
  // Each full 5 % step away from half dark costs 10.
  const long k = (std::abs(darkCount * 20 - total * 10) + total - 1) / total - 1;
  score += std::max(0L, k) * 10;
  return score;
}

}  // namespace

std::optional<QrSymbol> makeQr(std::string_view data, QrLevel level) {
  const long bytes = static_cast<long>(data.size());
  int version = 0;
  for (int v = 1; v <= 40; ++v) {
    const long bits = 4 + (v < 10 ? 8 : 16) + 8 * bytes;
    if ((v < 10 && bytes > 255) || bits > dataCodewords(v, level) * 8L) continue;
    version = v;
    break;
  }
  if (version == 0) return std::nullopt;

  const int capacity = dataCodewords(version, level);
  std::vector<bool> bits;
  auto append = [&](unsigned value, int count) {
    for (int i = count - 1; i >= 0; --i) bits.push_back(((value >> i) & 1) != 0);
  };
  append(0x4, 4);
  append(static_cast<unsigned>(bytes), version < 10 ? 8 : 16);
  for (unsigned char c : data) append(c, 8);
  append(0, std::min(4, capacity * 8 - static_cast<int>(bits.size())));
  append(0, (8 - static_cast<int>(bits.size() % 8)) % 8);
  std::vector<std::uint8_t> codewords(bits.size() / 8, 0);
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) codewords[i >> 3] |= static_cast<std::uint8_t>(1 << (7 - (i & 7)));
  for (std::uint8_t pad = 0xEC; static_cast<int>(codewords.size()) < capacity; pad ^= 0xEC ^ 0x11)
    codewords.push_back(pad);

  // Split into blocks (the short ones first), add each block's error correction, interleave.
  const int l = levelIndex(level);
  const int blocks = kBlocks[l][version];
  const int ecc = kEccPerBlock[l][version];
  const int raw = rawModules(version) / 8;
  const int shortBlocks = blocks - raw % blocks;
  const int shortLength = raw / blocks;
  const std::vector<std::uint8_t> divisor = rsDivisor(ecc);
  std::vector<std::vector<std::uint8_t>> dataBlocks, eccBlocks;
  std::size_t k = 0;
  for (int i = 0; i < blocks; ++i) {
    const int length = shortLength - ecc + (i < shortBlocks ? 0 : 1);
    std::vector<std::uint8_t> block(codewords.begin() + static_cast<long>(k), codewords.begin() + static_cast<long>(k + length));
    k += length;
    eccBlocks.push_back(rsRemainder(block, divisor));
    dataBlocks.push_back(std::move(block));
  }
  std::vector<std::uint8_t> all;
  all.reserve(raw);
  for (int i = 0; i <= shortLength - ecc; ++i)
    for (const auto& block : dataBlocks)
      if (i < static_cast<int>(block.size())) all.push_back(block[i]);
  for (int i = 0; i < ecc; ++i)
    for (const auto& block : eccBlocks) all.push_back(block[i]);

  Grid grid(version);
  drawFunctionPatterns(grid, version, level);
  placeCodewords(grid, all);
  int best = 0;
  long bestScore = std::numeric_limits<long>::max();
  for (int mask = 0; mask < 8; ++mask) {
    applyMask(grid, mask);
    drawFormat(grid, level, mask);
    const long score = penalty(grid);
    if (score < bestScore) {
      best = mask;
      bestScore = score;
    }
    applyMask(grid, mask);  // a mask undoes itself
  }
  applyMask(grid, best);
  drawFormat(grid, level, best);
  return QrSymbol{grid.side(), grid.modules()};
}

}  // namespace vorn::host::printing::receipts
