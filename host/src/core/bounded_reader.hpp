// The readers of what a page (or any local program that reached the loopback server) sends
// as JSON or MessagePack. A tree of nlohmann::json is built, dumped and destroyed by
// recursion on some paths, and every value costs a node: so each message is first walked
// without building anything, iteratively, and refused when it nests deeper or holds more
// values than its limits. Only a message within them becomes a tree.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::host {

struct TreeLimits {
  std::size_t depth;     // containers inside containers; a scalar alone is depth 0
  std::size_t elements;  // every value counts one: containers and scalars (and, in
                         // MessagePack, where a key may be any value, the keys)
};

// What the page sends on its sockets and in request bodies nests a few levels; 64 leaves
// ample room and keeps every recursion far from the stack's end.
inline constexpr std::size_t kMaxNesting = 64;
// Named arguments, events and the pages' storage: small records and lists.
inline constexpr TreeLimits kJsonLimits{kMaxNesting, 200'000};
// The data worker's messages: a command's arguments may carry a long list of rows; byte
// arrays count one value whatever their length.
inline constexpr TreeLimits kWorkerMessageLimits{kMaxNesting, 1'000'000};

enum class ShapeFault { kNone, kMalformed, kTooDeep, kTooMany };

// Why a message was refused, as the refusal says it ("" for kNone).
std::string shapeFaultText(ShapeFault fault, const TreeLimits& limits);

// Walks one MessagePack value that must span the whole input.
ShapeFault checkMsgpack(std::string_view bytes, const TreeLimits& limits);

// Walks one JSON text (whitespace around it allowed).
ShapeFault checkJson(std::string_view text, const TreeLimits& limits);

// The text parsed into a tree when it is valid JSON within the limits; none otherwise, with
// the reason in `fault` when given.
std::optional<nlohmann::json> parseJsonWithin(std::string_view text, const TreeLimits& limits,
                                              ShapeFault* fault = nullptr);

// The exact text of the member `key` of the JSON object `text` (the last one when the key is
// repeated, as the parser keeps it); none when `text` is no object or has no such member.
// `text` must already be known to be valid JSON.
std::optional<std::string_view> memberText(std::string_view text, std::string_view key);

// The integer member `key` of the MessagePack map `bytes`, read without decoding the other
// members; none when absent or not an integer. `bytes` must be a well-formed MessagePack map.
std::optional<std::int64_t> msgpackIntMember(std::string_view bytes, std::string_view key);

}  // namespace vorn::host
