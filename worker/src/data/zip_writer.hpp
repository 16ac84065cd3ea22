// The ZIP writer: files stored without compression in one archive, the container of the
// XLSX workbooks and of the data export. Each file gets its local header, then the central
// directory and the end record follow; names are UTF-8, times and dates 0, CRC-32 from zlib.
// There is no ZIP64 form: an archive past 65,535 files or 4 GiB is refused with
// "export.too_large" (by zipStored before anything is written). Pure; safe on any thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::data {

struct ZipEntry {
  std::string name;
  // Borrowed: must stay alive until zipStored returns.
  std::span<const std::uint8_t> bytes;
};

std::vector<std::uint8_t> zipStored(const std::vector<ZipEntry>& files);

// The same archive written as it goes: a file's bytes are appended straight after its
// local header, its CRC runs over them while they are still in the cache, and the header's
// CRC and sizes are filled in when the file ends. A large part is never built apart and
// copied in. Past the limits of the records it throws "export.too_large".
class ZipStream {
 public:
  // `expectedSize` reserves the archive's buffer; 0 lets it grow.
  explicit ZipStream(std::size_t expectedSize = 0);

  void beginFile(std::string_view name);
  void append(std::string_view bytes) {
    // The buffer is kept at its full length and filled up to used_: an append is one
    // bounds check and one copy.
    if (bytes.empty()) return;
    if (bytes.size() > out_.size() - used_) grow(bytes.size());
    std::memcpy(out_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    if (used_ - crcFrom_ >= kCrcSlice) runCrc();
  }
  void append(std::span<const std::uint8_t> bytes);
  void endFile();
  // The archive: the central directory and the end record after the files.
  std::vector<std::uint8_t> finish();

 private:
  static constexpr std::size_t kCrcSlice = 64 * 1024;
  struct File {
    std::string name;
    std::uint64_t offset;
    std::uint64_t size;
    std::uint32_t crc;
  };
  void runCrc();
  void grow(std::size_t more);
  void put16(std::uint64_t v);
  void put32(std::uint64_t v);

  std::vector<std::uint8_t> out_;
  std::size_t used_ = 0;
  std::vector<File> files_;
  std::size_t dataFrom_ = 0;  // the open file's first byte
  std::size_t crcFrom_ = 0;   // the first byte its CRC has not taken in yet
  unsigned long crc_ = 0;     // zlib's uLong
  bool open_ = false;
};

}  // namespace vorn::data
