// Code 128 symbols as bar and space widths, shared by the receipt printer's barcodes (drawn in
// the preview) and the barcode labels. A row of symbols begins with its start symbol (103 for
// set A, 104 for set B, 105 for set C); the check symbol and the stop follow it.
#pragma once

#include <array>
#include <vector>

namespace vorn::data {

// Six widths a symbol, bar first; the stop (106) has a seventh, its final bar.
inline constexpr std::array<const char*, 107> kCode128Widths = {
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
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};
inline constexpr int kCode128Stop = 106;

// The check symbol of a row: the start symbol plus each later symbol times its place, mod 103.
inline int code128Check(const std::vector<int>& values) {
  long sum = values.empty() ? 0 : values.front();
  for (std::size_t i = 1; i < values.size(); ++i)
    sum += static_cast<long>(values[i]) * static_cast<long>(i);
  return static_cast<int>(sum % 103);
}

// The widths of a row followed by its check symbol and the stop, bars and spaces in turn.
inline std::vector<int> code128Widths(const std::vector<int>& values) {
  std::vector<int> widths;
  auto add = [&](int value) {
    for (const char* w = kCode128Widths[static_cast<std::size_t>(value)]; *w; ++w)
      widths.push_back(*w - '0');
  };
  for (int v : values) add(v);
  add(code128Check(values));
  add(kCode128Stop);
  return widths;
}

}  // namespace vorn::data
