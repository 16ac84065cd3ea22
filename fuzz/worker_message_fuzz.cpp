// Fuzzes the reader of the data worker's socket: every frame is walked before it is decoded,
// and only a frame within the limits becomes a tree; that tree can be written out again
// without running out of stack. A refused frame still yields its id, when it has one,
// without decoding anything deep.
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

std::size_t depthOf(const json& v) {
  std::size_t deepest = 0;
  if (v.is_structured())
    for (const auto& child : v) deepest = std::max(deepest, depthOf(child));
  return v.is_structured() ? deepest + 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  constexpr TreeLimits limits{8, 256};  // small, so that the fuzzer reaches them
  const ShapeFault fault = checkMsgpack(bytes, limits);
  (void)msgpackIntMember(bytes, "id");
  if (fault != ShapeFault::kNone) return 0;
  json message = json::from_msgpack(bytes.begin(), bytes.end(), true, false);
  if (message.is_discarded()) return 0;  // e.g. a map key that is not text
  check(depthOf(message) <= limits.depth);
  (void)json::to_msgpack(message);
  (void)message.dump(-1, ' ', false, json::error_handler_t::replace);
  return 0;
}
