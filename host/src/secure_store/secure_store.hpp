// The secure store: small secret records of this PC (the account session, the device id,
// the cloud drive's token, the app lock record, an owner PIN waiting to be sent, the last
// staff user), one file per key, "<key>.dat" in the folder "secure" under the
// per-application folder. Each file is sealed with libsodium's secretbox (XSalsa20 and
// Poly1305: a 24-byte nonce, then the sealed bytes) under a key of this user kept in
// "<app folder>/secure.key" (mode 0600); a record that does not open under that key (damaged,
// edited, copied from another user) reads as absent. Records are written through the
// host's atomic writer. Any thread; a process-wide lock guards the key file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::host::secure_store {

// The key rule: 1 to 100 bytes of a-z, 0-9, ".", "-", "_", beginning with a letter or digit,
// no ".." and no final "."; the stem before the first "." is not a reserved device name.
bool validSecureKey(std::string_view key);

class SecureStore {
 public:
  // `appFolder`: the per-application folder; none: resolved at each call.
  explicit SecureStore(std::optional<std::filesystem::path> appFolder = std::nullopt);

  enum class State { kAbsent, kValue, kUnreadable };
  struct Record {
    State state = State::kAbsent;
    std::string value;
  };

  // Each fails with a CommandFailure carrying the store's English sentence.
  Record read(std::string_view key) const;
  // The value, or none for an absent or unreadable record.
  std::optional<std::string> get(std::string_view key) const;
  void set(std::string_view key, std::string_view value) const;
  void remove(std::string_view key) const;

 private:
  std::filesystem::path folder() const;
  std::filesystem::path recordPath(std::string_view key) const;

  std::optional<std::filesystem::path> appFolder_;
};

}  // namespace vorn::host::secure_store
