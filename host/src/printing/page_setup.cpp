/*
 * Checks the input of the page commands and turns it into sizes and counts. Decimal text goes
 * through a strict shape check before conversion, and page measures end up in inches, from which
 * the view's pixel size is derived. Bad input throws a CommandFailure, whose code the page
 * commands pass to the responder.
 */
#include "printing/page_setup.hpp"

#include <charconv>
#include <cmath>

namespace vorn::host::printing {
namespace {

constexpr double kPixelsPerInch = 96;

bool digit(char c) { return c >= '0' && c <= '9'; }

// The shape parseDecimal accepts, checked before the conversion (from_chars would also take
// "inf", "nan" and hexadecimal forms).
bool decimalShape(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t whole = 0, fraction = 0;
  while (i < t.size() && digit(t[i])) ++i, ++whole;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && digit(t[i])) ++i, ++fraction;
  }
  // Digits on one side of the point are enough: ".5" and "5." pass, "." and "-" do not.
  if (whole + fraction == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < t.size() && digit(t[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == t.size();
}

}  // namespace

int PageSize::viewWidth() const { return static_cast<int>(std::ceil(widthIn * kPixelsPerInch)); }
int PageSize::viewHeight() const { return static_cast<int>(std::ceil(heightIn * kPixelsPerInch)); }

std::optional<double> parseDecimal(std::string_view text) {
  if (!decimalShape(text)) return std::nullopt;
  // from_chars accepts a leading minus but not a plus.
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text of the right shape can still be out of range: "1e999" is refused here.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

void checkPageBody(const Call& call) {
  const std::string& body = call.rawBody();
  if (body.empty() || !isValidUtf8(body)) throw CommandFailure("print.bad_html");
}

PageSize pageSizeOf(bool landscape, const std::optional<std::string>& pageMm, const std::optional<std::string>& paper) {
  // pageMm wins when both are given. "80x200" splits at the x into 80 and 200; each side must
  // parse and lie between 10 and 500 inclusive, and the margin is 0.
  if (const auto& mm = pageMm) {
    // A page given in millimetres carries its own orientation: the flag does not turn it.
    auto x = mm->find('x');
    if (x == std::string::npos) throw CommandFailure("paper.bad_size");
    auto width = parseDecimal(std::string_view(*mm).substr(0, x));
    auto height = parseDecimal(std::string_view(*mm).substr(x + 1));
    auto fits = [](const std::optional<double>& v) { return v && *v >= 10 && *v <= 500; };
    if (!fits(width) || !fits(height)) throw CommandFailure("paper.bad_size");
    return PageSize{*width / 25.4, *height / 25.4, 0, false};
  }
  if (!paper) throw CommandFailure("ipc.bad_header");
  for (const Paper& p : kPapers) {
    if (p.name != *paper) continue;
    PageSize page{p.widthPt / 72, p.heightPt / 72, p.marginPt / 72, landscape};
    // Only the sides trade places; the margin stays, and the landscape flag is kept in the page as
    // well.
    if (landscape) std::swap(page.widthIn, page.heightIn);
    return page;
  }
  throw CommandFailure("paper.unknown");
}

int copiesOf(std::int64_t copies) {
  if (copies < 1 || copies > 5) throw CommandFailure("print.bad_copies");
  return static_cast<int>(copies);
}

double widthPointsOf(const std::string& text) {
  auto points = parseDecimal(text);
  if (!points || *points <= 0 || *points > 2000) throw CommandFailure("ipc.bad_header");
  return *points;
}

// A point is 1/72 inch, so 226 points are 301.3 pixels, rounded up to 302.
int pictureViewWidth(double points) { return static_cast<int>(std::ceil(points * kPixelsPerInch / 72)); }

}  // namespace vorn::host::printing
