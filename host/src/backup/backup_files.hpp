// Backup files in a trusted folder: the name rule, the ".part" name a file is written under,
// the folder's index (backup-index.json), the listing, the SHA-256 and MD5 of a file, and the
// writers (write from bytes, copy with a read-back check, delete, record as verified).
//
// Every function works under the descriptor of a folder that passed the folder gate
// (trusted_folders.hpp) and opens files by name with O_NOFOLLOW. Any thread; callers run them
// on the blocking pool. Every writer of a backup folder or its index holds the one copy lock
// (copyLock()) from its sweep or index read to its end; listing, reading and hashing do not.
// Failures are thrown as CommandFailure with the command's key.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "backup/trusted_folders.hpp"

namespace vorn::host::backup {

inline constexpr std::string_view kIndexName = "backup-index.json";
inline constexpr std::uint64_t kReadMaxBytes = 2147483648ull;  // 2 GiB
inline constexpr std::size_t kHashBlock = 1u << 20;
// A copy goes in the kernel (copy_file_range) where the file systems allow it, else through
// a buffer of this size.
inline constexpr std::size_t kCopyBufferBytes = std::size_t{1} << 20;

struct IndexEntry {
  std::string name;
  std::uint64_t size = 0;
  std::string sha256;
  std::int64_t migration = 0;
  std::string counts;
  std::int64_t madeAt = 0;
  std::string dataSha;
};

// The answer of every command that creates a backup file.
struct CopiedFile {
  std::string path;
  std::uint64_t size = 0;
  std::string sha256;
  nlohmann::json toJson() const;
};

struct FileHash {
  std::string sha256;  // 64 lowercase hexadecimal digits
  std::uint64_t size = 0;
};

// The one lock of every writer of a backup folder, across all folders.
std::mutex& copyLock();

// None when `name` is a backup file name; else "file.bad_name" or "file.bad_type".
std::optional<std::string> checkBackupName(std::string_view name);

// The index of a folder; anything unreadable or malformed reads as empty.
std::vector<IndexEntry> loadIndex(int dirFd);
// Written through the atomic writer; "backup.write_failed".
void saveIndex(int dirFd, const std::vector<IndexEntry>& entries);
// Deletes every leftover "*.vbk.part" (any ASCII case) in the folder; never fails.
void sweepParts(int dirFd);

// SHA-256 and size of a file of the folder, read in 1 MiB blocks; "backup.read_failed".
FileHash hashFile(int dirFd, const std::string& name);
// MD5 of the same, 32 lowercase hexadecimal digits; "backup.read_failed".
std::string md5File(int dirFd, const std::string& name);

// The listing of a folder, newest first (BackupEntry objects).
nlohmann::json listFolder(const TrustedFolder& folder, bool deep);

// backup_write's work: `bytes` as `name` in the folder, checked against `expectedSha`
// (any ASCII case) after reading it back.
CopiedFile writeBackup(const TrustedFolder& folder, const std::string& name, std::string_view bytes,
                       const std::string& expectedSha);
// The copy with its read-back check, shared with the copy to a removable drive.
CopiedFile copyAndVerify(const TrustedFile& source, const TrustedFolder& target, const std::string& name);
// The whole file (at most 2 GiB: "backup.too_large").
std::string readBackup(const TrustedFile& file);
// The file opened for reading (at most 2 GiB: "backup.too_large"); the caller owns the
// descriptor.
int openBackupForReading(const TrustedFile& file);
void deleteBackup(const TrustedFile& file);
// Records the file as verified: its size and hash as measured now, with `meta`'s
// migration, counts, madeAt and dataSha ("ipc.bad_args" when one is missing or mistyped).
void markVerified(const TrustedFile& file, const nlohmann::json& meta);

// The rename that never replaces: renameat2(RENAME_NOREPLACE); where the file system refuses
// the flag, link then unlink; where it refuses links too, an existence check then rename
// (sound under the copy lock, which every writer of the folder holds). errno-style result:
// 0, EEXIST, or the failure.
int renameNoReplace(int dirFd, const std::string& from, const std::string& to);

#ifdef VORN_TEST_SEAMS
// Test builds only: make renameNoReplace behave as on a file system that refuses the
// no-replace flag (1) and links too (2); 0 restores the real behaviour.
void simulateRenameRefusals(int level);
#endif

}  // namespace vorn::host::backup
