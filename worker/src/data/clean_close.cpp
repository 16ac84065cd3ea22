/*
 * Decides whether a database file is still exactly as its last clean close left it.
 * writeCleanClose() records an identity built from file metadata and the SQLite header;
 * takeCleanClose() builds that identity anew, compares the two and removes the record through
 * requireFullCheck(). A -wal or -journal file that holds data counts against a clean close on both
 * sides. The record has to be written after the connection is closed, because any later change to
 * the file makes it stale.
 */
#include "data/clean_close.hpp"
#include "data/open_database.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vorn::data {

namespace {

using nlohmann::json;

[[noreturn]] void failWithErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// SQLite stores its header integers with the most significant byte first, so they are put together
// by hand whatever the PC's own byte order: 00 00 01 02 gives 1 * 256 + 2 = 258.
std::uint32_t bigEndian(const std::uint8_t* at) {
  return (std::uint32_t(at[0]) << 24) | (std::uint32_t(at[1]) << 16) |
         (std::uint32_t(at[2]) << 8) | std::uint32_t(at[3]);
}

// What identifies the file as it stands; none when it cannot be read.
std::optional<json> identify(const std::filesystem::path& database) {
  int fd = ::open(database.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::array<std::uint8_t, 100> header{};
  // A short read counts as a failure, so a file of fewer than 100 bytes, an empty one included,
  // has no identity.
  bool read = ::fstat(fd, &st) == 0 &&
              ::pread(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size());
  ::close(fd);
  if (!read) return std::nullopt;
  // Not the device number: some file systems (btrfs) give it anew at every mount.
  return json{{"ino", static_cast<std::uint64_t>(st.st_ino)},
              {"size", static_cast<std::int64_t>(st.st_size)},
              {"mtime", {st.st_mtim.tv_sec, st.st_mtim.tv_nsec}},
              {"ctime", {st.st_ctim.tv_sec, st.st_ctim.tv_nsec}},
              // The file change counter and the database size in pages.
              {"changeCounter", bigEndian(&header[24])},
              {"pages", bigEndian(&header[28])}};
}

// True when a side file of the database holds anything: a log a crash left behind, or one
// another program wrote.
bool sideFileHoldsData(const std::filesystem::path& database, const char* suffix) {
  std::filesystem::path side = database;
  side += suffix;
  struct stat st {};
  // Only a missing side file counts as empty; any other lstat failure answers true, so doubt
  // speaks against a clean close.
  if (::lstat(side.c_str(), &st) != 0) return errno != ENOENT;
  return !S_ISREG(st.st_mode) || st.st_size > 0;
}


// A marker that is missing, a symbolic link, not JSON or not an object gives none, which
// takeCleanClose() answers with false.
std::optional<json> readMarker(const std::filesystem::path& marker) {
  int fd = ::open(marker.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[512];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > 4096) break;
  }
  ::close(fd);
  json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

}  // namespace

std::filesystem::path cleanCloseMarker(const std::filesystem::path& database) {
  std::filesystem::path marker = database;
  marker += "-closed";
  return marker;
}

void writeCleanClose(const std::filesystem::path& database) {
  for (const char* suffix : {"-wal", "-journal"}) {
    if (sideFileHoldsData(database, suffix)) {
      throw std::runtime_error("the database's log was not empty after it was closed");
    }
  }
  std::optional<json> identity = identify(database);
  if (!identity) failWithErrno("the closed database could not be read");
  std::string text = identity->dump();
  std::filesystem::path marker = cleanCloseMarker(database);
  // The text is written and synced under a second name and then renamed over the marker, so a
  // crash halfway cannot leave a half-written marker under the real name.
  std::filesystem::path temporary = marker;
  temporary += ".new";
  ::unlink(temporary.c_str());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) failWithErrno("the clean-close marker could not be created");
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                 ::fsync(fd) == 0;
  // Kept because the close and the unlink below may overwrite errno before it is reported.
  int saved = errno;
  if (::close(fd) != 0 && written) {
    saved = errno;
    written = false;
  }
  if (!written || ::rename(temporary.c_str(), marker.c_str()) != 0) {
    if (written) saved = errno;
    ::unlink(temporary.c_str());
    errno = saved;
    failWithErrno("the clean-close marker could not be written");
  }
  syncFolderOf(marker);
}

bool takeCleanClose(const std::filesystem::path& database) {
  std::filesystem::path marker = cleanCloseMarker(database);
  std::optional<json> recorded = readMarker(marker);
  bool clean = false;
  if (recorded) {
    std::optional<json> now = identify(database);
    // Parsing gives unsigned numbers where identify() stored signed ones; the JSON library
    // compares integers by value, so equal identities still match.
    clean = now && *now == *recorded && !sideFileHoldsData(database, "-wal") &&
            !sideFileHoldsData(database, "-journal");
  }
  // Runs only after the comparison, which needs the marker, and throws even when the file was
  // found clean.
  requireFullCheck(database);
  return clean;
}

void requireFullCheck(const std::filesystem::path& database) {
  std::filesystem::path marker = cleanCloseMarker(database);
  if (::unlink(marker.c_str()) != 0) {
    if (errno == ENOENT) return;
    failWithErrno("the clean-close marker could not be taken away");
  }
  syncFolderOf(marker);
}

}  // namespace vorn::data
