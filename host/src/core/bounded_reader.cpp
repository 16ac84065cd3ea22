/*
 * Measures MessagePack and JSON messages against limits on nesting and number of values before a
 * tree is built, and picks single members out of a message without decoding the rest. For
 * MessagePack, readHead sizes one item and walkMsgpack strings the items together with its own
 * stack. For JSON, the library's event parser drives ShapeCounter, and parseJsonWithin builds the
 * tree only after that pass succeeds. memberText scans the raw text and relies on it being valid
 * JSON. All state lives within one call.
 */
#include "core/bounded_reader.hpp"

#include <cstdint>
#include <limits>
#include <vector>

namespace vorn::host {

namespace {

using json = nlohmann::json;

// The caller must have checked that width bytes exist at pos. The bytes 01 02 give 0x0102, or 258.
std::uint64_t bigEndian(std::string_view bytes, std::size_t pos, std::size_t width) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[pos + i]);
  return v;
}

// One MessagePack item's head: how many bytes it takes before its children (payload of a
// string, binary or extension included) and how many child values follow it.
struct ItemHead {
  // For an array or map this is the head alone, since its children are walked as items of their
  // own. A map has two children per entry, the key and the value.
  std::uint64_t size;
  std::uint64_t children;
  bool container = false;  // an array or a map: a level of nesting even when empty
};

// The head at `pos`; none when the format byte is unused or the head runs past the end.
std::optional<ItemHead> readHead(std::string_view bytes, std::size_t pos) {
  // Needs pos inside bytes, or the read of the format byte below runs past the end; both callers
  // check this first.
  const std::size_t left = bytes.size() - pos;
  const unsigned char b = static_cast<unsigned char>(bytes[pos]);
  // Fixed-width forms: the format byte plus `n` bytes of length (for sized forms) or value.
  auto sized = [&](std::size_t width, std::uint64_t extra) -> std::optional<ItemHead> {
    // Only the length field is checked here. Whether the payload fits is left to walkMsgpack,
    // which compares the whole size with what remains.
    if (left < 1 + width) return std::nullopt;
    std::uint64_t n = bigEndian(bytes, pos + 1, width);
    // extra is the type byte of an extension: C4 05 gives 1 + 1 + 0 + 5 = 7 bytes, C7 05 gives 1 +
    // 1 + 1 + 5 = 8. The length field has at most 4 bytes, so the 64-bit sum cannot overflow.
    return ItemHead{1 + width + extra + n, 0};
  };
  auto fixed = [&](std::uint64_t size) -> std::optional<ItemHead> {
    if (left < size) return std::nullopt;
    return ItemHead{size, 0};
  };
  auto container = [&](std::size_t width, std::uint64_t perEntry) -> std::optional<ItemHead> {
    if (left < 1 + width) return std::nullopt;
    // DE 00 03, a map of three entries, gives a head of 3 bytes and 6 children.
    return ItemHead{1 + width, bigEndian(bytes, pos + 1, width) * perEntry, true};
  };
  // Small integers sit in the format byte itself. The short forms below keep their count or length
  // in its low bits: 82 is a map with 4 children, A5 a string of 1 + 5 bytes.
  if (b <= 0x7F || b >= 0xE0) return ItemHead{1, 0};
  if (b <= 0x8F) return ItemHead{1, static_cast<std::uint64_t>(b & 0x0F) * 2, true};
  if (b <= 0x9F) return ItemHead{1, static_cast<std::uint64_t>(b & 0x0F), true};
  if (b <= 0xBF) return fixed(1 + (b & 0x1F));
  switch (b) {
    case 0xC0:
    case 0xC2:
    case 0xC3:
      return ItemHead{1, 0};
    case 0xC4:
      return sized(1, 0);
    case 0xC5:
      return sized(2, 0);
    case 0xC6:
      return sized(4, 0);
    case 0xC7:
      return sized(1, 1);
    case 0xC8:
      return sized(2, 1);
    case 0xC9:
      return sized(4, 1);
    case 0xCA:
      return fixed(5);
    case 0xCB:
      return fixed(9);
    case 0xCC:
    case 0xD0:
      return fixed(2);
    case 0xCD:
    case 0xD1:
      return fixed(3);
    case 0xCE:
    case 0xD2:
      return fixed(5);
    case 0xCF:
    case 0xD3:
      return fixed(9);
    // Extensions of fixed size: the format byte, a type byte, then 1, 2, 4, 8 or 16 bytes of
    // payload, hence 3 to 18 in all.
    case 0xD4:
      return fixed(3);
    case 0xD5:
      return fixed(4);
    case 0xD6:
      return fixed(6);
    case 0xD7:
      return fixed(10);
    case 0xD8:
      return fixed(18);
    case 0xD9:
      return sized(1, 0);
    case 0xDA:
      return sized(2, 0);
    case 0xDB:
      return sized(4, 0);
    case 0xDC:
      return container(2, 1);
    case 0xDD:
      return container(4, 1);
    case 0xDE:
      return container(2, 2);
    case 0xDF:
      return container(4, 2);
    default:
      return std::nullopt;  // 0xC1 is never used
  }
}

