/*
 * Builds a stored ZIP in one growing byte buffer. For each file beginFile writes a header with
 * zeros for CRC and sizes, append copies the data and advances the checksum, and endFile writes
 * the real values over those zeros. finish then turns the remembered files into the central
 * directory, adds the end record and hands the buffer over. Headers and directory go through the
 * same append as file data, and the open flag keeps them out of the checksum. zipStored drives
 * this sequence for files already in memory, after working out the exact archive size.
 */
#include "data/zip_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "data/domain_error.hpp"
#include "data/large_buffer.hpp"

namespace vorn::data {

namespace {

constexpr std::uint64_t kZipMaxFiles = 0xFFFF;
constexpr std::uint64_t kZipMaxOffset = 0xFFFFFFFF;
// The fixed part of each record, without the file name; zipStored adds these up to get the exact
// size.
constexpr std::size_t kZipLocalHeader = 30;
constexpr std::size_t kZipCentralEntry = 46;
constexpr std::size_t kZipEndRecord = 22;
constexpr std::uint16_t kZipVersion = 20;
constexpr std::uint16_t kZipUtf8Names = 0x0800;
// Where a local header holds the CRC; the two sizes follow it.
constexpr std::size_t kZipLocalCrcAt = 14;

[[noreturn]] void zipTooLarge() {
  throw DomainError("export.too_large", "The archive needs more than 65,535 files or 4 GiB");
}

// Overwrites four bytes in place, lowest first, and leaves used_ alone: 0x3610a686 is stored as 86
// a6 10 36.
void zipSet32(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

ZipStream::ZipStream(std::size_t expectedSize) {
  out_.reserve(expectedSize);
  adviseLargeBuffer(out_.data(), out_.capacity());
  // The vector's length is its whole capacity, so append can copy straight into it; used_ alone
  // tells how much is archive.
  out_.resize(out_.capacity());
}

void ZipStream::grow(std::size_t more) {
  // Doubling keeps repeated copying rare, and the 4096 gets an empty buffer started: 0 grows to
  // 4096, then to 12288, unless one append needs more.
  const std::size_t size = std::max(used_ + more, 2 * out_.size() + 4096);
  out_.resize(size);
}

void ZipStream::put16(std::uint64_t v) {
  const char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
  append(std::string_view(bytes, 2));
}

void ZipStream::put32(std::uint64_t v) {
  put16(v & 0xFFFF);
  put16((v >> 16) & 0xFFFF);
}

void ZipStream::beginFile(std::string_view name) {
  if (open_) throw std::logic_error("a ZIP file is already open");
  if (files_.size() >= kZipMaxFiles || name.size() > 0xFFFF || used_ > kZipMaxOffset) zipTooLarge();
  // The offset is taken before the header is written, because the directory must point at the
  // header and endFile patches relative to it.
  files_.push_back({std::string(name), used_, 0, 0});
  put32(0x04034b50);
  put16(kZipVersion);
  put16(kZipUtf8Names);
  put16(0);  // stored
  put16(0);  // time
  put16(0);  // date
  put32(0);  // CRC, sizes: filled in by endFile
  put32(0);
  put32(0);
  put16(name.size());
  put16(0);
  append(name);
  // Set only after the name, so that size and CRC cover the data alone.
  dataFrom_ = crcFrom_ = used_;
  crc_ = crc32(0L, Z_NULL, 0);
  open_ = true;
}

void ZipStream::append(std::span<const std::uint8_t> bytes) {
  // In slices, so that the CRC reads each one while it is fresh.
  for (std::size_t at = 0; at < bytes.size(); at += kCrcSlice) {
    // 150,000 bytes go in as 65,536, 65,536 and 18,928.
    const std::size_t n = std::min(kCrcSlice, bytes.size() - at);
    append(std::string_view(reinterpret_cast<const char*>(bytes.data() + at), n));
  }
}

void ZipStream::runCrc() {
  // Header and directory bytes can also trigger this call, but belong to no file's CRC.
  if (!open_) return;
  // zlib takes lengths as uInt; the slices are far below it.
  while (crcFrom_ < used_) {
    const std::size_t n = std::min<std::size_t>(used_ - crcFrom_, 1u << 30);
    crc_ = crc32(crc_, out_.data() + crcFrom_, static_cast<uInt>(n));
    crcFrom_ += n;
  }
}

void ZipStream::endFile() {
  if (!open_) throw std::logic_error("no ZIP file is open");
  // Takes in the tail that was too short to fill a slice.
  runCrc();
  File& file = files_.back();
  file.size = used_ - dataFrom_;
  if (file.size > kZipMaxOffset) zipTooLarge();
  file.crc = static_cast<std::uint32_t>(crc_);
  const std::size_t at = file.offset + kZipLocalCrcAt;
  zipSet32(out_, at, file.crc);
  // Compressed and uncompressed size are the same number, as the data is stored.
  zipSet32(out_, at + 4, file.size);
  zipSet32(out_, at + 8, file.size);
  open_ = false;
}

std::vector<std::uint8_t> ZipStream::finish() {
  if (open_) endFile();
  const std::uint64_t directoryAt = used_;
  if (directoryAt > kZipMaxOffset) zipTooLarge();
  for (const File& file : files_) {
    put32(0x02014b50);
    put16(kZipVersion);  // made by
    put16(kZipVersion);  // needed
    put16(kZipUtf8Names);
    put16(0);
    put16(0);
    put16(0);
    put32(file.crc);
    put32(file.size);
    put32(file.size);
    put16(file.name.size());
    put16(0);  // extra
    put16(0);  // comment
    put16(0);  // disk
    put16(0);  // internal attributes
    put32(0);  // external attributes
    put32(file.offset);
    append(file.name);
  }
  const std::uint64_t directorySize = used_ - directoryAt;
  if (used_ + kZipEndRecord > kZipMaxOffset) zipTooLarge();
  put32(0x06054b50);
  put16(0);
  put16(0);
  // Entries on this disk, then entries in total; equal in an archive of one part.
  put16(files_.size());
  put16(files_.size());
  put32(directorySize);
  put32(directoryAt);
  put16(0);
  files_.clear();
  // Cuts off the unused tail, which would otherwise follow the end record.
  out_.resize(used_);
  used_ = 0;
  return std::move(out_);
}

std::vector<std::uint8_t> zipStored(const std::vector<ZipEntry>& files) {
  // Every size and offset the records hold is known before any byte is written, so an
  // archive the 32-bit fields cannot describe is refused up front.
  if (files.size() > kZipMaxFiles) zipTooLarge();
  std::uint64_t local = 0;
  std::uint64_t central = 0;
  for (const ZipEntry& file : files) {
    if (file.name.size() > 0xFFFF || file.bytes.size() > kZipMaxOffset) zipTooLarge();
    if (local > kZipMaxOffset) zipTooLarge();  // this file's header offset
    // One file "hello.txt" of 5 bytes gives 30 + 9 + 5 = 44 here and 46 + 9 = 55 below; with the
    // end record the archive is 121 bytes.
    local += kZipLocalHeader + file.name.size() + file.bytes.size();
    central += kZipCentralEntry + file.name.size();
  }
  if (local > kZipMaxOffset || central > kZipMaxOffset ||
      local + central + kZipEndRecord > kZipMaxOffset)
    zipTooLarge();

  // The size is exact, so the buffer never has to grow.
  ZipStream zip(local + central + kZipEndRecord);
  for (const ZipEntry& file : files) {
    zip.beginFile(file.name);
    zip.append(file.bytes);
    zip.endFile();
  }
  return zip.finish();
}

}  // namespace vorn::data
