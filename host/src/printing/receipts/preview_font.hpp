// The preview's printer font: cells 12 dots wide and 24 rows tall, the shapes of a 5 × 7
// dot-matrix design drawn as 2 × 2 blocks, with the accented letters, symbols, block
// elements and box-drawing characters the three code pages hold. Pure; any thread.
#pragma once

#include <array>
#include <cstdint>

namespace vorn::host::printing::receipts {

inline constexpr int kGlyphWidth = 12;
inline constexpr int kGlyphHeight = 24;
// One mask a row, top first; bit 11 is the leftmost dot.
using Glyph = std::array<std::uint16_t, kGlyphHeight>;

// The character's glyph; a box for any character the font has no shape for.
Glyph previewGlyph(char32_t c);
Glyph boxGlyph();

}  // namespace vorn::host::printing::receipts
