/*
 * Decides which folders backups may be written to or read from, and keeps the list of folders the
 * user has added. trustFolder admits a chosen folder and stores its resolved path;
 * requireTrustedFolder later accepts a folder only when it resolves to the temporary folder, the
 * default folder, a listed one, or the "before restore" folder directly inside one of the last
 * two. Judgements rest on the path the kernel reports for an already opened descriptor, and that
 * descriptor is handed back with the path. Refusals leave as CommandFailure with a message key.
 */
#include "backup/trusted_folders.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include <nlohmann/json.hpp>

#include "core/atomic_file.hpp"
#include "core/call.hpp"

namespace vorn::host::backup {
namespace {

[[noreturn]] void fail(const char* key) { throw CommandFailure(key); }

// Unset, empty and non-UTF-8 values all count as absent, so callers have one case to handle.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v || !isValidUtf8(v)) return std::nullopt;
  return std::string(v);
}

// Empty parts are dropped: "/a//b/" gives "a" and "b", and "/" gives none. The views point into
// the caller's text, which has to outlive them.
std::vector<std::string_view> parts(std::string_view form) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < form.size()) {
    std::size_t j = form.find('/', i);
    if (j == std::string_view::npos) j = form.size();
    if (j > i) out.push_back(form.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

bool sameFolder(std::string_view a, std::string_view b) { return comparisonForm(a) == comparisonForm(b); }

std::string stripTrailingSlashes(std::string_view path) {
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Opens a folder following links (a trusted folder may itself be reached through one);
// -1 with errno set when it cannot be opened as a folder.
int openFolder(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// The path of an open folder as the kernel knows it: every link followed.
std::optional<std::string> resolvedPathOf(int fd) {
  // readlink writes no terminator, so the string is built from the returned length.
  char buf[PATH_MAX + 1];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(link.c_str(), buf, PATH_MAX);
  if (n <= 0 || buf[0] != '/') return std::nullopt;
  std::string out(buf, static_cast<std::size_t>(n));
  // A folder removed while open reads as "<path> (deleted)": it no longer resolves.
  if (out.ends_with(" (deleted)")) return std::nullopt;
  return out;
}

// Works only for a folder that exists and can be opened now; an unplugged drive gives nullopt.
std::optional<std::string> resolvePath(const std::string& path) {
  int fd = openFolder(path);
  if (fd < 0) return std::nullopt;
  OpenedFile held(fd);
  return resolvedPathOf(fd);
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string lastPart(std::string_view form) {
  auto p = parts(form);
  return p.empty() ? std::string() : std::string(p.back());
}

// "/media/x" gives "/media", "/media" gives "/", and "/" itself or a text without a slash gives an
// empty string, which callers take as "no parent".
std::string parentForm(std::string_view path) {
  std::string form = comparisonForm(path);
  auto slash = form.rfind('/');
  if (slash == std::string::npos || form == "/") return {};
  return slash == 0 ? "/" : form.substr(0, slash);
}

// lstat does not follow a link in the last part, so a link to a folder is not a real folder here.
bool isRealFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string TrustedFile::path() const {
  return folder.path == "/" ? "/" + name : folder.path + "/" + name;
}

// A value means the shape is refused; nullopt means it passed.
std::optional<std::string> checkFolderShape(std::string_view path) {
  return checkPathShape(stripTrailingSlashes(path));
}

// Compares whole parts, not characters: "/opt/x" lies under "/opt", "/optical" does not. A folder
// lies under itself, and an empty root holds nothing.
bool liesUnder(std::string_view path, std::string_view root) {
  const std::string rootForm = comparisonForm(root), pathForm = comparisonForm(path);
  auto r = parts(rootForm);
  auto p = parts(pathForm);
  if (rootForm.empty() || r.size() > p.size()) return false;
  for (std::size_t i = 0; i < r.size(); ++i)
    if (r[i] != p[i]) return false;
  return true;
}

// All or nothing: an unreadable file, invalid JSON or a single entry that is not a string gives an
// empty list, leaving just the built-in folders trusted.
std::vector<std::string> loadTrustedFolders(const fs::path& appFolder) {
  std::string text;
  if (readWholeFile(appFolder / kTrustedListName, text)) return {};
  nlohmann::json list = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!list.is_array()) return {};
  std::vector<std::string> out;
  for (const auto& item : list) {
    if (!item.is_string()) return {};
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Creates the folder when it is missing, so asking for it also makes it. A HOME that is absent or
// relative is a failure.
fs::path defaultBackupFolder() {
  auto home = env("HOME");
  if (!home || home->front() != '/') fail("backup.folder_not_writable");
  fs::path folder = fs::path(*home) / "VORN POS Backups";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec)) fail("backup.folder_not_writable");
  return folder;
}

// Also sweeps out old leftovers on each call, and requireTrustedFolder calls it every time. Only a
// folder that cannot be made is a failure; when the sweep cannot start, the folder is still
// returned.
fs::path backupTempDir(const fs::path& appFolder) {
  if (appFolder.empty()) fail("backup.write_failed");
  fs::path temp = appFolder / kTempFolderName;
  std::error_code ec;
  fs::create_directories(temp, ec);
  if (ec || !isRealFolder(temp.string())) fail("backup.write_failed");
  int fd = ::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return temp;
  // On success the stream owns fd and closedir closes it; on failure fd is still ours to close.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return temp;
  }
  const std::time_t now = std::time(nullptr);
  while (dirent* e = ::readdir(dir)) {
    struct stat st {};
    // Skips subfolders, and with them "." and "..". A link is judged by its own age, and the
    // unlink below removes the link, not its target.
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
    if (now - st.st_mtime > kTempFileLifeSeconds) ::unlinkat(fd, e->d_name, 0);
  }
  ::closedir(dir);
  return temp;
}

// An XDG variable replaces the matching default under HOME; with neither set, that root is left
// out.
std::vector<std::string> forbiddenRoots(const fs::path& appFolder) {
  std::vector<std::string> roots;
  if (!appFolder.empty()) roots.push_back(appFolder.string());
  auto home = env("HOME");
  if (auto v = env("XDG_DATA_HOME"))
    roots.push_back(*v);
  else if (home)
    roots.push_back(*home + "/.local/share");
  if (auto v = env("XDG_CONFIG_HOME"))
    roots.push_back(*v);
  else if (home)
    roots.push_back(*home + "/.config");
  // Not /run: removable drives are mounted below /run/media.
  for (const char* system : {"/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/opt",
                             "/proc", "/sbin", "/snap", "/sys", "/usr", "/var"})
    roots.emplace_back(system);
  return roots;
}

std::vector<std::string> cloudSyncedRoots() {
  std::vector<std::string> roots;
  for (const char* name : {"OneDrive", "OneDriveConsumer", "OneDriveCommercial"})
    if (auto v = env(name)) roots.push_back(*v);
  return roots;
}

// Tests run from cheapest match to last resort: the temporary folder, then the default and listed
// folders, then "before restore". The descriptor returned is the one that was judged, so later
// work through it stays on that folder even if the path is changed to lead elsewhere.
TrustedFolder requireTrustedFolder(const fs::path& appFolder, std::string_view folderText) {
  if (appFolder.empty()) fail("backup.write_failed");
  const fs::path temp = backupTempDir(appFolder);
  const std::string folder(folderText);
  // c_str() would end at the NUL, so the folder opened would not be the text that was judged.
  if (folder.find('\0') != std::string::npos) fail("backup.folder_not_trusted");

  // The temporary folder needs no other test.
  if (!folder.empty() && folder.front() == '/') {
    int fd = openFolder(folder);
    if (fd >= 0) {
      OpenedFile held(fd);
      auto resolved = resolvedPathOf(fd);
      auto tempResolved = resolvePath(temp.string());
      if (resolved && tempResolved && *resolved == *tempResolved) return {temp.string(), std::move(held)};
    }
  }

  const fs::path defaultFolder = defaultBackupFolder();
  if (checkFolderShape(folder)) fail("backup.folder_not_trusted");
  std::vector<std::string> candidates = {defaultFolder.string()};
  for (auto& entry : loadTrustedFolders(appFolder)) candidates.push_back(std::move(entry));

  int fd = openFolder(folder);
  if (fd < 0) {
    // A folder that cannot be opened has no resolved path, so it is compared as text. This lets a
    // trusted folder on an unplugged drive be reported as missing rather than untrusted.
    if (errno == ENOENT || errno == EACCES || errno == ENODEV || errno == EIO || errno == ENXIO) {
      for (const auto& c : candidates)
        if (sameFolder(folder, c)) fail("backup.folder_missing");
    }
    fail("backup.folder_not_trusted");
  }
  OpenedFile held(fd);
  auto resolved = resolvedPathOf(fd);
  if (!resolved) fail("backup.folder_not_trusted");

  // Candidates are resolved afresh, so both sides are compared with links followed; one that
  // cannot be opened now is passed over.
  auto matches = [&](std::string_view resolvedFolder) {
    for (const auto& c : candidates) {
      auto candidate = resolvePath(c);
      if (candidate && sameFolder(*candidate, resolvedFolder)) return true;
    }
    return false;
  };
  if (matches(*resolved)) return {*resolved, std::move(held)};
  // "Before restore" of a trusted folder: judged on the resolved path, so a link of that name
  // leading anywhere else does not pass.
  const std::string parent = parentForm(*resolved);
  // Just one level deep: the parent itself has to match a candidate, not merely lie under one.
  if (equalsIgnoringAsciiCase(lastPart(*resolved), kBeforeRestore) && !parent.empty() && matches(parent))
    return {*resolved, std::move(held)};
  fail("backup.folder_not_trusted");
}

// Does not consult the trusted list. A link as the last part is refused, while links earlier in
// the path are followed.
TrustedFolder openDriveFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) fail("backup.folder_missing");
  OpenedFile held(fd);
  auto resolved = resolvedPathOf(fd);
  if (!resolved) fail("backup.folder_missing");
  return {*resolved, std::move(held)};
}

// Only the folder is opened and judged; the file need not exist. "/media/b.x" splits into "/media"
// and "b.x".
TrustedFile requireTrustedFile(const fs::path& appFolder, std::string_view path) {
  if (checkPathShape(path)) fail("backup.folder_not_trusted");
  const std::string form = comparisonForm(path);
  const std::string name = lastPart(form);
  const std::string parent = parentForm(form);
  if (name.empty() || parent.empty()) fail("backup.folder_not_trusted");
  return {requireTrustedFolder(appFolder, parent), name};
}

// The order of tests decides the message: a forbidden folder is reported as not allowed even when
// it was not chosen. Nothing is written into the folder until it has passed the shape, root and
// chosen tests.
FolderChoice trustFolder(const fs::path& appFolder, std::string_view pathText, bool chosen) {
  if (appFolder.empty()) fail("backup.write_failed");
  std::error_code ec;
  fs::create_directories(appFolder, ec);
  if (ec) fail("backup.write_failed");
  const std::string path = stripTrailingSlashes(pathText);
  if (checkFolderShape(path)) fail("backup.folder_not_allowed");
  for (const auto& root : forbiddenRoots(appFolder))
    if (liesUnder(path, root)) fail("backup.folder_not_allowed");
  if (!chosen) fail("backup.folder_not_chosen");
  if (!isRealFolder(path)) fail("backup.folder_missing");

  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) fail("backup.folder_missing");
  OpenedFile held(fd);
  const std::string probe = ".vorn-probe-" + std::to_string(::getpid());
  // A byte is written as well, because creating an empty file can succeed on a full disk. The
  // result is tested only after the probe is closed and removed, so a failed write leaves no probe
  // behind.
  int p = ::openat(fd, probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (p < 0) fail("backup.folder_not_writable");
  bool wrote = ::write(p, "x", 1) == 1;
  ::close(p);
  ::unlinkat(fd, probe.c_str(), 0);
  if (!wrote) fail("backup.folder_not_writable");

  auto resolved = resolvedPathOf(fd);
  if (!resolved) fail("backup.folder_not_allowed");
  // The resolved path is judged too: a folder reached through links may lie in a forbidden root.
  for (const auto& root : forbiddenRoots(appFolder)) {
    // A root may itself be a link, as /bin is to /usr/bin on many systems, so both its text and
    // its resolved form are compared. A root that does not exist is compared as text alone.
    auto rootResolved = resolvePath(root);
    if (liesUnder(*resolved, root) || (rootResolved && liesUnder(*resolved, *rootResolved)))
      fail("backup.folder_not_allowed");
  }

  std::vector<std::string> list = loadTrustedFolders(appFolder);
  bool listed = false;
  // Choosing a listed folder again adds no second entry.
  for (const auto& entry : list) listed = listed || sameFolder(entry, *resolved);
  if (!listed) list.push_back(*resolved);
  if (writeFileAtomic(appFolder / kTrustedListName, nlohmann::json(list).dump())) fail("backup.write_failed");

  FolderChoice choice{*resolved, false};
  // Only informs the caller; a cloud-synced folder is still trusted.
  for (const auto& root : cloudSyncedRoots()) choice.onOneDrive = choice.onOneDrive || liesUnder(*resolved, root);
  return choice;
}

std::string beforeRestoreFolder(const fs::path& appFolder, std::string_view folder) {
  TrustedFolder trusted = requireTrustedFolder(appFolder, folder);
  // Made relative to the judged descriptor. EEXIST is accepted here because the test below
  // confirms that what exists is a real folder, not a file or a link.
  if (::mkdirat(trusted.dir.fd(), std::string(kBeforeRestore).c_str(), 0700) != 0 && errno != EEXIST)
    fail(errno == ENOSPC || errno == EDQUOT ? "backup.disk_full" : "backup.write_failed");
  struct stat st {};
  if (::fstatat(trusted.dir.fd(), std::string(kBeforeRestore).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(st.st_mode))
    fail("backup.write_failed");
  return trusted.path == "/" ? "/" + std::string(kBeforeRestore) : trusted.path + "/" + std::string(kBeforeRestore);
}

}  // namespace vorn::host::backup
