/*
 * Turns a label's text into bar and space widths. chooseBarcode trims the text and picks between
 * ean13 and code128, and both return nothing for text they cannot encode. Code 128 maps characters
 * to symbol values and leaves their widths to data::code128Widths, while EAN-13 is built here as a
 * string of module bits and then folded into runs.
 */
#include <array>
#include <cctype>

#include "areas/labels/label_engine.hpp"
#include "data/code128.hpp"

namespace vorn::areas::labels {

namespace {

constexpr int kStartB = 104;
constexpr int kStartC = 105;

// EAN-13 digit codes as module bits: L (odd parity), G (even) and R.
constexpr std::array<const char*, 10> kEanL = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                               "0110001", "0101111", "0111011", "0110111", "0001011"};
constexpr std::array<const char*, 10> kEanG = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                               "0111001", "0000101", "0010001", "0001001", "0010111"};
constexpr std::array<const char*, 10> kEanR = {"1110010", "1100110", "1101100", "1000010", "1011100",
                                               "1001110", "1010000", "1000100", "1001000", "1110100"};
// Which of digits 2 to 7 take the G code, by the first digit.
constexpr std::array<const char*, 10> kEanParity = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                                    "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};

// True for an empty text as well, so callers test the length first.
bool allDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::optional<Barcode> code128(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Bytes of a UTF-8 accented letter fail here whether char is signed (negative) or unsigned
  // (above 0x7E).
  for (char c : text)
    if (c < 0x20 || c > 0x7E) return std::nullopt;
  std::vector<int> values;
  // Set C packs two digits into one symbol, so an odd count cannot use it: "123456" becomes 12,
  // 34, 56, while "12345" goes to set B.
  const bool setC = text.size() >= 4 && text.size() % 2 == 0 && allDigits(text);
  if (setC) {
    values.push_back(kStartC);
    for (std::size_t i = 0; i < text.size(); i += 2) values.push_back((text[i] - '0') * 10 + (text[i + 1] - '0'));
  } else {
    values.push_back(kStartB);
    for (char c : text) values.push_back(c - 32);
  }
  Barcode code{"code128", std::string(text), data::code128Widths(values), 0, 10};
  for (int w : code.widths) code.modules += w;
  return code;
}

bool isValidEan13(std::string_view text) {
  if (text.size() != 13 || !allDigits(text)) return false;
  int sum = 0;
  // Weights alternate 1 and 3 from the left: 400638133393 sums to 89, so the check digit is 1. The
  // outer % 10 below turns 10 into 0 when the sum ends in 0.
  for (std::size_t i = 0; i < 12; ++i) sum += (text[i] - '0') * (i % 2 == 0 ? 1 : 3);
  return (10 - sum % 10) % 10 == text[12] - '0';
}

std::optional<Barcode> ean13(std::string_view text) {
  if (!isValidEan13(text)) return std::nullopt;
  std::string bits = "101";
  // The first digit gets no bars of its own; the L/G pattern of the next six carries it. A leading
  // 4 gives LGLLGG.
  const char* parity = kEanParity[static_cast<std::size_t>(text[0] - '0')];
  for (std::size_t i = 1; i <= 6; ++i) {
    const auto digit = static_cast<std::size_t>(text[i] - '0');
    bits += parity[i - 1] == 'L' ? kEanL[digit] : kEanG[digit];
  }
  bits += "01010";
  for (std::size_t i = 7; i <= 12; ++i) bits += kEanR[static_cast<std::size_t>(text[i] - '0')];
  bits += "101";

  // Runs of equal bits are the widths; the first bit is a bar.
  Barcode code{"ean13", std::string(text), {}, static_cast<int>(bits.size()), 11};
  for (std::size_t i = 0; i < bits.size();) {
    std::size_t j = i;
    while (j < bits.size() && bits[j] == bits[i]) ++j;
    code.widths.push_back(static_cast<int>(j - i));
    i = j;
  }
  return code;
}

std::optional<Barcode> chooseBarcode(std::string_view text, std::string_view symbology, bool serial) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  // An EAN-13 with a wrong check digit is not refused but drawn as Code 128.
  if (!serial && symbology != "code128" && isValidEan13(text)) return ean13(text);
  return code128(text);
}

}  // namespace vorn::areas::labels
