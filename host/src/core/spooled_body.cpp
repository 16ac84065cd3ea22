/*
 * Keeps a request body on disk instead of in memory. create() makes an empty file under a fixed
 * name prefix, a SpooledBody then takes the filled file by its path, and bytes() maps it on first
 * use. The destructor unmaps and deletes the file, while removeLeftovers() finds abandoned ones by
 * that same prefix.
 */
#include "core/spooled_body.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace vorn::host {

namespace {
constexpr std::string_view kPrefix = ".request-body-";
}

std::optional<std::filesystem::path> SpooledBody::create(const std::filesystem::path& folder) {
  // mkostemp overwrites the six X characters in place, so name holds the real path afterwards.
  std::string name = (folder / (std::string(kPrefix) + "XXXXXX")).string();
  int fd = ::mkostemp(name.data(), O_CLOEXEC);  // 0600
  if (fd < 0) return std::nullopt;
  ::close(fd);
  return std::filesystem::path(name);
}

// Matches by prefix alone, so a body still in use in this folder would lose its file too.
void SpooledBody::removeLeftovers(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(kPrefix)) std::filesystem::remove(entry.path(), ec);
  }
}

SpooledBody::SpooledBody(std::filesystem::path path) : path_(std::move(path)) {}

SpooledBody::~SpooledBody() {
  if (map_) ::munmap(map_, size_);
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

std::string_view SpooledBody::bytes() const {
  std::call_once(mapped_, [this] {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    struct stat st {};
    // An empty file is skipped because mmap refuses a length of zero.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
      void* p =
          ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) {
        map_ = p;
        size_ = static_cast<std::size_t>(st.st_size);
      }
    }
    ::close(fd);
  });
  return map_ ? std::string_view(static_cast<const char*>(map_), size_) : std::string_view();
}

}  // namespace vorn::host
