#include "data/zip_writer.hpp"

#include <zlib.h>

#include <algorithm>

#include "data/domain_error.hpp"

namespace vorn::data {

namespace {

constexpr std::uint64_t kZipMaxFiles = 0xFFFF;
constexpr std::uint64_t kZipMaxOffset = 0xFFFFFFFF;
constexpr std::size_t kZipLocalHeader = 30;
constexpr std::size_t kZipCentralEntry = 46;
constexpr std::size_t kZipEndRecord = 22;
constexpr std::uint16_t kZipVersion = 20;
constexpr std::uint16_t kZipUtf8Names = 0x0800;

[[noreturn]] void zipTooLarge() {
  throw DomainError("export.too_large", "The archive needs more than 65,535 files or 4 GiB");
}

void zipPut16(std::vector<std::uint8_t>& out, std::uint64_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void zipPut32(std::vector<std::uint8_t>& out, std::uint64_t v) {
  zipPut16(out, v & 0xFFFF);
  zipPut16(out, (v >> 16) & 0xFFFF);
}

std::uint32_t zipCrc(std::span<const std::uint8_t> bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes lengths as uInt; feed large files in slices.
  constexpr std::size_t kSlice = 1u << 30;
  for (std::size_t at = 0; at < bytes.size(); at += kSlice) {
    const std::size_t n = std::min(kSlice, bytes.size() - at);
    crc = crc32(crc, bytes.data() + at, static_cast<uInt>(n));
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace

std::vector<std::uint8_t> zipStored(const std::vector<ZipEntry>& files) {
  // Every size and offset the records hold is known before any byte is written, so an
  // archive the 32-bit fields cannot describe is refused up front.
  if (files.size() > kZipMaxFiles) zipTooLarge();
  std::uint64_t local = 0;
  std::uint64_t central = 0;
  for (const ZipEntry& file : files) {
    if (file.name.size() > 0xFFFF || file.bytes.size() > kZipMaxOffset) zipTooLarge();
    if (local > kZipMaxOffset) zipTooLarge();  // this file's header offset
    local += kZipLocalHeader + file.name.size() + file.bytes.size();
    central += kZipCentralEntry + file.name.size();
  }
  if (local > kZipMaxOffset || central > kZipMaxOffset ||
      local + central + kZipEndRecord > kZipMaxOffset)
    zipTooLarge();

  std::vector<std::uint8_t> out;
  out.reserve(local + central + kZipEndRecord);
  std::vector<std::uint32_t> crcs;
  std::vector<std::uint64_t> offsets;
  crcs.reserve(files.size());
  offsets.reserve(files.size());
  for (const ZipEntry& file : files) {
    const std::uint32_t crc = zipCrc(file.bytes);
    crcs.push_back(crc);
    offsets.push_back(out.size());
    zipPut32(out, 0x04034b50);
    zipPut16(out, kZipVersion);
    zipPut16(out, kZipUtf8Names);
    zipPut16(out, 0);  // stored
    zipPut16(out, 0);  // time
    zipPut16(out, 0);  // date
    zipPut32(out, crc);
    zipPut32(out, file.bytes.size());
    zipPut32(out, file.bytes.size());
    zipPut16(out, file.name.size());
    zipPut16(out, 0);
    out.insert(out.end(), file.name.begin(), file.name.end());
    out.insert(out.end(), file.bytes.begin(), file.bytes.end());
  }
  const std::uint64_t directoryAt = out.size();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const ZipEntry& file = files[i];
    zipPut32(out, 0x02014b50);
    zipPut16(out, kZipVersion);  // made by
    zipPut16(out, kZipVersion);  // needed
    zipPut16(out, kZipUtf8Names);
    zipPut16(out, 0);
    zipPut16(out, 0);
    zipPut16(out, 0);
    zipPut32(out, crcs[i]);
    zipPut32(out, file.bytes.size());
    zipPut32(out, file.bytes.size());
    zipPut16(out, file.name.size());
    zipPut16(out, 0);  // extra
    zipPut16(out, 0);  // comment
    zipPut16(out, 0);  // disk
    zipPut16(out, 0);  // internal attributes
    zipPut32(out, 0);  // external attributes
    zipPut32(out, offsets[i]);
    out.insert(out.end(), file.name.begin(), file.name.end());
  }
  const std::uint64_t directorySize = out.size() - directoryAt;
  zipPut32(out, 0x06054b50);
  zipPut16(out, 0);
  zipPut16(out, 0);
  zipPut16(out, files.size());
  zipPut16(out, files.size());
  zipPut32(out, directorySize);
  zipPut32(out, directoryAt);
  zipPut16(out, 0);
  return out;
}

}  // namespace vorn::data
