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

void zipPut16(std::vector<std::uint8_t>& out, std::uint64_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void zipPut32(std::vector<std::uint8_t>& out, std::uint64_t v) {
  zipPut16(out, v & 0xFFFF);
  zipPut16(out, (v >> 16) & 0xFFFF);
}

void zipSet32(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

ZipStream::ZipStream(std::size_t expectedSize) {
  out_.reserve(expectedSize);
  adviseLargeBuffer(out_.data(), out_.capacity());
}

void ZipStream::beginFile(std::string_view name) {
  if (open_) throw std::logic_error("a ZIP file is already open");
  if (files_.size() >= kZipMaxFiles || name.size() > 0xFFFF || out_.size() > kZipMaxOffset)
    zipTooLarge();
  files_.push_back({std::string(name), out_.size(), 0, 0});
  zipPut32(out_, 0x04034b50);
  zipPut16(out_, kZipVersion);
  zipPut16(out_, kZipUtf8Names);
  zipPut16(out_, 0);  // stored
  zipPut16(out_, 0);  // time
  zipPut16(out_, 0);  // date
  zipPut32(out_, 0);  // CRC, sizes: filled in by endFile
  zipPut32(out_, 0);
  zipPut32(out_, 0);
  zipPut16(out_, name.size());
  zipPut16(out_, 0);
  out_.insert(out_.end(), name.begin(), name.end());
  dataFrom_ = crcFrom_ = out_.size();
  crc_ = crc32(0L, Z_NULL, 0);
  open_ = true;
}

void ZipStream::append(std::span<const std::uint8_t> bytes) {
  // In slices, so that the CRC reads each one while it is fresh.
  for (std::size_t at = 0; at < bytes.size(); at += kCrcSlice) {
    const std::size_t n = std::min(kCrcSlice, bytes.size() - at);
    out_.insert(out_.end(), bytes.begin() + at, bytes.begin() + at + n);
    runCrc();
  }
}

void ZipStream::runCrc() {
  // zlib takes lengths as uInt; the slices are far below it.
  while (crcFrom_ < out_.size()) {
    const std::size_t n = std::min<std::size_t>(out_.size() - crcFrom_, 1u << 30);
    crc_ = crc32(crc_, out_.data() + crcFrom_, static_cast<uInt>(n));
    crcFrom_ += n;
  }
}

void ZipStream::endFile() {
  if (!open_) throw std::logic_error("no ZIP file is open");
  runCrc();
  File& file = files_.back();
  file.size = out_.size() - dataFrom_;
  if (file.size > kZipMaxOffset) zipTooLarge();
  file.crc = static_cast<std::uint32_t>(crc_);
  const std::size_t at = file.offset + kZipLocalCrcAt;
  zipSet32(out_, at, file.crc);
  zipSet32(out_, at + 4, file.size);
  zipSet32(out_, at + 8, file.size);
  open_ = false;
}

std::vector<std::uint8_t> ZipStream::finish() {
  if (open_) endFile();
  const std::uint64_t directoryAt = out_.size();
  if (directoryAt > kZipMaxOffset) zipTooLarge();
  for (const File& file : files_) {
    zipPut32(out_, 0x02014b50);
    zipPut16(out_, kZipVersion);  // made by
    zipPut16(out_, kZipVersion);  // needed
    zipPut16(out_, kZipUtf8Names);
    zipPut16(out_, 0);
    zipPut16(out_, 0);
    zipPut16(out_, 0);
    zipPut32(out_, file.crc);
    zipPut32(out_, file.size);
    zipPut32(out_, file.size);
    zipPut16(out_, file.name.size());
    zipPut16(out_, 0);  // extra
    zipPut16(out_, 0);  // comment
    zipPut16(out_, 0);  // disk
    zipPut16(out_, 0);  // internal attributes
    zipPut32(out_, 0);  // external attributes
    zipPut32(out_, file.offset);
    out_.insert(out_.end(), file.name.begin(), file.name.end());
  }
  const std::uint64_t directorySize = out_.size() - directoryAt;
  if (out_.size() + kZipEndRecord > kZipMaxOffset) zipTooLarge();
  zipPut32(out_, 0x06054b50);
  zipPut16(out_, 0);
  zipPut16(out_, 0);
  zipPut16(out_, files_.size());
  zipPut16(out_, files_.size());
  zipPut32(out_, directorySize);
  zipPut32(out_, directoryAt);
  zipPut16(out_, 0);
  files_.clear();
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
    local += kZipLocalHeader + file.name.size() + file.bytes.size();
    central += kZipCentralEntry + file.name.size();
  }
  if (local > kZipMaxOffset || central > kZipMaxOffset ||
      local + central + kZipEndRecord > kZipMaxOffset)
    zipTooLarge();

  ZipStream zip(local + central + kZipEndRecord);
  for (const ZipEntry& file : files) {
    zip.beginFile(file.name);
    zip.append(file.bytes);
    zip.endFile();
  }
  return zip.finish();
}

}  // namespace vorn::data
