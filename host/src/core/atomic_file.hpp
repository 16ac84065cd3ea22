// The one writer of every file the host writes (user files, its own bookkeeping, the
// mirror copies, the pictures) and the file-name rule applied to every name that comes
// from the page or a dialog before a path is built from it.
//
// A write never leaves a half-written target: the bytes go to a fresh temporary file in
// the same folder (created O_EXCL|O_NOFOLLOW, named "<name>.<pid>-<n>.part"), are flushed
// to disk, the temporary file is renamed over the target and the folder is flushed, so the
// rename itself survives a power cut. Any thread may call it; the only shared state is the
// per-process write counter. Two writers of one target each use their own temporary file;
// the later rename wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace vorn::host {

// The longest name a file system here takes, in bytes, and the longest suffix the writer adds
// for its temporary file: ".", a pid (up to 10 digits), "-", the counter (up to 20), ".part".
inline constexpr std::size_t kMaxNameBytes = 255;
inline constexpr std::size_t kLongestPartSuffix = 1 + 10 + 1 + 20 + 5;

// True when `name` (UTF-8) is a usable file name: 1 to 200 characters and at most
// kMaxNameBytes - kLongestPartSuffix (218) bytes, so that the temporary file's name fits too; no leading ".",
// no trailing space or ".", none of / \ < > : " | ? *, no control characters (below
// U+0020 or U+007F..U+009F), and its stem before the first "." is not a reserved device
// name (con, prn, aux, nul, com0-9, lpt0-9, any letter case). Invalid UTF-8 fails.
bool validFileName(std::string_view name);

struct AtomicWrite {
  // Empty when the write succeeded; otherwise "file.bad_name" or "file.write_failed".
  std::string failure;
  std::error_code error;        // the system's error behind "file.write_failed"
  std::filesystem::path path;   // the written target (folder / name)
  bool ok() const { return failure.empty(); }
};

// Writes `bytes` as folder/name. mode: the new file's permissions (before the umask).
AtomicWrite writeFileAtomic(const std::filesystem::path& folder, std::string_view name,
                            std::string_view bytes, unsigned mode = 0666);

// The same for a whole target path; the empty error code on success.
std::error_code writeFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                                unsigned mode = 0600);

// Reads a whole file (following links) into `out`; the empty error code on success.
std::error_code readWholeFile(const std::filesystem::path& path, std::string& out);
// Reads from an open descriptor until its end, or until `limit` bytes were read.
std::error_code readDescriptor(int fd, std::string& out, std::size_t limit);

// The system's error as the I/O failure texts of the host's stores word it:
// "<message> (os error <code>)".
std::string ioErrorText(const std::error_code& error);

#ifdef VORN_TEST_SEAMS
// Test builds only: the n-th write from now (1 = the next) fails with EIO after its
// temporary file was written, before the rename; 0 turns the fault off.
void failAtomicWriteAt(std::uint64_t n);
#endif

}  // namespace vorn::host
