// The wall clock as the host stores it: milliseconds since the Unix epoch, never negative.
#pragma once

#include <chrono>
#include <cstdint>

namespace vorn::host {

inline std::uint64_t unixMillisNow() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace vorn::host
