/*
 * Supplies the machine's display name and the time since it started. The name is decoded into code
 * points, cleaned, cut and encoded again, so trimming and the length limit work on characters and
 * never split a multi-byte sequence. The elapsed time comes straight from the boot clock.
 */
#include "device/device_facts.hpp"

#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace vorn::host {
namespace {

constexpr std::size_t kMaxNameChars = 60;

// Never fails: a bad byte yields U+FFFD and decoding resumes at the very next byte. E2 82 41
// therefore gives U+FFFD twice, then "A", and no valid character after a broken sequence is
// swallowed.
std::vector<char32_t> decodeUtf8(std::string_view s) {
  std::vector<char32_t> out;
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int len = 0;
    char32_t cp = 0;
    if (c < 0x80) { len = 1; cp = c; }
    else if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
    // The length is checked before the continuation bytes are looked at, so a sequence cut off at
    // the end is never read past the view.
    bool ok = len > 0 && i + len <= s.size();
    // Each continuation byte adds six bits: C3 A9 starts at 3 and becomes 3 * 64 + 41 = 233, which
    // is U+00E9.
    for (int k = 1; ok && k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
               (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
      ok = false;
    if (!ok) { out.push_back(0xFFFD); i += 1; continue; }
    out.push_back(cp);
    i += len;
  }
  return out;
}

// Expects a valid code point and does not check; decodeUtf8() yields nothing else, its U+FFFD
// replacements included.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) { out += static_cast<char>(cp); }
  else if (cp < 0x800) { out += static_cast<char>(0xC0 | (cp >> 6)); out += static_cast<char>(0x80 | (cp & 0x3F)); }
  else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Unicode White_Space characters (after control characters are gone).
bool isWhite(char32_t c) {
  switch (c) {
    case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return (c >= 0x09 && c <= 0x0D) || (c >= 0x2000 && c <= 0x200A);
  }
}

}  // namespace

std::string displayDeviceName(std::string_view raw) {
  std::vector<char32_t> kept;
  for (char32_t c : decodeUtf8(raw)) {
    // Control characters are removed, not turned into spaces, so a tab between "a" and "b" leaves
    // "ab". They go before the trim, so white space hidden behind them is trimmed too.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
    kept.push_back(c);
  }
  std::size_t b = 0, e = kept.size();
  while (b < e && isWhite(kept[b])) ++b;
  while (e > b && isWhite(kept[e - 1])) --e;
  // The cut can fall right after a space inside the name, hence the second trim of the end below.
  if (e - b > kMaxNameChars) e = b + kMaxNameChars;
  while (e > b && isWhite(kept[e - 1])) --e;
  if (b == e) return "Windows PC";
  std::string out;
  for (std::size_t i = b; i < e; ++i) appendUtf8(out, kept[i]);
  return out;
}

std::string deviceName() {
  char buf[HOST_NAME_MAX + 1] = {};
  // One byte less than the buffer is offered, so the zeroed last byte ends the text even when the
  // name fills the rest.
  if (gethostname(buf, sizeof buf - 1) == 0 && buf[0] != '\0') return displayDeviceName(buf);
  const char* env = std::getenv("HOSTNAME");
  return displayDeviceName(env ? env : "");
}

std::uint64_t bootElapsedMs() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  // CLOCK_BOOTTIME also counts time spent suspended. Parts of a millisecond are dropped: 5 s and
  // 999999 ns give 5000.
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace vorn::host
