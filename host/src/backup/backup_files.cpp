/*
 * Writes, copies, lists, reads and deletes backup files inside a folder that is already open,
 * working through its descriptor. A new file is written or copied to a ".part" name, flushed while
 * it is hashed through a second descriptor, and then given its final name without replacing
 * anything. A JSON index beside the files keeps the size and hash each had when recorded, and the
 * listing judges files against it. Code that changes the folder runs under one process-wide lock,
 * and failures are thrown as command keys.
 */
#include "backup/backup_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/call.hpp"
#include "core/tokens.hpp"

namespace vorn::host::backup {
namespace {

[[noreturn]] void fail(const std::string& key) { throw CommandFailure(key); }

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool isBackupListName(std::string_view name) {
  return name.size() >= 4 && lowerAscii(name).ends_with(".vbk");
}
bool isLeftoverPart(std::string_view name) {
  return name.size() >= 9 && lowerAscii(name).ends_with(".vbk.part");
}

// A write failure as the page is told it: a full disk, or anything else.
const char* ioFailure(int err) { return err == ENOSPC || err == EDQUOT ? "backup.disk_full" : "backup.write_failed"; }

// Gives path-based code a path that leads to the open folder itself, even after the folder is
// renamed; it holds only while dirFd stays open.
std::string folderPathOf(int dirFd) { return "/proc/self/fd/" + std::to_string(dirFd); }

// Opens a file of the folder for reading: a link or anything but a plain file is refused.
int openPlain(int dirFd, const std::string& name) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; it is cleared again once
  // fstat has shown a plain file.
  int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The size is the count of bytes that went into the digest, not a separate stat, so hash and size
// describe the same read.
std::pair<std::string, std::uint64_t> digestFile(int dirFd, const std::string& name, const EVP_MD* md) {
  int fd = openPlain(dirFd, name);
  if (fd < 0) fail("backup.read_failed");
  OpenedFile held(fd);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) fail("backup.read_failed");
  std::vector<char> block(kHashBlock);
  std::uint64_t size = 0;
  for (;;) {
    ssize_t r = ::read(fd, block.data(), block.size());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) fail("backup.read_failed");
    if (r == 0) break;
    EVP_DigestUpdate(ctx.get(), block.data(), static_cast<std::size_t>(r));
    size += static_cast<std::uint64_t>(r);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &length);
  return {hexText(digest, length), size};
}

// A write may take fewer bytes than asked: with n = 10 and a first write of 6, the next starts at
// data + 6 with 4 left. On false, errno holds the reason for the caller.
bool writeAll(int fd, const char* data, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return false;
    if (w == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(w);
  }
  return true;
}

void requireRealFolder(const TrustedFolder& folder) {
  struct stat st {};
  if (::fstat(folder.dir.fd(), &st) != 0 || !S_ISDIR(st.st_mode)) fail("backup.write_failed");
}