// Walks the one value at `pos` without recursion and answers where it ends.
std::optional<std::size_t> walkMsgpack(std::string_view bytes, std::size_t pos,
                                       const TreeLimits& limits, ShapeFault& fault) {
  // For 92 01 91 02 the stack goes from 2 to 1 after the 01; the inner array takes that to 0 and
  // pushes 1; the 02 takes this to 0 as well, both entries are popped and the walk ends at 4.
  std::vector<std::uint64_t> open;  // children still to come, per open container
  std::size_t values = 0;
  do {
    if (pos >= bytes.size()) {
      fault = ShapeFault::kMalformed;
      return std::nullopt;
    }
    auto head = readHead(bytes, pos);
    // Compared with the remainder rather than added to pos, so a huge stated length cannot wrap
    // around.
    if (!head || head->size > bytes.size() - pos) {
      fault = ShapeFault::kMalformed;
      return std::nullopt;
    }
    pos += head->size;
    // Map keys count here, whereas ShapeCounter leaves keys out: a map with one entry is 3 values
    // in MessagePack and 2 in JSON.
    if (++values > limits.elements) {
      fault = ShapeFault::kTooMany;
      return std::nullopt;
    }
    // The item is taken off its parent before its own children are pushed; afterwards the top
    // entry would be its own.
    if (!open.empty()) --open.back();
    // open still holds every enclosing container, even one whose last child this is. With a depth
    // limit of 1, 90 passes and 91 90 is too deep.
    if (head->container && open.size() + 1 > limits.depth) {
      fault = ShapeFault::kTooDeep;
      return std::nullopt;
    }
    if (head->children > 0) {
      // Every child takes at least one byte: a count beyond what is left is a lie.
      if (head->children > bytes.size() - pos) {
        fault = ShapeFault::kMalformed;
        return std::nullopt;
      }
      open.push_back(head->children);
    }
    while (!open.empty() && open.back() == 0) open.pop_back();
  } while (!open.empty());
  // Just past the value. Bytes may follow: checkMsgpack refuses them, msgpackIntMember goes on to
  // the next item there.
  return pos;
}

// Counts depth and values as the parser reads, and stops it at the first limit passed.
class ShapeCounter : public json::json_sax_t {
 public:
  explicit ShapeCounter(const TreeLimits& limits) : limits_(limits) {}
  ShapeFault fault = ShapeFault::kNone;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const json::exception&) override {
    // A limit that was already passed stays the reported fault.
    if (fault == ShapeFault::kNone) fault = ShapeFault::kMalformed;
    return false;
  }

 private:
  bool value() {
    // Exactly limits.elements values pass and the next one fails. Returning false is what makes
    // the parser stop.
    if (++values_ > limits_.elements) {
      fault = ShapeFault::kTooMany;
      return false;
    }
    return true;
  }
  // A container costs one value and one level, even when empty; close() gives back only the level.
  bool open() {
    if (!value()) return false;
    if (++depth_ > limits_.depth) {
      fault = ShapeFault::kTooDeep;
      return false;
    }
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  // Held by reference, so the limits must outlive the counter.
  const TreeLimits& limits_;
  std::size_t depth_ = 0;
  std::size_t values_ = 0;
};

std::size_t skipSpace(std::string_view text, std::size_t pos) {
  while (pos < text.size() &&
         (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
    ++pos;
  return pos;
}

// The end of the JSON string that opens at `pos` (just past its closing quote).
std::size_t stringEnd(std::string_view text, std::size_t pos) {
  for (++pos; pos < text.size(); ++pos) {
    // The character after a backslash is skipped unseen, so an escaped quote does not end the
    // string. Without a closing quote the answer is the end of the text.
    if (text[pos] == '\\')
      ++pos;
    else if (text[pos] == '"')
      return pos + 1;
  }
  return text.size();
}

// The end of the valid JSON value at `pos`: strings are skipped whole, so a bracket inside
// one is not counted.
std::size_t valueEnd(std::string_view text, std::size_t pos) {
  // In [1,"]"] the first bracket raises depth to 1, the string is skipped whole, and the last
  // bracket brings it back to 0, so the end lies just past it.
  std::size_t depth = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '"') {
      pos = stringEnd(text, pos);
      if (depth == 0) return pos;
      continue;
    }
    if (c == '{' || c == '[')
      ++depth;
    else if (c == '}' || c == ']') {
      // Reached by a bare number or word: in {"a":12} the value ends at the brace, which is not
      // part of it.
      if (depth == 0) return pos;  // the end of the enclosing object
      if (--depth == 0) return pos + 1;
    } else if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r'))
      return pos;
    ++pos;
  }
  return pos;
}

}  // namespace

std::string shapeFaultText(ShapeFault fault, const TreeLimits& limits) {
  switch (fault) {
    case ShapeFault::kNone:
      return "";
    case ShapeFault::kMalformed:
      return "the message could not be read";
    case ShapeFault::kTooDeep:
      return "the message nests deeper than " + std::to_string(limits.depth) + " levels";
    case ShapeFault::kTooMany:
      return "the message holds more than " + std::to_string(limits.elements) + " values";
  }
  return "";
}

