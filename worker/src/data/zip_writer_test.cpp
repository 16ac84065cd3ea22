#include "data/zip_writer.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include "data/domain_error.hpp"
#include "testing/file_tools.hpp"
#include "testing/test_shop.hpp"

namespace vorn::data {
namespace {

std::span<const std::uint8_t> zipInput(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::uint32_t zipRead32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t zipRead16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(ZipWriter, StoredArchivePassesUnzipAndGivesTheBytesBack) {
  const std::string hello = "hello";
  const std::string binary("\0\1\2\xff", 4);
  const std::vector<ZipEntry> files = {
      {"hello.txt", zipInput(hello)}, {"empty", {}}, {"dir/Ünïcode.bin", zipInput(binary)}};
  const std::vector<std::uint8_t> zip = zipStored(files);

  ::vorn::test::TestFolder folder;
  const auto path = folder.file("a.zip");
  ::vorn::test::writeBytes(path, zip);
  const ::vorn::test::ToolRun check =
      ::vorn::test::runTool("unzip -t " + ::vorn::test::quotedPath(path));
  EXPECT_EQ(check.status, 0) << check.output;
  // Info-ZIP lists names of archives made "by 20" (an MS-DOS host) through the OEM code
  // page even with the UTF-8 flag, so the non-ASCII name is checked in the bytes below.
  EXPECT_TRUE(::vorn::test::archiveNames(path).starts_with("hello.txt\nempty\ndir/"));
  EXPECT_EQ(::vorn::test::archivePart(path, "hello.txt"), hello);
  EXPECT_EQ(::vorn::test::archivePart(path, "dir/*.bin"), binary);

  // The first local header: version 20, UTF-8 names, stored, time and date 0, the
  // standard CRC-32 of "hello", the size twice.
  EXPECT_EQ(zipRead32(zip, 0), 0x04034b50u);
  EXPECT_EQ(zipRead16(zip, 4), 20);
  EXPECT_EQ(zipRead16(zip, 6), 0x0800);
  EXPECT_EQ(zipRead16(zip, 8), 0);
  EXPECT_EQ(zipRead32(zip, 10), 0u);
  EXPECT_EQ(zipRead32(zip, 14), 0x3610a686u);
  EXPECT_EQ(zipRead32(zip, 18), 5u);
  EXPECT_EQ(zipRead32(zip, 22), 5u);
  // The third local header holds the name as UTF-8 bytes.
  const std::string name = "dir/Ünïcode.bin";
  const std::size_t third = (30 + 9 + 5) + (30 + 5);
  EXPECT_EQ(zipRead16(zip, third + 26), name.size());
  EXPECT_EQ(std::string(zip.begin() + third + 30, zip.begin() + third + 30 + name.size()), name);
  // The end record: three files, no comment, the directory right before it.
  const std::size_t end = zip.size() - 22;
  EXPECT_EQ(zipRead32(zip, end), 0x06054b50u);
  EXPECT_EQ(zipRead16(zip, end + 8), 3);
  EXPECT_EQ(zipRead16(zip, end + 10), 3);
  EXPECT_EQ(zipRead32(zip, end + 16) + zipRead32(zip, end + 12), end);
  EXPECT_EQ(zipRead16(zip, end + 20), 0);
}

TEST(ZipWriter, AnEmptyArchiveIsOnlyTheEndRecord) {
  const std::vector<std::uint8_t> zip = zipStored({});
  ASSERT_EQ(zip.size(), 22u);
  EXPECT_EQ(zipRead32(zip, 0), 0x06054b50u);
}

// Without a ZIP64 form the 16-bit file count and the 32-bit sizes and offsets are the
// limits: past them the archive is refused instead of written with wrapped numbers.
TEST(ZipWriter, RefusesWhatTheRecordsCannotHold) {
  std::vector<ZipEntry> many(65535);
  for (std::size_t i = 0; i < many.size(); ++i) many[i].name = std::to_string(i);
  const std::vector<std::uint8_t> full = zipStored(many);
  EXPECT_EQ(zipRead16(full, full.size() - 22 + 10), 65535);

  many.push_back({"one more", {}});
  EXPECT_EQ(::vorn::test::errorKey([&] { zipStored(many); }), "export.too_large");

  // 4 GiB of address space that is never touched: the sizes are checked before any byte
  // is read.
  constexpr std::size_t kFourGiB = std::size_t{1} << 32;
  void* space =
      ::mmap(nullptr, kFourGiB, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(space, MAP_FAILED);
  const auto* data = static_cast<const std::uint8_t*>(space);
  EXPECT_EQ(::vorn::test::errorKey([&] {
              zipStored({{"big", {data, kFourGiB}}});
            }),
            "export.too_large");
  EXPECT_EQ(::vorn::test::errorKey([&] {
              zipStored({{"a", {data, kFourGiB / 2}}, {"b", {data, kFourGiB / 2}}});
            }),
            "export.too_large");
  ::munmap(space, kFourGiB);
}

}  // namespace
}  // namespace vorn::data