// A link counts as present even when its target is gone, because the name is taken all the same.
bool exists(int dirFd, const std::string& name) {
  struct stat st {};
  return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string joined(const TrustedFolder& folder, const std::string& name) {
  return folder.path == "/" ? "/" + name : folder.path + "/" + name;
}

std::atomic<int> renameRefusals{0};

// Flushes the written ".part" file while a descriptor of its own reads it back from the
// start: the read-back is a real read of the file as written, done beside the flush instead
// of after it. Closes `fd`. On a failure of either the ".part" file is removed and the
// failure thrown (the flush's as a write failure, the read's as it is).
FileHash flushAndReadBack(int dir, int fd, const std::string& part) {
  // std::launch::async is needed, since a deferred task would run only at get(), after the flush.
  // The task opens the file by name, so the ".part" file must keep its name until get() returns.
  auto readBack = std::async(std::launch::async, [dir, part] { return hashFile(dir, part); });
  // The first error is kept: errno is saved before close can change it, and an error of close
  // counts only when fsync succeeded.
  int err = ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  FileHash back;
  try {
    back = readBack.get();
  } catch (const CommandFailure&) {
    ::unlinkat(dir, part.c_str(), 0);
    if (err != 0) fail(ioFailure(err));
    throw;
  }
  if (err != 0) {
    ::unlinkat(dir, part.c_str(), 0);
    fail(ioFailure(err));
  }
  return back;
}

// Moves the flushed and read-back ".part" file to its name and flushes the folder; a file
// whose read-back does not match is then removed. Nothing is left under either name on a
// failure, and an existing file of the name is never touched.
CopiedFile finishReadBack(const TrustedFolder& folder, const std::string& part, const std::string& name,
                          const FileHash& back, bool matches) {
  const int dir = folder.dir.fd();
  // The rename comes before the look at `matches`, so a name taken meanwhile is answered as
  // "backup.exists" even when the hashes differ too.
  int moved = renameNoReplace(dir, part, name);
  if (moved != 0) {
    ::unlinkat(dir, part.c_str(), 0);
    fail(moved == EEXIST ? "backup.exists" : ioFailure(moved));
  }
  ::fsync(dir);
  if (!matches) {
    ::unlinkat(dir, name.c_str(), 0);
    ::fsync(dir);
    fail("backup.hash_mismatch");
  }
  return {joined(folder, name), back.size, back.sha256};
}

// Copies the whole of `in` to `out` in the kernel (copy_file_range), or through a large
// buffer where the two files' systems cannot do that; 0 or the failure's errno.
int copyContent(int in, int out) {
  bool inKernel = true;
  for (;;) {
    // Null offsets make the kernel advance both files' own positions, so each call goes on where
    // the last ended, at most 1 GiB at a time, until 0 marks the end of the source.
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
    if (n > 0) continue;
    if (n == 0) return 0;
    const int err = errno;
    if (err == EINTR) continue;
    // The position of `out` is the count of bytes copied so far: EXDEV on the first call finds 0
    // and falls back, while EINVAL after one full 1 GiB call finds 1,073,741,824 and is returned.
    const bool unsupported = err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
    // Only a copy that has not begun falls back; one that failed half way has failed.
    if (unsupported && ::lseek(out, 0, SEEK_CUR) == 0) {
      inKernel = false;
      break;
    }
    return err;
  }
  if (inKernel) return 0;
  if (::lseek(in, 0, SEEK_SET) != 0) return errno;
  std::vector<char> block(kCopyBufferBytes);
  for (;;) {
    ssize_t r = ::read(in, block.data(), block.size());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    if (r == 0) return 0;
    if (!writeAll(out, block.data(), static_cast<std::size_t>(r))) return errno;
  }
}

}  // namespace

nlohmann::json CopiedFile::toJson() const {
  nlohmann::json j = nlohmann::json::object();
  j["path"] = path;
  j["size"] = size;
  j["sha256"] = sha256;
  return j;
}

// One mutex for all folders, and not a recursive one: helpers called under it, such as sweepParts,
// loadIndex and saveIndex, must not take it themselves.
std::mutex& copyLock() {
  static std::mutex lock;
  return lock;
}

std::optional<std::string> checkBackupName(std::string_view name) {
  if (!validFileName(name)) return "file.bad_name";
  if (!isBackupListName(name)) return "file.bad_type";
  return std::nullopt;
}

// One bad entry empties the whole result, so callers never see a half-read index; files then list
// as neither verified nor damaged.
std::vector<IndexEntry> loadIndex(int dirFd) {
  int fd = openPlain(dirFd, std::string(kIndexName));
  if (fd < 0) return {};
  OpenedFile held(fd);
  std::string text;
  if (readDescriptor(fd, text, 64u << 20)) return {};
  auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object() || !doc.contains("entries") || !doc["entries"].is_array()) return {};
  std::vector<IndexEntry> out;
  for (const auto& e : doc["entries"]) {
    if (!e.is_object()) return {};
    auto text = [&](const char* k) { return e.contains(k) && e[k].is_string(); };
    auto whole = [&](const char* k) { return e.contains(k) && e[k].is_number_integer(); };
    if (!text("name") || !(e.contains("size") && e["size"].is_number_unsigned()) || !text("sha256") ||
        !whole("migration") || !text("counts") || !whole("madeAt") || !text("dataSha"))
      return {};
    out.push_back({e["name"].get<std::string>(), e["size"].get<std::uint64_t>(), e["sha256"].get<std::string>(),
                   e["migration"].get<std::int64_t>(), e["counts"].get<std::string>(),
                   e["madeAt"].get<std::int64_t>(), e["dataSha"].get<std::string>()});
  }
  return out;
}

