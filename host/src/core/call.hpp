// A call of a host command as the command bridge hands it over: the command's name, the
// label of the calling window, the payload (named JSON arguments or a raw byte body) and
// the request headers. Plus the argument readers that give the bridge's fixed failure
// texts. Value types; a call belongs to the task that runs the command.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/spooled_body.hpp"

namespace vorn::host {

// Request headers by lower-case name; values are the bytes as received.
using Headers = std::map<std::string, std::string, std::less<>>;

// One failure text of a command ("print.no_printer", "ipc.bad_header", a plain sentence...).
struct CommandFailure : std::runtime_error {
  explicit CommandFailure(const std::string& text) : std::runtime_error(text) {}
};

struct Call {
  std::string name;
  std::string label;  // the calling window
  bool raw = false;   // true: body holds the raw bytes; false: args holds named arguments
  nlohmann::json args = nlohmann::json::object();
  std::string body;
  // A large raw body of a command that spools its body: the bytes are in this file and
  // `body` is empty.
  std::shared_ptr<const SpooledBody> spooled;
  Headers headers;

  // A required named argument; fails with the bridge's texts when it is missing or when the
  // call used a raw body, and with "ipc.bad_args" when the value has the wrong type.
  template <class T>
  T arg(std::string_view key) const {
    const nlohmann::json& v = argValue(key, /*required=*/true);
    try {
      return v.get<T>();
    } catch (const nlohmann::json::exception&) {
      throw CommandFailure("ipc.bad_args");
    }
  }
  // An optional named argument: absent or null reads as none.
  template <class T>
  std::optional<T> optionalArg(std::string_view key) const {
    const nlohmann::json& v = argValue(key, /*required=*/false);
    if (v.is_null()) return std::nullopt;
    try {
      return v.get<T>();
    } catch (const nlohmann::json::exception&) {
      throw CommandFailure("ipc.bad_args");
    }
  }
  // The raw body; fails with "ipc.not_raw" when the call carried named arguments.
  const std::string& rawBody() const;
  // The raw body wherever it is held (in memory or spooled); fails as rawBody() does.
  std::string_view rawBytes() const;

  // A percent-encoded text header: visible ASCII and tab on the wire, "%XX" decoded, UTF-8
  // after decoding; anything else fails with "ipc.bad_header". Absent: none.
  std::optional<std::string> header(std::string_view name) const;
  // A header read as plain text without decoding; a value with any byte outside visible
  // ASCII and tab reads as absent.
  std::optional<std::string> plainHeader(std::string_view name) const;

  // The typed readers of raw-body commands, all built on header(). A command checks its body
  // through rawBody() first and then reads its headers in a fixed order, so one request
  // always meets the same first failure.
  //   requiredHeader: absent fails with "ipc.bad_header"; an empty value is the empty text.
  //   flagHeader: absent is false, exactly "0" false, exactly "1" true; anything else
  //     (the empty value too) fails with "ipc.bad_header".
  //   unsignedHeader: absent or undecodable fails with "ipc.bad_header"; otherwise the text
  //     must be an unsigned decimal (see parseUnsignedDecimal) within [low, high], else
  //     the command's own `outOfRange` key.
  std::string requiredHeader(std::string_view name) const;
  bool flagHeader(std::string_view name) const;
  std::uint64_t unsignedHeader(std::string_view name, std::uint64_t low, std::uint64_t high,
                               const std::string& outOfRange) const;

 private:
  const nlohmann::json& argValue(std::string_view key, bool required) const;
};

// The one failure text of an exception that ends a command: what a command threw itself, or
// "ipc.bad_args" for an argument of the wrong shape that the JSON library refused, whose own
// text ("[json.exception.type_error.302] ...") means nothing to the page.
std::string failureText(const std::exception& e);

// The header rule on its own, for the fuzzer and the tests.
std::optional<std::string> decodeHeaderValue(std::string_view wire);  // none: "ipc.bad_header"
bool isValidUtf8(std::string_view s);
// An unsigned decimal as the raw-body headers carry numbers: an optional leading "+", then one
// or more ASCII digits and nothing else (no blanks, no "-"). None when the text is not one or
// its value does not fit 64 bits.
std::optional<std::uint64_t> parseUnsignedDecimal(std::string_view text);

}  // namespace vorn::host
