/*
 * Turns a key into a file path and a value into a sealed blob, and back. read(), set() and
 * remove() start at recordPath(), which refuses a bad key before it can become a file name; read()
 * and set() then fetch the sealing key from the folder above the records. read() keeps absent and
 * unreadable apart, and get() folds the two into none. The only state shared between threads here
 * is the key file, behind keyLock.
 */
#include "secure_store/secure_store.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <system_error>

#include "core/app_folder.hpp"
#include "core/atomic_file.hpp"
#include "core/call.hpp"

namespace vorn::host::secure_store {

namespace {

constexpr std::size_t kMaxKey = 100;
constexpr std::uint64_t kMaxRecord = std::uint64_t{1} << 32;
constexpr const char* kKeyFile = "secure.key";

// Makes reading or creating the key file one step. Without it, two first uses could each write a
// key, and records sealed under the overwritten one would no longer open.
std::mutex keyLock;

std::string detail(const std::error_code& error) { return error.message(); }

// `start` ends with an open bracket that is closed here: "Could not read the record (" and
// "Permission denied" give "Could not read the record (Permission denied)."
[[noreturn]] void failWith(const std::string& start, const std::string& detailText) {
  throw CommandFailure(start + detailText + ").");
}

using SealKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// This user's sealing key, made on first use. A key file of the wrong size cannot open
// anything and is replaced.
SealKey sealKey(const std::filesystem::path& appFolder) {
  // A repeated sodium_init returns 1, so only a negative result is a failure and every call may
  // run it.
  if (sodium_init() < 0) throw CommandFailure("Could not encrypt the record (libsodium did not start).");
  std::lock_guard guard(keyLock);
  const auto path = appFolder / kKeyFile;
  SealKey key{};
  std::string bytes;
  if (!readWholeFile(path, bytes) && bytes.size() == key.size()) {
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
  }
  crypto_secretbox_keygen(key.data());
  std::error_code error = writeFileAtomic(
      path, std::string_view(reinterpret_cast<const char*>(key.data()), key.size()), 0600);
  // A key that could not be saved is never returned, so no record gets sealed under a key that is
  // lost at exit.
  if (error) failWith("Could not encrypt the record (", detail(error));
  return key;
}

// Names that Windows reserves for devices, whatever extension follows. Lower case is enough,
// because validSecureKey lets no capitals through. "com1" is refused, "com10" has five characters
// and passes.
bool reservedStem(std::string_view stem) {
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
         stem[3] >= '0' && stem[3] <= '9';
}

}  // namespace

bool validSecureKey(std::string_view key) {
  if (key.empty() || key.size() > kMaxKey) return false;
  auto lowerOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (!lowerOrDigit(key.front())) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    if (!lowerOrDigit(c) && c != '.' && c != '-' && c != '_') return false;
    if (c == '.' && i + 1 < key.size() && key[i + 1] == '.') return false;
  }
  if (key.back() == '.') return false;
  // Without a dot, find() gives npos and substr() takes the whole key. "aux.v1" has the stem "aux"
  // and is refused; "vorn.aux" has the stem "vorn" and passes.
  return !reservedStem(key.substr(0, key.find('.')));
}

SecureStore::SecureStore(std::optional<std::filesystem::path> appFolder)
    : appFolder_(std::move(appFolder)) {}

std::filesystem::path SecureStore::folder() const {
  if (appFolder_) return *appFolder_;
  auto found = appLocalDataDir();
  if (!found) throw CommandFailure("The app data folder is not available.");
  return *found;
}

std::filesystem::path SecureStore::recordPath(std::string_view key) const {
  const auto base = folder();
  if (!validSecureKey(key)) throw CommandFailure("Invalid secure storage key.");
  return base / "secure" / (std::string(key) + ".dat");
}

SecureStore::Record SecureStore::read(std::string_view key) const {
  const auto path = recordPath(key);
  std::string blob;
  if (std::error_code error = readWholeFile(path, blob)) {
    // A missing file is the normal case of a key never set; other read errors throw, so they are
    // not taken for an absent record.
    if (error == std::errc::no_such_file_or_directory) return {};
    failWith("Could not read the record (", detail(error));
  }
  // Nonce and tag take 24 + 16 = 40 bytes, so a shorter file cannot be a record, and one of
  // exactly 40 holds an empty value. The check also keeps the subtraction for `plain` from
  // wrapping below zero.
  if (blob.size() >= kMaxRecord || blob.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return {State::kUnreadable, ""};
  }
  // The path is <app folder>/secure/<key>.dat, so two steps up give the folder that recordPath()
  // already resolved.
  const SealKey sk = sealKey(path.parent_path().parent_path());
  const auto* data = reinterpret_cast<const unsigned char*>(blob.data());
  std::string plain(blob.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  // The length passed counts the tag but not the nonce: a 50-byte file passes 26 and yields 10
  // bytes of text. A failed tag check returns nonzero.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 data + crypto_secretbox_NONCEBYTES,
                                 blob.size() - crypto_secretbox_NONCEBYTES, data, sk.data()) != 0) {
    return {State::kUnreadable, ""};
  }
  // Values are handed on as JSON strings, which must be UTF-8.
  if (!isValidUtf8(plain)) return {State::kUnreadable, ""};
  return {State::kValue, std::move(plain)};
}

std::optional<std::string> SecureStore::get(std::string_view key) const {
  Record record = read(key);
  if (record.state != State::kValue) return std::nullopt;
  return std::move(record.value);
}

void SecureStore::set(std::string_view key, std::string_view value) const {
  const auto path = recordPath(key);
  if (value.size() >= kMaxRecord) throw CommandFailure("The record is too large.");
  const SealKey sk = sealKey(path.parent_path().parent_path());
  std::string blob(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + value.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(blob.data());
  // Every write needs a new nonce: two values sealed with the same key and nonce would reveal how
  // they differ.
  randombytes_buf(out, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(value.data()), value.size(), out,
                        sk.data());
  std::error_code error = makePrivateFolder(path.parent_path());
  if (error) failWith("Could not make the secure folder (", detail(error));
  error = writeFileAtomic(path, blob, 0600);
  if (error) failWith("Could not save the record (", detail(error));
}

void SecureStore::remove(std::string_view key) const {
  const auto path = recordPath(key);
  std::error_code error;
  // A file that is not there sets no error, so removing an absent record succeeds.
  std::filesystem::remove(path, error);
  if (error && error != std::errc::no_such_file_or_directory) {
    failWith("Could not remove the record (", detail(error));
  }
}

}  // namespace vorn::host::secure_store
