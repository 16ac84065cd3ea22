/*
 * Works out where the app's folder is, creates it and locks down what is in it, using POSIX calls.
 * secureAppFolder checks the top folder by its path, opens it and passes the descriptor to
 * securePrivateTree, which recurses folder by folder and stops at the first refusal. From these
 * two a returned text is a refusal and an empty optional means success, while makePrivateFolder
 * reports through an error code. No state is kept between calls.
 */
#include "core/app_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace vorn::host {
namespace {

std::string linkRefused(const std::filesystem::path& path) {
  return path.string() +
         " is a symbolic link. VORN POS keeps its data only in its own folders and files and "
         "never follows a link there; remove the link, then start VORN POS again.";
}

std::string ownerRefused(const std::filesystem::path& path) {
  return path.string() +
         " belongs to another user. VORN POS keeps its data only in a folder of the user who "
         "runs it.";
}

std::string failedOn(const std::filesystem::path& path, const char* what, int error) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

// Every folder below the open folder `dir` 0700 and every file 0600; a symbolic link or an
// entry of another user anywhere is refused. Other kinds (the instance socket) are left.
std::optional<std::string> securePrivateTree(int dir, const std::filesystem::path& shown) {
  if (::fchmod(dir, 0700) != 0) return failedOn(shown, "cannot make private", errno);
  // fdopendir takes over the descriptor it gets and closedir closes it, so it gets a duplicate;
  // dir stays open for the calls below and remains the caller's to close.
  int listing = ::dup(dir);
  if (listing < 0) return failedOn(shown, "cannot list", errno);
  DIR* entries = ::fdopendir(listing);
  if (!entries) {
    int saved = errno;
    ::close(listing);
    return failedOn(shown, "cannot list", saved);
  }
  std::optional<std::string> refused;
  while (dirent* entry = ::readdir(entries)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::filesystem::path path = shown / name;
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone since it was listed
      refused = failedOn(path, "cannot inspect", errno);
      break;
    }
    if (S_ISLNK(st.st_mode)) {
      refused = linkRefused(path);
      break;
    }
    if (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) {
      if (st.st_uid != ::geteuid()) {
        refused = ownerRefused(path);
        break;
      }
    }
    if (S_ISDIR(st.st_mode)) {
      // The entry may have changed since fstatat; with O_NOFOLLOW a link put in its place makes
      // the open fail instead of leading out of the tree.
      int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        refused = errno == ELOOP ? linkRefused(path) : failedOn(path, "cannot open", errno);
        break;
      }
      refused = securePrivateTree(sub, path);
      ::close(sub);
      if (refused) break;
    } else if (S_ISREG(st.st_mode) && (st.st_mode & 07777) != 0600) {
      // The 07777 mask takes in the set-ID and sticky bits, so a file at 04600 is reset as well.
      if (::fchmodat(dir, name.c_str(), 0600, 0) != 0) {
        refused = failedOn(path, "cannot make private", errno);
        break;
      }
    }
  }
  ::closedir(entries);
  return refused;
}

}  // namespace

std::optional<std::filesystem::path> appLocalDataDir() {
  // This value is taken as it is, relative or not, with no application name added. XDG_DATA_HOME
  // counts only when absolute: with XDG_DATA_HOME=data the HOME branch decides.
  if (const char* home = std::getenv("VORN_POS_HOME"); home && *home) return std::filesystem::path(home);
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/') {
    base = xdg;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    base = std::filesystem::path(h) / ".local" / "share";
  } else {
    return std::nullopt;
  }
  return base / "com.vorntarvik.pos.desktop";
}

std::optional<std::filesystem::path> ensureAppLocalDataDir() {
  auto dir = appLocalDataDir();
  if (!dir) return std::nullopt;
  std::error_code ec;
  // Neither ec nor mkdir's result is tested, because mkdir also fails when the folder already
  // exists; is_directory below gives the verdict.
  if (dir->has_parent_path()) std::filesystem::create_directories(dir->parent_path(), ec);
  ::mkdir(dir->c_str(), 0700);
  if (!std::filesystem::is_directory(*dir, ec)) return std::nullopt;
  return dir;
}

std::optional<std::string> secureAppFolder(const std::filesystem::path& dir) {
  struct stat st {};
  // lstat looks at a link itself; stat would describe its target and the link test could never
  // match.
  if (::lstat(dir.c_str(), &st) != 0) return failedOn(dir, "cannot inspect", errno);
  if (S_ISLNK(st.st_mode)) return linkRefused(dir);
  if (!S_ISDIR(st.st_mode)) return dir.string() + " is not a folder.";
  if (st.st_uid != ::geteuid()) return ownerRefused(dir);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? linkRefused(dir) : failedOn(dir, "cannot open", errno);
  auto refused = securePrivateTree(fd, dir);
  ::close(fd);
  return refused;
}

std::error_code makePrivateFolder(const std::filesystem::path& path) {
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return ec;
  }
  // Trying mkdir first leaves no gap between a check and the creation; only EEXIST leads to a look
  // at what is there. An existing folder keeps its mode.
  if (::mkdir(path.c_str(), 0700) == 0) return {};
  if (errno != EEXIST) return {errno, std::generic_category()};
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {errno, std::generic_category()};
  if (S_ISLNK(st.st_mode)) return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_a_directory);
  return {};
}

}  // namespace vorn::host
