// Buffers of whole export files. A file of tens of megabytes is written once into fresh
// memory, and in 4 KiB pages every page costs a fault on first touch (on a virtual machine
// that is most of the time of a large workbook); the kernel's transparent huge pages cut
// that to one fault per 2 MiB where it gives them on request. Only a hint: nothing changes
// where it is refused.
#pragma once

#include <cstddef>

namespace vorn::data {

// Asks for huge pages over the whole pages of [data, data + size) when it is large enough
// to be worth it. Call before the bytes are written.
void adviseLargeBuffer(void* data, std::size_t size);

}  // namespace vorn::data
