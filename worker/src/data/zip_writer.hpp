// The ZIP writer: files stored without compression in one archive, the container of the
// XLSX workbooks and of the data export. Each file gets its local header, then the central
// directory and the end record follow; names are UTF-8, times and dates 0, CRC-32 from zlib.
// There is no ZIP64 form: an archive past 65,535 files or 4 GiB is refused with
// "export.too_large" before anything is written. Pure; safe on any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vorn::data {

struct ZipEntry {
  std::string name;
  // Borrowed: must stay alive until zipStored returns.
  std::span<const std::uint8_t> bytes;
};

std::vector<std::uint8_t> zipStored(const std::vector<ZipEntry>& files);

}  // namespace vorn::data
