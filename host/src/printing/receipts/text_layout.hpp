// Fixed-width text for receipt printers: text as code points, word wrap and the two-column
// lines of item and total rows. Widths count code points, as the printer's font A gives every
// character it holds the same 12 dots. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorn::host::printing::receipts {

// UTF-8 to code points; a malformed sequence becomes U+FFFD (which no code page holds).
std::u32string codePoints(std::string_view utf8);
std::string utf8(std::u32string_view text);

// Space, tab, the other breaking spaces; never a no-break space, which must keep its words
// together and print as its own byte.
bool isBreakingSpace(char32_t c);
std::u32string trimmed(std::u32string_view text);

// Each input line (split at LF, a CR before it dropped) packed greedily word by word into
// lines of at most `width`; a longer word is cut into pieces of exactly `width`, its last
// piece staying open for the next word. Every input line gives at least one line.
std::vector<std::u32string> wrap(std::u32string_view text, int width);

// Left and right trimmed, left cut so at least one space stays between them, padded to width.
std::u32string twoEnds(std::u32string_view left, std::u32string_view right, int width);

// A label and its value: one line when both fit, else the label's first words beside the value
// and the rest indented below, else the label above and the value flush right below it.
std::vector<std::u32string> twoColumns(std::u32string_view left, std::u32string_view right, int width,
                                       int indent);

}  // namespace vorn::host::printing::receipts
