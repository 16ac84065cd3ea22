// Readers of a request's head for the loopback server: the command name in the path, the
// invoke key of an HTTP call and of a WebSocket upgrade. Pure functions over the raw texts,
// any thread.
#pragma once

#include <string>
#include <string_view>

namespace vorn::host {

// The value of one hexadecimal digit (either letter case), or -1.
int hexDigitValue(char c);
// "%XX" sequences decoded; anything else (a lone "%", bad hex) kept as it is.
std::string percentDecodePath(std::string_view path);
// The key of "Authorization: Bearer <key>", or empty.
std::string bearerKey(std::string_view authorization);
// The key offered as the sub-protocol "key.<key>" in Sec-WebSocket-Protocol, or empty.
std::string protocolKey(std::string_view protocols);
// Event names hold only letters, digits, '-', '/', ':' and '_'.
bool validEventName(std::string_view name);

}  // namespace vorn::host
