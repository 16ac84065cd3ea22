/*
 * Replaces a file by writing a temporary sibling and renaming it; a failure after the temporary
 * file was created removes it again and returns the system's error.
 */
#include "lib/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lib/tokens.hpp"

namespace vorn::host {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

}  // namespace

std::error_code writeFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                                unsigned mode) {
  // A bare file name has no parent path and belongs to the current folder.
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  const std::filesystem::path temp = folder / ("." + target.filename().string() + "." + randomHex16() + ".tmp");
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return lastError();
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close and unlink may overwrite errno.
      auto ec = lastError();
      ::close(fd);
      ::unlink(temp.c_str());
      return ec;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    auto ec = lastError();
    ::close(fd);
    ::unlink(temp.c_str());
    return ec;
  }
  ::close(fd);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    auto ec = lastError();
    ::unlink(temp.c_str());
    return ec;
  }
  // The new file is already in place here, so a folder that cannot be opened or flushed does not
  // turn the result into a failure.
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

}  // namespace vorn::host
