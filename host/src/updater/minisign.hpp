// Minisign signatures of releases, checked with libsodium (Ed25519 over the BLAKE2b-512 hash of
// the file: minisign's prehashed "ED" form; the legacy "Ed" form that signs the whole file is
// refused). A release is accepted only when
//   - its signature names the key id of our public key,
//   - the global signature verifies over the file's signature and the trusted comment,
//   - the file's signature verifies over the file's hash,
//   - the trusted comment's tab-separated field "version:<x.y.z>" equals the version the
//     manifest announced.
// Each refusal is a CommandFailure with its message key (or, for another version, the key and
// its details as JSON: see kSignedOtherVersion).
//
// Pure values and functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <sodium.h>

namespace vorn::host::updater {

inline constexpr std::string_view kBadSignature = "updater.bad_signature";
inline constexpr std::string_view kOtherKey = "updater.other_key";
inline constexpr std::string_view kLegacySignature = "updater.legacy_signature";
inline constexpr std::string_view kUnsignedVersion = "updater.unsigned_version";
// Followed by a space and {"signed": ..., "announced": ...}.
inline constexpr std::string_view kSignedOtherVersion = "updater.signed_other_version";

struct PublicKey {
  std::array<unsigned char, 8> keyId{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

struct ReleaseSignature {
  std::array<unsigned char, 2> algorithm{};
  std::array<unsigned char, 8> keyId{};
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  std::string trustedComment;  // the text after "trusted comment: "
  std::array<unsigned char, crypto_sign_BYTES> globalSignature{};
};

// `base64` is Base64 of a minisign public-key file (its two lines). Throws
// CommandFailure("updater.bad_key") when it is not one.
PublicKey parsePublicKey(std::string_view base64);

// `base64` is Base64 of a .minisig file's text. Throws kBadSignature when it is not one.
ReleaseSignature parseSignature(std::string_view base64);

// BLAKE2b-512, the hash the prehashed form signs; fed in pieces.
class ReleaseHash {
 public:
  ReleaseHash();
  void add(const void* data, std::size_t size);
  std::array<unsigned char, crypto_generichash_blake2b_BYTES_MAX> finish();

 private:
  crypto_generichash_blake2b_state state_;
};

// Checks the signature's form, key, comment and version (everything but the file). Throws
// the refusal.
void checkSignatureFor(const PublicKey& key, const ReleaseSignature& sig,
                       std::string_view announcedVersion);

// Checks the file's signature over its hash. Throws kBadSignature.
void checkFileHash(const PublicKey& key, const ReleaseSignature& sig,
                   const std::array<unsigned char, crypto_generichash_blake2b_BYTES_MAX>& hash);

}  // namespace vorn::host::updater