ShapeFault checkMsgpack(std::string_view bytes, const TreeLimits& limits) {
  ShapeFault fault = ShapeFault::kNone;
  auto end = walkMsgpack(bytes, 0, limits, fault);
  if (!end) return fault;
  // The message must be exactly one value: 01 02 is malformed, and so is empty input.
  return *end == bytes.size() ? ShapeFault::kNone : ShapeFault::kMalformed;
}

ShapeFault checkJson(std::string_view text, const TreeLimits& limits) {
  ShapeCounter counter(limits);
  const bool ok = json::sax_parse(text.begin(), text.end(), &counter);
  if (ok) return ShapeFault::kNone;
  return counter.fault == ShapeFault::kNone ? ShapeFault::kMalformed : counter.fault;
}

std::optional<json> parseJsonWithin(std::string_view text, const TreeLimits& limits,
                                    ShapeFault* fault) {
  // The text is read twice: this pass keeps no tree, so one over the limits is turned away before
  // memory is spent on it.
  ShapeFault f = checkJson(text, limits);
  if (fault) *fault = f;
  if (f != ShapeFault::kNone) return std::nullopt;
  json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) {
    if (fault) *fault = ShapeFault::kMalformed;
    return std::nullopt;
  }
  return value;
}

std::optional<std::string_view> memberText(std::string_view text, std::string_view key) {
  std::size_t pos = skipSpace(text, 0);
  if (pos >= text.size() || text[pos] != '{') return std::nullopt;
  // A later duplicate overwrites this: {"a":1,"a":2} answers 2. The answer is a view into text,
  // valid only as long as its storage, and a string keeps its quotes and escapes.
  std::optional<std::string_view> found;
  pos = skipSpace(text, pos + 1);
  while (pos < text.size() && text[pos] == '"') {
    const std::size_t keyEnd = stringEnd(text, pos);
    // Keys may be written with escapes; the parser says what they spell.
    const json name = json::parse(text.substr(pos, keyEnd - pos), nullptr, false);
    pos = skipSpace(text, keyEnd);
    if (pos >= text.size() || text[pos] != ':') return std::nullopt;
    pos = skipSpace(text, pos + 1);
    const std::size_t end = valueEnd(text, pos);
    if (name.is_string() && name.get_ref<const std::string&>() == key)
      found = text.substr(pos, end - pos);
    pos = skipSpace(text, end);
    if (pos < text.size() && text[pos] == ',') pos = skipSpace(text, pos + 1);
  }
  return found;
}

std::optional<std::int64_t> msgpackIntMember(std::string_view bytes, std::string_view key) {
  if (bytes.empty()) return std::nullopt;
  auto head = readHead(bytes, 0);
  const unsigned char b = static_cast<unsigned char>(bytes[0]);
  const bool isMap = (b >= 0x80 && b <= 0x8F) || b == 0xDE || b == 0xDF;
  if (!head || !isMap) return std::nullopt;
  // Depth and count are left open because the walk here only finds where items end; it still
  // refuses an item that runs past the bytes.
  const TreeLimits anything{std::numeric_limits<std::size_t>::max(),
                            std::numeric_limits<std::size_t>::max()};
  std::size_t pos = head->size;
  auto format = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  auto decode = [&](std::size_t from, std::size_t to) {
    // The last argument turns exceptions off: bytes that fail to decode give a discarded value,
    // which the type tests below reject.
    return json::from_msgpack(bytes.begin() + from, bytes.begin() + to, true, false);
  };
  for (std::uint64_t i = 0; i < head->children / 2; ++i) {
    ShapeFault fault = ShapeFault::kNone;
    auto keyEnd = walkMsgpack(bytes, pos, anything, fault);
    if (!keyEnd) return std::nullopt;
    auto valueEnd = walkMsgpack(bytes, *keyEnd, anything, fault);
    if (!valueEnd) return std::nullopt;
    // Only a text key and a scalar value are decoded: neither can nest.
    const unsigned char k = format(pos);
    const bool textKey = (k >= 0xA0 && k <= 0xBF) || (k >= 0xD9 && k <= 0xDB);
    if (textKey) {
      json name = decode(pos, *keyEnd);
      if (name.is_string() && name.get_ref<const std::string&>() == key) {
        const unsigned char v = format(*keyEnd);
        // Small integers and the sized ones CC to D3; the floats CA and CB fall outside, so 1.0
        // answers none. The first matching key decides, whatever follows it.
        const bool integer = v <= 0x7F || v >= 0xE0 || (v >= 0xCC && v <= 0xD3);
        if (!integer) return std::nullopt;
        json value = decode(*keyEnd, *valueEnd);
        // An unsigned value of 2^63 or more has no int64 form, and converting it would turn it
        // negative, so it answers none.
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())
          return std::nullopt;
        return value.is_number_integer() ? std::optional(value.get<std::int64_t>()) : std::nullopt;
      }
    }
    pos = *valueEnd;
  }
  return std::nullopt;
}

}  // namespace vorn::host
