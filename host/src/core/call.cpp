/*
 * Reads the parts of a call for the handlers and turns bad input into fixed failure texts. Header
 * readers build on one another: decodeHeaderValue() undoes the percent-encoding and checks the
 * UTF-8, header() separates absent from undecodable, and the typed readers add their own rules on
 * top. Body and argument readers first check `raw`, so a handler never reads the wrong kind of
 * payload.
 */
#include "core/call.hpp"

#include "core/request_head.hpp"

namespace vorn::host {
namespace {

bool visible(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || c == '\t'; }

}  // namespace

bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) { ++i; continue; }
    int len;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
    else return false;
    // A sequence cut off by the end of the text is refused before its continuation bytes are read.
    if (i + len > s.size()) return false;
    for (int k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Each length must be needed for its value. C0 AF yields 0x2F, which fits one byte, so it is
    // refused; E2 82 AC yields 0x20AC and passes. Surrogates and values above 0x10FFFF are refused
    // too.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += len;
  }
  return true;
}

std::optional<std::string> decodeHeaderValue(std::string_view wire) {
  std::string out;
  out.reserve(wire.size());
  for (std::size_t i = 0; i < wire.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(wire[i]);
    // The rule covers the bytes on the wire only; an escape such as "%0A" may still decode to a
    // control character.
    if (!visible(c)) return std::nullopt;
    if (c != '%') { out += static_cast<char>(c); continue; }
    // Both digits must exist: in "a%41" the escape starts at 1 and 1 + 2 is below 4, while "a%4"
    // is refused.
    if (i + 2 >= wire.size()) return std::nullopt;
    int hi = hexDigitValue(wire[i + 1]), lo = hexDigitValue(wire[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  // Checked on the whole result, because one character may be spread over several escapes, as in
  // "%C3%A9".
  if (!isValidUtf8(out)) return std::nullopt;
  return out;
}

std::string failureText(const std::exception& e) {
  if (dynamic_cast<const nlohmann::json::exception*>(&e)) return "ipc.bad_args";
  return e.what();
}

const std::string& Call::rawBody() const {
  if (!raw) throw CommandFailure("ipc.not_raw");
  return body;
}

std::string_view Call::rawBytes() const {
  if (!raw) throw CommandFailure("ipc.not_raw");
  // The view points into the spooled file or into this call's body, so it must not outlive them.
  return spooled ? spooled->bytes() : std::string_view(body);
}

std::optional<std::string> Call::header(std::string_view headerName) const {
  auto it = headers.find(headerName);
  if (it == headers.end()) return std::nullopt;
  auto decoded = decodeHeaderValue(it->second);
  if (!decoded) throw CommandFailure("ipc.bad_header");
  return decoded;
}

std::optional<std::string> Call::plainHeader(std::string_view headerName) const {
  auto it = headers.find(headerName);
  if (it == headers.end()) return std::nullopt;
  // A percent sign is ordinary text here: "%41" comes back as those three characters.
  for (unsigned char c : it->second)
    if (!visible(c)) return std::nullopt;
  return it->second;
}

std::optional<std::uint64_t> parseUnsignedDecimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before it happens. With 1844674407370955161 read so far, a final 5 gives
    // exactly UINT64_MAX and passes, but a 6 lowers the bound to 1844674407370955160 and is
    // refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string Call::requiredHeader(std::string_view headerName) const {
  auto value = header(headerName);
  if (!value) throw CommandFailure("ipc.bad_header");
  return std::move(*value);
}

bool Call::flagHeader(std::string_view headerName) const {
  auto value = header(headerName);
  if (!value) return false;
  if (*value == "0") return false;
  if (*value == "1") return true;
  throw CommandFailure("ipc.bad_header");
}

std::uint64_t Call::unsignedHeader(std::string_view headerName, std::uint64_t low,
                                   std::uint64_t high, const std::string& outOfRange) const {
  const std::string text = requiredHeader(headerName);
  auto value = parseUnsignedDecimal(text);
  // Both bounds are inclusive, and text that is no number gets the same failure as a number out of
  // range.
  if (!value || *value < low || *value > high) throw CommandFailure(outOfRange);
  return *value;
}

const nlohmann::json& Call::argValue(std::string_view key, bool required) const {
  // Static, because the function returns a reference that must stay valid after it returns.
  static const nlohmann::json kNull;
  if (raw) {
    throw CommandFailure("command " + name + " expected a value for key " + std::string(key) +
                         " but the IPC call used a bytes payload");
  }
  auto it = args.find(key);
  // An explicit null counts as missing for a required argument, but is handed back as it is for an
  // optional one.
  if (it == args.end() || (required && it->is_null())) {
    if (required) throw CommandFailure("command " + name + " missing required key " + std::string(key));
    return kNull;
  }
  return *it;
}

}  // namespace vorn::host
