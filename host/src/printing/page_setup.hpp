// What the page commands (print_html, print_to_pdf, capture_png) make of their headers, once
// the bridge has read them as declared: the paper table, the page as it is laid out, copies and
// a picture's width, each with the failure key of its command. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/call.hpp"

namespace vorn::host::printing {

struct Paper {
  std::string_view name;
  double widthPt, heightPt, marginPt;
};

// The host's paper table; names match exactly, letter case counts.
inline constexpr Paper kPapers[] = {
    {"Letter", 612, 792, 0}, {"A4", 595, 842, 0},  {"A5", 420, 595, 0},
    {"T58", 164, 842, 4},    {"T80", 227, 842, 4},
};

// A page as it is laid out (after the landscape swap), in inches.
struct PageSize {
  double widthIn = 0, heightIn = 0, marginIn = 0;
  bool landscape = false;
  // The print view's inner size in pixels at 96 per inch.
  int viewWidth() const;
  int viewHeight() const;
};

// A decimal floating-point text: an optional sign, digits with an optional fraction (or a
// fraction alone), an optional exponent; nothing else. None for anything else, "inf" and
// "nan" included.
std::optional<double> parseDecimal(std::string_view text);

// The raw body of a page command: non-empty UTF-8, else "print.bad_html" (after "ipc.not_raw").
void checkPageBody(const Call& call);
// The page of x-landscape and x-page-mm (millimetres, always upright: "paper.bad_size") or else
// x-paper ("ipc.bad_header" when neither is given, "paper.unknown").
PageSize pageSizeOf(bool landscape, const std::optional<std::string>& pageMm, const std::optional<std::string>& paper);
// x-copies: 1 to 5, else "print.bad_copies".
int copiesOf(std::int64_t copies);
// x-width-pt: a number above 0 and at most 2000, else "ipc.bad_header".
double widthPointsOf(const std::string& text);
// A picture's view width in pixels for a width in points.
int pictureViewWidth(double points);

}  // namespace vorn::host::printing
