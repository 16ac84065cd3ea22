/*
 * Copies a release from an open descriptor into a new file beside the program, lets the caller
 * judge the hash of the copied bytes, and only then renames the copy over the program. Until that
 * rename each failure throws, and the guard deletes the copy. What a killed process leaves behind
 * is found again by the shared name prefix.
 */
#include "updater/program_swap.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/call.hpp"
#include "core/tokens.hpp"

namespace vorn::host::updater {

namespace {

constexpr std::string_view kInstallFailedKey = "updater.install_failed";

// For a program named "vorn" this gives ".vorn.update-". Writing and cleaning up both use it, so a
// change here hides older leftovers from the cleanup.
std::string newProgramPrefix(const std::filesystem::path& installed) {
  return "." + installed.filename().string() + ".update-";
}

[[noreturn]] void installFailed() { throw CommandFailure(std::string(kInstallFailedKey)); }

// write() may take fewer bytes than asked, so the rest is offered again until none is left.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t w = ::write(fd, data, size);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    size -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

void replaceProgram(const std::filesystem::path& installed, int fd,
                    const std::function<void(ReleaseHash&)>& verify) {
  if (installed.empty() || !installed.has_parent_path()) installFailed();
  const std::filesystem::path folder = installed.parent_path();
  // The copy has to be in the program's own folder: rename() replaces a file atomically only
  // within one file system.
  const std::filesystem::path fresh = folder / (newProgramPrefix(installed) + randomHex16());
  const int out = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755);
  if (out < 0) installFailed();
  struct Fresh {
    int fd;
    const std::filesystem::path& path;
    bool kept = false;
    ~Fresh() {
      if (fd >= 0) ::close(fd);
      if (!kept) ::unlink(path.c_str());
    }
  } guard{out, fresh};

  ReleaseHash hash;
  std::vector<char> buffer(1 << 20);
  // The caller has usually read the file to its end already, and the descriptor keeps that
  // position.
  if (::lseek(fd, 0, SEEK_SET) != 0) installFailed();
  while (true) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) installFailed();
    if (n == 0) break;
    hash.add(buffer.data(), static_cast<std::size_t>(n));
    if (!writeAll(out, buffer.data(), static_cast<std::size_t>(n))) installFailed();
  }
  // A throw from here unwinds through the guard before the rename is reached.
  verify(hash);
  // The umask may have taken bits the program needs to be run.
  if (::fchmod(out, 0755) != 0 || ::fsync(out) != 0) installFailed();
  const int closed = ::close(guard.fd);
  // Cleared even when close() failed, since the number may already belong to another thread's file
  // and must not be closed twice.
  guard.fd = -1;
  if (closed != 0) installFailed();
  if (::rename(fresh.c_str(), installed.c_str()) != 0) installFailed();
  guard.kept = true;
  // The rename survives a power cut only once the folder is on disk.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new program is already in place, so a folder that cannot be opened is not reported as a
  // failed install.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void removeHalfWrittenPrograms(const std::filesystem::path& installed) {
  if (installed.empty() || !installed.has_parent_path()) return;
  const std::string prefix = newProgramPrefix(installed);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(installed.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    // lstat() looks at the entry itself, so links, folders and other users' files with a matching
    // name stay.
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
      ::unlink(entry.path().c_str());
  }
}

}  // namespace vorn::host::updater
