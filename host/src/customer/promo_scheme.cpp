/*
 * Answers a promo picture request by passing it through checks in turn: folder, window label, path
 * shape, name rule, plain-file read and picture type. The first one to fail returns the default
 * PageReply, so the caller cannot tell which it was. The content type comes from the bytes, not
 * from the extension.
 */
#include "customer/promo_scheme.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "customer/promo_name.hpp"
#include "core/picture_kind.hpp"

namespace vorn::host {
namespace {

constexpr std::size_t kPromoReadLimit = 64 * 1024 * 1024;

// Reads a plain file without following a link at its last component.
std::optional<std::string> readPlainFile(const std::filesystem::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // Type and size are asked of the open descriptor, not the path, so they describe the very file
  // that is read even if the name is replaced meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > kPromoReadLimit) {
    ::close(fd);
    return std::nullopt;
  }
  std::string data;
  data.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < data.size()) {
    ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0) { ::close(fd); return std::nullopt; }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // A file that shrank after fstat ends the loop early, and this drops the unread zero bytes.
  data.resize(got);
  return data;
}

}  // namespace

PageReply servePromo(const std::optional<std::filesystem::path>& promoFolder,
                       const std::string& label, std::string path) {
  if (!promoFolder) return {};
  if (path.empty()) path = "/";
  if (label != "main" && label != "customer") return {};
  if (path.size() <= 1 || path[0] != '/') return {};
  std::string name = path.substr(1);
  // The name rule admits no slash, so the joined path stays directly inside the promo folder.
  if (!isPromoName(name)) return {};
  auto bytes = readPlainFile(*promoFolder / name);
  if (!bytes) return {};
  auto kind = sniffPicture(*bytes);
  if (!kind) return {};
  return PageReply{200, {{"Content-Type", kind->mime}, {"Cache-Control", "no-store"}}, std::move(*bytes)};
}

}  // namespace vorn::host
