// The readers' limits: a message is walked before any tree is built and refused when it
// nests too deep or holds too many values; what passes reads as the parser reads it.
#include "core/bounded_reader.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorn::host {
namespace {

using json = nlohmann::json;

// Takes a string_view so that one-byte pieces such as 0x91 can be joined by the thousand; n of 0
// gives an empty string.
std::string repeat(std::string_view part, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += part;
  return out;
}

// The encoder hands back a vector of bytes. Copying by iterators keeps zero bytes, which a
// C-string constructor would stop at.
std::string msgpack(const json& value) {
  auto bytes = json::to_msgpack(value);
  return {bytes.begin(), bytes.end()};
}

// At most 3 containers inside one another and 10 values in all. The outermost container counts as
// a value, so an array of nine numbers just fits and one of ten does not.
constexpr TreeLimits kSmall{3, 10};

TEST(BoundedReader, JsonWithinAndBeyondTheLimits) {
  struct Case {
    const char* id;
    std::string text;
    // The first fault met is the one reported: the 100,000 open brackets are also unfinished JSON,
    // but the fourth already breaks the depth limit, so the answer is kTooDeep and not kMalformed.
    ShapeFault fault;
  } cases[] = {
      {"scalar", "42", ShapeFault::kNone},
      {"three-deep", R"({"a":[{"b":1}]})", ShapeFault::kNone},
      {"four-deep", R"({"a":[{"b":[1]}]})", ShapeFault::kTooDeep},
      {"ten-values", "[1,2,3,4,5,6,7,8,9]", ShapeFault::kNone},
      {"eleven-values", "[1,2,3,4,5,6,7,8,9,10]", ShapeFault::kTooMany},
      {"empty-containers-count", "[[],[],[],[],[],[],[],[],[],[]]", ShapeFault::kTooMany},
      {"brackets-in-strings-do-not-nest", R"(["[[[[[[", "{{{{"])", ShapeFault::kNone},
      {"deep-and-broken", repeat("[", 100'000), ShapeFault::kTooDeep},
      {"broken", R"({"a":)", ShapeFault::kMalformed},
      {"trailing-bytes", "[1] [2]", ShapeFault::kMalformed},
      {"bad-utf8", "\"\xff\"", ShapeFault::kMalformed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(checkJson(c.text, kSmall), c.fault) << c.id;
    ShapeFault fault{};
    // The checker and the limited parser must agree on the fault, and a tree comes back only when
    // there is none.
    auto tree = parseJsonWithin(c.text, kSmall, &fault);
    EXPECT_EQ(fault, c.fault) << c.id;
    EXPECT_EQ(tree.has_value(), c.fault == ShapeFault::kNone) << c.id;
    if (tree) { EXPECT_EQ(*tree, json::parse(c.text)) << c.id; }
  }
}

TEST(BoundedReader, MsgpackWithinAndBeyondTheLimits) {
  // 0x91 opens an array of one element and 0xc0 is nil, so this is well-formed input whose only
  // fault is its depth.
  std::string deep = repeat("\x91", 200'000) + std::string(1, '\xc0');
  std::string lyingCount = "\xdd\xff\xff\xff\xff\x01";  // an array said to hold 4 billion values
  // A binary blob counts as one value however long it is, so 100,000 bytes stay within the limit
  // of 10.
  std::string huge = msgpack(json::binary(std::vector<std::uint8_t>(100'000, 7)));
  struct Case {
    const char* id;
    std::string bytes;
    // An empty container still takes up a level, and a map's keys count as well as its values:
    // five entries make 1 + 5 + 5 = 11. A length is held against the bytes that remain, so the
    // array claiming four billion values is kMalformed, not kTooMany. The scalar list sits exactly
    // on the limit, nine values plus their array.
    ShapeFault fault;
  } cases[] = {
      {"command", msgpack({{"id", 1}, {"args", {1, 2}}}), ShapeFault::kNone},
      {"three-deep", msgpack({{"a", {{{"b", 1}}}}}), ShapeFault::kNone},
      {"four-deep", msgpack({{"a", {{{"b", {1}}}}}}), ShapeFault::kTooDeep},
      {"empty-array-three-deep", msgpack({{"a", {json::array()}}}), ShapeFault::kNone},
      {"empty-array-four-deep", msgpack({{"a", {{{"b", json::array()}}}}}), ShapeFault::kTooDeep},
      {"empty-map-four-deep", msgpack({{"a", {{{"b", json::object()}}}}}), ShapeFault::kTooDeep},
      {"eleven-values", msgpack(json::array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})),
       ShapeFault::kTooMany},
      {"map-entries-count-both", msgpack({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}}),
       ShapeFault::kTooMany},
      {"bytes-count-one", huge, ShapeFault::kNone},
      {"nested-200000", deep, ShapeFault::kTooDeep},
      {"count-beyond-the-input", lyingCount, ShapeFault::kMalformed},
      {"string-past-the-end",
       "\xd9\x10"
       "abc",
       ShapeFault::kMalformed},
      {"unused-format", "\xc1", ShapeFault::kMalformed},
      {"trailing-bytes", "\xc0\xc0", ShapeFault::kMalformed},
      {"empty", "", ShapeFault::kMalformed},
      {"every-scalar-form",
       msgpack({nullptr, true, 1.5, -3, 300, -70000, 5'000'000'000LL, "x", json::binary({1, 2})}),
       ShapeFault::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(checkMsgpack(c.bytes, kSmall), c.fault) << c.id;
    // What passes, the decoder reads whole.
    if (c.fault == ShapeFault::kNone) {
      // The arguments ask for the whole input to be consumed and for a discarded value instead of
      // an exception on failure.
      EXPECT_FALSE(json::from_msgpack(c.bytes, true, false).is_discarded()) << c.id;
    }
  }
}

TEST(BoundedReader, MemberTextIsTheTextSent) {
  struct Case {
    const char* id;
    std::string text;
    // The expected payload is the raw slice of the message: inner spaces and the trailing zero of
    // 12.50 stay, the spaces around the value go. Keys are compared after unescaping, and only
    // those of the outermost object.
    std::optional<std::string> payload;
  } cases[] = {
      {"object", R"({"op":"emit","payload": {"a" : [1, "}]"]} ,"event":"x"})",
       R"({"a" : [1, "}]"]})"},
      {"number-last", R"({"event":"x","payload":12.50})", "12.50"},
      {"string-with-quote", R"({"payload":"a\"b","event":"x"})", R"("a\"b")"},
      {"escaped-key", R"({"pay\u006coad":true})", "true"},
      {"repeated-key-last-wins", R"({"payload":1,"payload":[2]})", "[2]"},
      {"absent", R"({"event":"x","payloads":1})", std::nullopt},
      {"nested-key-is-not-a-member", R"({"a":{"payload":1}})", std::nullopt},
      {"not-an-object", R"(["payload",1])", std::nullopt},
  };
  for (const auto& c : cases) {
    auto found = memberText(c.text, "payload");
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, c.payload) << c.id;
    // The member's text reads as the parser reads the member.
    if (found) { EXPECT_EQ(json::parse(*found), json::parse(c.text)["payload"]) << c.id; }
  }
}

TEST(BoundedReader, IdOfARefusedWorkerMessage) {
  // 0x83 opens a map of three entries, and encoded values can simply be joined behind it. The id
  // comes last, so the lookup has to step over the 5000 nested arrays to reach it.
  std::string deepArgs = repeat("\x91", 5000) + std::string(1, '\xc0');
  // {"kind": "query", "args": <5000 deep>, "id": 9}
  std::string message = std::string("\x83") + msgpack("kind") + msgpack("query") + msgpack("args") +
                        deepArgs + msgpack("id") + msgpack(9);
  EXPECT_EQ(checkMsgpack(message, kWorkerMessageLimits), ShapeFault::kTooDeep);
  // The id can still be read from a message the limits refuse.
  EXPECT_EQ(msgpackIntMember(message, "id"), 9);
  // A string of digits is not converted, while a negative integer is accepted.
  EXPECT_EQ(msgpackIntMember(msgpack({{"id", "9"}}), "id"), std::nullopt);
  EXPECT_EQ(msgpackIntMember(msgpack({{"id", -4}}), "id"), -4);
  EXPECT_EQ(msgpackIntMember(msgpack(json::array({1})), "id"), std::nullopt);
  EXPECT_EQ(msgpackIntMember(std::string("\x81\xa2id"), "id"), std::nullopt);  // cut short
}

}  // namespace
}  // namespace vorn::host
