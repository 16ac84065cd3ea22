// The invoke keys of the windows: a fresh random key per window at every start, mapped to
// the window's label, plus one-time codes that a headless page exchanges for the main
// window's key. Thread-safe; shared by the loopback server's threads.
#pragma once

#include <mutex>
#include <optional>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace vorn::host {

class Tokens {
 public:
  // A new key for the window (replacing its earlier one).
  std::string issue(const std::string& label);
  std::optional<std::string> labelOf(const std::string& key) const;
  void revoke(const std::string& label);
  // A one-time code for the window's key; redeeming it a second time fails.
  std::string issueCode(const std::string& label);
  std::optional<std::string> redeem(const std::string& code);  // the key

 private:
  mutable std::mutex lock_;
  std::unordered_map<std::string, std::string> keys_;   // key -> label
  std::unordered_map<std::string, std::string> codes_;  // code -> label
};

// 16 random bytes from the system's secure source, as 32 lower-case hex digits; throws
// std::runtime_error when the system has no secure source.
std::string randomHex16();
// `n` bytes as lower-case hexadecimal digits, two a byte.
std::string hexText(const unsigned char* bytes, std::size_t n);

}  // namespace vorn::host
