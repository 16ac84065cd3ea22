/*
 * Keeps two maps under one lock: invoke keys to window labels, and one-time codes to labels.
 * issue() keeps one key per label, and redeem() turns a code into the label's current key, making
 * one if there is none.
 */
#include "core/tokens.hpp"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace vorn::host {

std::string randomHex16() {
  unsigned char bytes[16];
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
  // continues from what it has.
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("no secure random source");
    got += static_cast<std::size_t>(n);
  }
  return hexText(bytes, sizeof bytes);
}

std::string hexText(const unsigned char* bytes, std::size_t n) {
  static const char* const digits = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    // High half first: byte 0xAF gives digits[10] and digits[15], "af".
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::string Tokens::issue(const std::string& label) {
  std::string key = randomHex16();
  std::lock_guard g(lock_);
  for (auto it = keys_.begin(); it != keys_.end();)
    it = it->second == label ? keys_.erase(it) : std::next(it);
  keys_[key] = label;
  return key;
}

std::optional<std::string> Tokens::labelOf(const std::string& key) const {
  std::lock_guard g(lock_);
  auto it = keys_.find(key);
  if (it == keys_.end()) return std::nullopt;
  return it->second;
}

void Tokens::revoke(const std::string& label) {
  std::lock_guard g(lock_);
  for (auto it = keys_.begin(); it != keys_.end();)
    it = it->second == label ? keys_.erase(it) : std::next(it);
}

std::string Tokens::issueCode(const std::string& label) {
  std::string code = randomHex16();
  std::lock_guard g(lock_);
  codes_[code] = label;
  return code;
}

std::optional<std::string> Tokens::redeem(const std::string& code) {
  std::string label;
  {
    std::lock_guard g(lock_);
    auto it = codes_.find(code);
    if (it == codes_.end()) return std::nullopt;
    label = it->second;
    // Erased under the same lock as the lookup, so two threads cannot both redeem one code.
    codes_.erase(it);
    // The code stands for the key the window has now: hand over that key.
    for (const auto& [key, l] : keys_)
      if (l == label) return key;
  }
  // Called outside the block above because issue() takes lock_ itself, and a std::mutex cannot be
  // locked twice by one thread.
  return issue(label);
}

}  // namespace vorn::host
