/*
 * Decodes minisign keys and signatures and checks a release in two steps. checkSignatureFor needs
 * only the key, the signature and the announced version, so it can run before the file is there;
 * checkFileHash needs the finished ReleaseHash of the file. Both have to pass: the first ties the
 * version to the signature, the second ties the signature to the bytes. The parsers check form and
 * sizes alone and verify nothing.
 */
#include "updater/minisign.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/call.hpp"

namespace vorn::host::updater {

namespace {

constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
// A .minisig or key file is a few hundred bytes; a trusted comment is a line of text.
constexpr std::size_t kMaxSignatureText = 4096;

std::vector<unsigned char> fromBase64(std::string_view text) {
  // Four characters carry three bytes; the extra 3 leave room for an incomplete last group. 56
  // characters get 45 bytes, of which at most 42 are used.
  std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // Line breaks are skipped. Given an end pointer, libsodium stops at the first foreign character
  // and may still report success, so end must have reached the end of the text. Failure gives an
  // empty vector, which the callers' line and size checks refuse.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), "\r\n", &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return {};
  out.resize(len);
  return out;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    // Without a newline, nl is npos and the line is the whole rest.
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

[[noreturn]] void refuse(std::string_view key) { throw CommandFailure(std::string(key)); }

}  // namespace

PublicKey parsePublicKey(std::string_view base64) {
  if (base64.empty() || base64.size() > kMaxSignatureText) refuse("updater.bad_key");
  std::vector<unsigned char> fileBytes = fromBase64(base64);
  std::string_view file(reinterpret_cast<const char*>(fileBytes.data()), fileBytes.size());
  std::vector<std::string_view> ls = lines(file);
  if (ls.size() != 2 || !ls[0].starts_with(kUntrustedPrefix)) refuse("updater.bad_key");
  std::vector<unsigned char> raw = fromBase64(ls[1]);
  PublicKey key;
  // The decoded line is 2 + 8 + 32 = 42 bytes: algorithm, key id, Ed25519 key. Public keys carry
  // "Ed" even when their signatures use the prehashed "ED".
  if (raw.size() != 2 + key.keyId.size() + key.key.size() || raw[0] != 'E' || raw[1] != 'd')
    refuse("updater.bad_key");
  std::copy_n(raw.begin() + 2, key.keyId.size(), key.keyId.begin());
  std::copy_n(raw.begin() + 10, key.key.size(), key.key.begin());
  return key;
}

ReleaseSignature parseSignature(std::string_view base64) {
  if (base64.empty() || base64.size() > kMaxSignatureText) refuse(kBadSignature);
  std::vector<unsigned char> fileBytes = fromBase64(base64);
  std::string_view file(reinterpret_cast<const char*>(fileBytes.data()), fileBytes.size());
  std::vector<std::string_view> ls = lines(file);
  if (ls.size() != 4 || !ls[0].starts_with(kUntrustedPrefix) || !ls[2].starts_with(kTrustedPrefix))
    refuse(kBadSignature);
  ReleaseSignature sig;
  std::vector<unsigned char> raw = fromBase64(ls[1]);
  // 2 + 8 + 64 = 74 bytes. The algorithm is only stored here; checkSignatureFor judges it.
  if (raw.size() != sig.algorithm.size() + sig.keyId.size() + sig.signature.size())
    refuse(kBadSignature);
  std::copy_n(raw.begin(), 2, sig.algorithm.begin());
  std::copy_n(raw.begin() + 2, sig.keyId.size(), sig.keyId.begin());
  std::copy_n(raw.begin() + 10, sig.signature.size(), sig.signature.begin());
  sig.trustedComment = std::string(ls[2].substr(kTrustedPrefix.size()));
  std::vector<unsigned char> global = fromBase64(ls[3]);
  if (global.size() != sig.globalSignature.size()) refuse(kBadSignature);
  std::copy(global.begin(), global.end(), sig.globalSignature.begin());
  return sig;
}

ReleaseHash::ReleaseHash() {
  // Unkeyed, with 64 bytes of output; finish() must ask for the same length.
  crypto_generichash_blake2b_init(&state_, nullptr, 0, crypto_generichash_blake2b_BYTES_MAX);
}

void ReleaseHash::add(const void* data, std::size_t size) {
  crypto_generichash_blake2b_update(&state_, static_cast<const unsigned char*>(data), size);
}

// Finalizing ends the state, so a ReleaseHash gives its result once and takes no more data
// afterwards.
std::array<unsigned char, crypto_generichash_blake2b_BYTES_MAX> ReleaseHash::finish() {
  std::array<unsigned char, crypto_generichash_blake2b_BYTES_MAX> out{};
  crypto_generichash_blake2b_final(&state_, out.data(), out.size());
  return out;
}

void checkSignatureFor(const PublicKey& key, const ReleaseSignature& sig,
                       std::string_view announcedVersion) {
  if (sig.algorithm[0] == 'E' && sig.algorithm[1] == 'd') refuse(kLegacySignature);
  if (sig.algorithm[0] != 'E' || sig.algorithm[1] != 'D') refuse(kBadSignature);
  if (sig.keyId != key.keyId) refuse(kOtherKey);
  // The trusted comment is only trusted once the global signature covers it.
  std::vector<unsigned char> signedText(sig.signature.begin(), sig.signature.end());
  // The global signature is made over the 64 raw signature bytes followed directly by the comment
  // text, without its prefix or a line end.
  signedText.insert(signedText.end(), sig.trustedComment.begin(), sig.trustedComment.end());
  if (crypto_sign_verify_detached(sig.globalSignature.data(), signedText.data(), signedText.size(),
                                  key.key.data()) != 0)
    refuse(kBadSignature);
  std::optional<std::string_view> version;
  std::string_view rest = sig.trustedComment;
  while (true) {
    std::size_t tab = rest.find('\t');
    std::string_view field = rest.substr(0, tab);
    // The first version field wins. In "timestamp:1\tversion:1.4.0" the first pass drops
    // "timestamp:1" and its tab, and the second keeps what follows the 8 characters of "version:".
    if (field.starts_with("version:")) {
      version = field.substr(8);
      break;
    }
    if (tab == std::string_view::npos) break;
    rest.remove_prefix(tab + 1);
  }
  if (!version || version->empty()) refuse(kUnsignedVersion);
  // Compared as text, so "1.04.0" does not match "1.4.0" although readVersion reads both alike.
  // The replace handler keeps dump() from throwing on bytes that are not UTF-8.
  if (*version != announcedVersion)
    throw CommandFailure(std::string(kSignedOtherVersion) + " " +
                         nlohmann::json{{"signed", std::string(*version)},
                                        {"announced", std::string(announcedVersion)}}
                             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void checkFileHash(const PublicKey& key, const ReleaseSignature& sig,
                   const std::array<unsigned char, crypto_generichash_blake2b_BYTES_MAX>& hash) {
  if (crypto_sign_verify_detached(sig.signature.data(), hash.data(), hash.size(), key.key.data()) !=
      0)
    refuse(kBadSignature);
}

}  // namespace vorn::host::updater
