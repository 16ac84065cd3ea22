/*
 * Scans request text without shared state; input that does not fit yields an empty string, -1 or
 * false, while path decoding copies it through.
 */
#include "core/request_head.hpp"

namespace vorn::host {

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

namespace {

bool isAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string percentDecodePath(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the text: for "%4", i + 2 equals the size 2, so the "%" is
    // copied.
    if (s[i] == '%' && i + 2 < s.size() && hexDigitValue(s[i + 1]) >= 0 && hexDigitValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexDigitValue(s[i + 1]) * 16 + hexDigitValue(s[i + 2]));
      // Skipping both digits keeps decoding to one pass: "%2541" becomes "%41", not "A".
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string bearerKey(std::string_view v) {
  constexpr std::string_view kBearer = "Bearer ";
  // The match is case-sensitive; substr clamps, so a shorter header just compares unequal.
  if (v.substr(0, kBearer.size()) != kBearer) return {};
  return std::string(trim(v.substr(kBearer.size())));
}

std::string protocolKey(std::string_view v) {
  constexpr std::string_view kPrefix = "key.";
  while (!v.empty()) {
    auto comma = v.find(',');
    std::string_view item = trim(v.substr(0, comma));
    // The first match wins: "a, key.k1" gives "k1", and a bare "key." gives empty, like no match.
    if (item.substr(0, kPrefix.size()) == kPrefix) return std::string(item.substr(kPrefix.size()));
    if (comma == std::string_view::npos) break;
    v.remove_prefix(comma + 1);
  }
  return {};
}

bool validEventName(std::string_view name) {
  // The loop alone would accept an empty name.
  if (name.empty()) return false;
  for (char c : name)
    if (!(isAsciiAlnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  return true;
}

}  // namespace vorn::host
