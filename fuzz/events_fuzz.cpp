// Fuzzes the reader of the events socket (and of the other JSON bodies): a message within
// the limits parses, one beyond them is refused before any tree is built, and the payload
// passed on as the text received reads exactly as the parsed message's payload.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/bounded_reader.hpp"

using namespace vorn::host;
using json = nlohmann::json;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  constexpr TreeLimits limits{8, 256};
  ShapeFault fault = ShapeFault::kNone;
  auto message = parseJsonWithin(text, limits, &fault);
  check(message.has_value() == (fault == ShapeFault::kNone));
  if (!message || !message->is_object()) return 0;
  auto payload = memberText(text, "payload");
  check(payload.has_value() == message->contains("payload"));
  if (payload) check(json::parse(*payload) == (*message)["payload"]);
  return 0;
}
