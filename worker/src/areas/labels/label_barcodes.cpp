#include <array>
#include <cctype>

#include "areas/labels/label_engine.hpp"

namespace vorn::areas::labels {

namespace {

// The standard Code 128 symbols 0 to 105 as bar and space widths; the stop symbol apart.
constexpr std::array<const char*, 106> kCode128 = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232"};
constexpr const char* kCode128Stop = "2331112";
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

bool allDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

void appendWidths(std::vector<int>& widths, const char* pattern) {
  for (const char* p = pattern; *p; ++p) widths.push_back(*p - '0');
}

}  // namespace

std::optional<Barcode> code128(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < 0x20 || c > 0x7E) return std::nullopt;
  std::vector<int> values;
  const bool setC = text.size() >= 4 && text.size() % 2 == 0 && allDigits(text);
  if (setC) {
    values.push_back(kStartC);
    for (std::size_t i = 0; i < text.size(); i += 2) values.push_back((text[i] - '0') * 10 + (text[i + 1] - '0'));
  } else {
    values.push_back(kStartB);
    for (char c : text) values.push_back(c - 32);
  }
  int check = values[0];
  for (std::size_t i = 1; i < values.size(); ++i) check += values[i] * static_cast<int>(i);
  values.push_back(check % 103);

  Barcode code{"code128", std::string(text), {}, 0, 10};
  for (int v : values) appendWidths(code.widths, kCode128[static_cast<std::size_t>(v)]);
  appendWidths(code.widths, kCode128Stop);
  for (int w : code.widths) code.modules += w;
  return code;
}

bool isValidEan13(std::string_view text) {
  if (text.size() != 13 || !allDigits(text)) return false;
  int sum = 0;
  for (std::size_t i = 0; i < 12; ++i) sum += (text[i] - '0') * (i % 2 == 0 ? 1 : 3);
  return (10 - sum % 10) % 10 == text[12] - '0';
}

std::optional<Barcode> ean13(std::string_view text) {
  if (!isValidEan13(text)) return std::nullopt;
  std::string bits = "101";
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
  if (!serial && symbology != "code128" && isValidEan13(text)) return ean13(text);
  return code128(text);
}

}  // namespace vorn::areas::labels
