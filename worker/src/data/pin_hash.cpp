/*
 * Makes and checks PIN hashes in two stored forms, told apart by the "v2$" prefix. New hashes come
 * from libsodium's password hash. The older form is recomputed from the salt in the stored text
 * and compared as a whole. Each path that calls libsodium initializes it first.
 */
#include "data/pin_hash.hpp"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace vorn::data {

namespace {

constexpr std::string_view kVersion2 = "v2$";
// The count is not written into the stored text, so changing it would stop every older hash from
// matching.
constexpr int kLegacyRounds = 2000;

void ensureSodium() {
  // The static makes the initialization run once, even when several threads arrive together, and
  // keeps its result for later calls.
  static const int ready = sodium_init();
  if (ready < 0) throw std::runtime_error("libsodium could not start");
}

std::string sha256Hex(std::string_view text) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()),
                     text.size());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (unsigned char b : digest) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

}  // namespace

std::string hashPin(std::string_view pin) {
  ensureSodium();
  std::array<char, crypto_pwhash_STRBYTES> out{};
  if (crypto_pwhash_str(out.data(), pin.data(), pin.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("the PIN could not be hashed");
  }
  return std::string(kVersion2) + out.data();
}

std::string legacyPinHash(std::string_view pin, std::string_view salt) {
  ensureSodium();
  std::string current = std::string(salt) + ":" + std::string(pin);
  for (int i = 0; i < kLegacyRounds; ++i) {
    // Each round hashes the hex text of the previous digest, not its raw bytes.
    current = sha256Hex(current + ":" + std::string(salt));
  }
  return std::string(salt) + "$" + current;
}

bool pinMatches(std::string_view pin, std::string_view stored) {
  if (pin.empty()) return false;
  ensureSodium();
  if (stored.starts_with(kVersion2)) {
    // The verify call needs a terminated C string, which a string_view does not promise, hence the
    // copy.
    std::string text(stored.substr(kVersion2.size()));
    return crypto_pwhash_str_verify(text.c_str(), pin.data(), pin.size()) == 0;
  }
  std::size_t dollar = stored.find('$');
  if (dollar == std::string_view::npos || dollar == 0) return false;
  std::string expected = legacyPinHash(pin, stored.substr(0, dollar));
  // sodium_memcmp reads the same number of bytes from both sides, so the lengths must agree first.
  if (expected.size() != stored.size()) return false;
  return sodium_memcmp(expected.data(), stored.data(), expected.size()) == 0;
}

bool isPinText(std::string_view pin, std::size_t min, std::size_t max) {
  if (pin.size() < min || pin.size() > max) return false;
  for (char c : pin)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace vorn::data