// Replaces the whole index, so a caller that changes it must hold copyLock from its loadIndex to
// here, or another writer's entry could be lost.
void saveIndex(int dirFd, const std::vector<IndexEntry>& entries) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& e : entries) {
    nlohmann::json j = nlohmann::json::object();
    j["name"] = e.name;
    j["size"] = e.size;
    j["sha256"] = e.sha256;
    j["migration"] = e.migration;
    j["counts"] = e.counts;
    j["madeAt"] = e.madeAt;
    j["dataSha"] = e.dataSha;
    list.push_back(std::move(j));
  }
  nlohmann::json doc = nlohmann::json::object();
  doc["entries"] = std::move(list);
  std::string text;
  try {
    text = doc.dump();
  } catch (const nlohmann::json::exception&) {
    fail("backup.write_failed");
  }
  if (!writeFileAtomic(folderPathOf(dirFd), kIndexName, text, 0644).ok()) fail("backup.write_failed");
}

// Call it only under copyLock: a ".part" file of a writer still at work looks the same as a
// leftover and would be deleted.
void sweepParts(int dirFd) {
  // closedir closes the descriptor it works on, so it gets a duplicate. The duplicate shares its
  // read position with dirFd, and without rewinddir a second pass could start at the end.
  int fd = ::dup(dirFd);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  ::rewinddir(dir);
  std::vector<std::string> doomed;
  while (dirent* e = ::readdir(dir))
    if (isLeftoverPart(e->d_name)) doomed.emplace_back(e->d_name);
  ::closedir(dir);
  for (const auto& name : doomed) ::unlinkat(dirFd, name.c_str(), 0);
}

FileHash hashFile(int dirFd, const std::string& name) {
  auto [sha, size] = digestFile(dirFd, name, EVP_sha256());
  return {sha, size};
}

std::string md5File(int dirFd, const std::string& name) { return digestFile(dirFd, name, EVP_md5()).first; }

// Without `deep`, verified means only that the size equals the indexed one; with it, files of the
// right size are hashed again. No lock is taken, so a file deleted meanwhile fails fstatat and is
// skipped.
nlohmann::json listFolder(const TrustedFolder& folder, bool deep) {
  int fd = ::dup(folder.dir.fd());
  if (fd < 0) fail("backup.folder_missing");
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    fail("backup.folder_missing");
  }
  ::rewinddir(dir);
  struct Row {
    std::string name;
    std::uint64_t size;
    std::int64_t time;
  };
  std::vector<Row> rows;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (!isBackupListName(name)) continue;
    struct stat st {};
    // Folders and links are never listed: only plain files of the folder itself.
    if (::fstatat(folder.dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    // Milliseconds since 1970: 1,700,000,000 s and 250,000,000 ns give 1,700,000,000,250. A time
    // before 1970 stays 0.
    std::int64_t ms = 0;
    if (st.st_mtim.tv_sec >= 0)
      ms = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
    rows.push_back({std::move(name), static_cast<std::uint64_t>(st.st_size), ms});
  }
  ::closedir(dir);
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.time != b.time) return a.time > b.time;
    return a.name > b.name;
  });

  const std::vector<IndexEntry> index = loadIndex(folder.dir.fd());
  nlohmann::json out = nlohmann::json::array();
  for (const Row& row : rows) {
    const std::string path = joined(folder, row.name);
    if (!isValidUtf8(path)) fail("file.bad_path");
    const IndexEntry* entry = nullptr;
    for (const auto& e : index)
      if (e.name == row.name) {
        entry = &e;
        break;
      }
    bool verified = false, damaged = false;
    if (entry) {
      if (entry->size != row.size) {
        damaged = true;
      } else if (!deep) {
        verified = true;
      } else {
        // A file that cannot be read marks only its own row as damaged and does not fail the
        // listing.
        try {
          verified = hashFile(folder.dir.fd(), row.name).sha256 == entry->sha256;
        } catch (const CommandFailure&) {
          verified = false;
        }
        damaged = !verified;
      }
    }
    nlohmann::json j = nlohmann::json::object();
    j["name"] = row.name;
    j["path"] = path;
    j["size"] = row.size;
    j["sha256"] = entry ? nlohmann::json(entry->sha256) : nlohmann::json(nullptr);
    j["time"] = row.time;
    j["verified"] = verified;
    j["damaged"] = damaged;
    j["migration"] = entry ? nlohmann::json(entry->migration) : nlohmann::json(nullptr);
    j["counts"] = entry ? nlohmann::json(entry->counts) : nlohmann::json(nullptr);
    out.push_back(std::move(j));
  }
  return out;
}

