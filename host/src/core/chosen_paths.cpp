/*
 * Decides which files a command may read or write, from the files and folders remembered as
 * chosen. Both checks go in the same order, path shape, extension, then choice, so a path with
 * several faults reports the first in that order. Choices are stored and looked up in one
 * normalized text form. A read hands back the opened descriptor, while a write check gives only a
 * verdict.
 */
#include "core/chosen_paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/call.hpp"

namespace vorn::host {
namespace {

// Empty parts are kept: "/a//b" gives "", "a", "", "b", and a trailing slash adds a last empty
// part. The parts are views into `path` and live no longer than its text.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string_view lastComponent(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Works on the normalized form, so the result compares directly with a remembered folder:
// "/a//b.pdf" gives "/a", "/b.pdf" gives "/", and "/" itself has no parent.
std::string parentOf(std::string_view path) {
  std::string form = comparisonForm(path);
  auto slash = form.rfind('/');
  if (slash == std::string::npos || form == "/") return {};
  return slash == 0 ? "/" : form.substr(0, slash);
}

}  // namespace

OpenedFile& OpenedFile::operator=(OpenedFile&& o) noexcept {
  if (this != &o) {
    // The descriptor held so far is closed before the new one is taken over, and the source is set
    // to -1 so that only one object closes it.
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

OpenedFile::~OpenedFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> checkPathShape(std::string_view path) {
  const std::string bad = "file.bad_path";
  if (path.empty() || path.front() != '/' || path.substr(0, 2) == "//") return bad;
  // The system calls take C strings that end at the first NUL, so with one inside, the path opened
  // would differ from the path checked.
  if (path.find('\0') != std::string_view::npos || !isValidUtf8(path)) return bad;
  // comparisonForm() does not resolve "..", so such paths have to be refused here. Doubled slashes
  // after the first component pass and are evened out later.
  for (auto part : components(path))
    if (part == "." || part == "..") return bad;
  auto name = lastComponent(path);
  if (name.empty() || !validFileName(name)) return bad;
  return std::nullopt;
}

bool allowedExtension(std::string_view path) {
  static const char* const kAllowed[] = {"gz", "pdf", "png", "csv", "xls", "xlsx", "vbk", "backup", "jpg", "jpeg", "webp"};
  auto name = lastComponent(path);
  if (name.empty() || name == "..") return false;
  auto dot = name.rfind('.');
  // A name whose only dot comes first, such as ".pdf", has no extension; "a.tar.gz" is judged by
  // "gz" alone.
  if (dot == std::string_view::npos || dot == 0) return false;
  auto ext = name.substr(dot + 1);
  if (ext.size() < 2 || ext.size() > 6) return false;
  std::string lower(ext);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const char* allowed : kAllowed)
    if (lower == allowed) return true;
  return false;
}

// Works on the text alone, without asking the file system: "/a/./b//c/" becomes "/a/b/c", while
// symbolic links and letter case are left as they are.
std::string comparisonForm(std::string_view path) {
  std::string out;
  for (auto part : components(path)) {
    if (part.empty() || part == ".") continue;
    out += '/';
    out += part;
  }
  if (out.empty() && !path.empty() && path.front() == '/') out = "/";
  return out;
}

void ChosenPaths::rememberFile(std::string_view path) {
  std::lock_guard g(filesLock_);
  files_.insert(comparisonForm(path));
}

void ChosenPaths::rememberFolder(std::string_view path) {
  std::lock_guard g(foldersLock_);
  folders_.insert(comparisonForm(path));
}

bool ChosenPaths::chosenFile(std::string_view path) const {
  // Normalized before the lock is taken, so the lock covers only the lookup.
  auto form = comparisonForm(path);
  std::lock_guard g(filesLock_);
  return files_.count(form) != 0;
}

bool ChosenPaths::chosenFolder(std::string_view path) const {
  auto form = comparisonForm(path);
  std::lock_guard g(foldersLock_);
  return folders_.count(form) != 0;
}

GatedRead ChosenPaths::checkRead(std::string_view path) const {
  GatedRead out;
  if (auto bad = checkPathShape(path)) {
    out.failure = *bad;
    return out;
  }
  if (!allowedExtension(path)) {
    out.failure = "file.bad_type";
    return out;
  }
  if (!chosenFile(path)) {
    out.failure = "file.not_chosen";
    return out;
  }
  const std::string p(path);
  // O_NONBLOCK: opening a FIFO planted at the path must not hang the command.
  int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // O_NOFOLLOW makes open() fail with ELOOP when the last component is a symbolic link. Other
    // failures, a lack of permission included, read as missing.
    out.failure = errno == ELOOP ? "file.bad_path" : "file.missing";
    return out;
  }
  // Takes ownership at once, so the early return below closes the descriptor.
  OpenedFile file(fd);
  struct stat st {};
  // Asks about the open descriptor and not the path, so the answer holds for the very file that
  // will be read, even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    out.failure = "file.bad_path";
    return out;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  out.file = std::move(file);
  return out;
}

std::optional<std::string> ChosenPaths::checkWrite(std::string_view path) const {
  if (auto bad = checkPathShape(path)) return bad;
  if (!allowedExtension(path)) return "file.bad_type";
  // A file chosen itself may already exist and be overwritten; one allowed only through its folder
  // must be new.
  if (chosenFile(path)) return std::nullopt;
  const std::string parent = parentOf(path);
  struct stat st {};
  // Only the direct parent counts: with "/docs" chosen, "/docs/a.csv" can pass but "/docs/x/a.csv"
  // is not chosen.
  if (!parent.empty() && chosenFolder(parent) && ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    const std::string p(path);
    // lstat() does not follow links, so even a link that points nowhere counts as existing.
    if (::lstat(p.c_str(), &st) == 0) return "file.exists";
    return std::nullopt;
  }
  return "file.not_chosen";
}

}  // namespace vorn::host
