// PIN hashes, for the staff PINs in the database and the app lock PIN in the host's secure
// store. New hashes are Argon2id (libsodium's password hash, slow on purpose so that a
// copied database does not give its 4 to 6 digit PINs away), written as "v2$" followed by
// libsodium's own text. Older hashes, "salt$digest" with the digest made by 2000 rounds of
// SHA-256, are still checked, so PINs set before keep working. Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace vorn::data {

// A new hash of the PIN; throws std::runtime_error when libsodium cannot make one (out
// of memory).
std::string hashPin(std::string_view pin);

// The older form: salt, "$", then 64 lowercase hex digits. Start from salt ":" PIN; 2000
// times take the hex SHA-256 of (the text, ":", the salt).
std::string legacyPinHash(std::string_view pin, std::string_view salt);

// True when the PIN matches the stored hash of either form; an empty PIN, an empty salt
// or an unreadable hash never matches. Compares in constant time.
bool pinMatches(std::string_view pin, std::string_view stored);

// True for a text of `min` to `max` ASCII digits.
bool isPinText(std::string_view pin, std::size_t min, std::size_t max);

}  // namespace vorn::data