int renameNoReplace(int dirFd, const std::string& from, const std::string& to) {
  const int refusals = renameRefusals.load();
  int err = 0;
  if (refusals < 1) {
    if (::renameat2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    err = errno;
    // Only these two errors lead on to the hard link; others, such as EEXIST or ENOSPC, are the
    // final answer.
    if (err != EINVAL && err != ENOSYS) return err;
  }
  // The file system does not take the flag: a hard link fails when the name is taken.
  if (refusals < 2) {
    // For a moment the file has both names. A failed unlink is not an error, since the new name
    // stands; the old ".part" name goes with the next sweep.
    if (::linkat(dirFd, from.c_str(), dirFd, to.c_str(), 0) == 0) {
      ::unlinkat(dirFd, from.c_str(), 0);
      return 0;
    }
    err = errno;
    if (err == EEXIST) return EEXIST;
    if (err != EPERM && err != EOPNOTSUPP && err != EMLINK && err != ENOSYS) return err;
  }
  // No links either (FAT): every writer of the folder holds the copy lock, so nothing can
  // take the name between this check and the rename.
  if (exists(dirFd, to)) return EEXIST;
  // renameat replaces an existing target without a word, so the check just above must stay
  // directly before it.
  if (::renameat(dirFd, from.c_str(), dirFd, to.c_str()) == 0) return 0;
  return errno;
}

#ifdef VORN_TEST_SEAMS
void simulateRenameRefusals(int level) { renameRefusals.store(level); }
#endif

CopiedFile writeBackup(const TrustedFolder& folder, const std::string& name, std::string_view bytes,
                       const std::string& expectedSha) {
  if (auto bad = checkBackupName(name)) fail(*bad);
  // An SQLite 3 database file begins with these 16 bytes, the closing zero included. The length is
  // tested first because memcmp reads all 16.
  static const char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  if (bytes.size() < 16 || std::memcmp(bytes.data(), kHeader, 16) != 0) fail("backup.not_sqlite");
  requireRealFolder(folder);

  std::lock_guard lock(copyLock());
  const int dir = folder.dir.fd();
  sweepParts(dir);
  if (exists(dir, name)) fail("backup.exists");
  const std::string part = name + ".part";
  // O_TRUNC empties a leftover the sweep could not delete, and O_NOFOLLOW refuses a link of that
  // name.
  int fd = ::openat(dir, part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) fail(ioFailure(errno));
  if (!writeAll(fd, bytes.data(), bytes.size())) {
    const int err = errno;
    ::close(fd);
    ::unlinkat(dir, part.c_str(), 0);
    fail(ioFailure(err));
  }
  const FileHash back = flushAndReadBack(dir, fd, part);
  const std::string expected = lowerAscii(expectedSha);
  return finishReadBack(folder, part, name, back, back.size == bytes.size() && back.sha256 == expected);
}

CopiedFile copyAndVerify(const TrustedFile& source, const TrustedFolder& target, const std::string& name) {
  if (auto bad = checkBackupName(name)) fail(*bad);
  requireRealFolder(target);
  // The source is hashed on a thread of its own while it is copied; its failure still comes
  // first, as a copy that could not read its source.
  auto sourceHash = std::async(std::launch::async, [&source] {
    // `source` is held by reference; that holds even when this function throws, because the
    // destructor of a future from std::async waits for the task.
    return hashFile(source.folder.dir.fd(), source.name);
  });
  // get() works once per future, so each way out calls this at most one time. Called before a
  // fail(), it waits for the hash and lets a source read failure be thrown instead.
  auto original = [&sourceHash] { return sourceHash.get(); };

  std::unique_lock lock(copyLock());
  const int dir = target.dir.fd();
  sweepParts(dir);
  if (exists(dir, name)) {
    original();
    fail("backup.exists");
  }
  const std::string part = name + ".part";
  int in = openPlain(source.folder.dir.fd(), source.name);
  if (in < 0) {
    original();
    fail("backup.write_failed");
  }
  OpenedFile input(in);
  int fd = ::openat(dir, part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    original();
    fail(ioFailure(err));
  }
  if (int err = copyContent(in, fd); err != 0) {
    ::close(fd);
    ::unlinkat(dir, part.c_str(), 0);
    original();
    fail(ioFailure(err));
  }
  FileHash read;
  try {
    read = original();
  } catch (const CommandFailure&) {
    ::close(fd);
    ::unlinkat(dir, part.c_str(), 0);
    throw;
  }
  const FileHash back = flushAndReadBack(dir, fd, part);
  // The source was read twice, once to hash and once to copy, so a source that changed in between
  // can also end as "backup.hash_mismatch".
  return finishReadBack(target, part, name, back, back.size == read.size && back.sha256 == read.sha256);
}

std::string readBackup(const TrustedFile& file) {
  if (auto bad = checkBackupName(file.name)) fail(*bad);
  int fd = openPlain(file.folder.dir.fd(), file.name);
  if (fd < 0) fail("backup.read_failed");
  OpenedFile held(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail("backup.read_failed");
  if (static_cast<std::uint64_t>(st.st_size) > kReadMaxBytes) fail("backup.too_large");
  std::string bytes;
  // The limit is one byte above the maximum, so a file that grew since fstat can be told from one
  // of exactly 2,147,483,648 bytes, which is allowed.
  if (readDescriptor(fd, bytes, kReadMaxBytes + 1)) fail("backup.read_failed");
  if (bytes.size() > kReadMaxBytes) fail("backup.too_large");
  return bytes;
}

int openBackupForReading(const TrustedFile& file) {
  if (auto bad = checkBackupName(file.name)) fail(*bad);
  int fd = openPlain(file.folder.dir.fd(), file.name);
  if (fd < 0) fail("backup.read_failed");
  OpenedFile held(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail("backup.read_failed");
  if (static_cast<std::uint64_t>(st.st_size) > kReadMaxBytes) fail("backup.too_large");
  // `held` gives up its descriptor at the return, so the caller gets a duplicate that stays open.
  // Its position is still 0, as nothing was read here.
  int handed = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (handed < 0) fail("backup.read_failed");
  return handed;
}

void deleteBackup(const TrustedFile& file) {
  if (auto bad = checkBackupName(file.name)) fail(*bad);
  std::lock_guard lock(copyLock());
  const int dir = file.folder.dir.fd();
  struct stat st {};
  // Only a plain file of the folder is a backup to delete; a link of that name stays.
  if (::fstatat(dir, file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      ::unlinkat(dir, file.name.c_str(), 0) != 0)
    fail("backup.delete_failed");
  ::fsync(dir);
  // The file is already gone here, so a "backup.write_failed" from saveIndex leaves only a stale
  // entry, which the listing does not show, as its rows come from the folder.
  std::vector<IndexEntry> index = loadIndex(dir);
  std::erase_if(index, [&](const IndexEntry& e) { return e.name == file.name; });
  saveIndex(dir, index);
}

void markVerified(const TrustedFile& file, const nlohmann::json& meta) {
  if (auto bad = checkBackupName(file.name)) fail(*bad);
  if (!meta.is_object() || !meta.contains("migration") || !meta["migration"].is_number_integer() ||
      !meta.contains("counts") || !meta["counts"].is_string() || !meta.contains("madeAt") ||
      !meta["madeAt"].is_number_integer() || !meta.contains("dataSha") || !meta["dataSha"].is_string())
    fail("ipc.bad_args");
  std::lock_guard lock(copyLock());
  const int dir = file.folder.dir.fd();
  // Hashed under the lock, so no writer can delete the file or change the index between the
  // measuring and the save.
  const FileHash now = hashFile(dir, file.name);
  std::vector<IndexEntry> index = loadIndex(dir);
  std::erase_if(index, [&](const IndexEntry& e) { return e.name == file.name; });
  index.push_back({file.name, now.size, now.sha256, meta["migration"].get<std::int64_t>(),
                   meta["counts"].get<std::string>(), meta["madeAt"].get<std::int64_t>(),
                   meta["dataSha"].get<std::string>()});
  saveIndex(dir, index);
}

}  // namespace vorn::host::backup
