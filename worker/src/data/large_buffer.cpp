/*
 * Rounds a buffer inward to whole pages before the madvise call, whose result is dropped because
 * it is only a hint.
 */
#include "data/large_buffer.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace vorn::data {

void adviseLargeBuffer(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kPage = 4096;
  constexpr std::size_t kWorthIt = std::size_t{4} << 20;
  if (data == nullptr || size < kWorthIt) return;
  const auto from = reinterpret_cast<std::uintptr_t>(data);
  // madvise needs a page-aligned start: 0x1234 goes up to 0x2000.
  const std::uintptr_t begin = (from + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t end = (from + size) & ~(kPage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace vorn::data
