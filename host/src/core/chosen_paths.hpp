// ChosenPaths: the files and folders the user picked in the host's dialogs during this
// run (plus the files the host itself saved for the user), and the two gates every
// command that touches a user file passes: the read gate and the write gate. A page that
// was led to name an arbitrary path gets a failure key, never the file.
//
// One instance per process, a managed state created empty at start; the sets only grow
// and are never saved. Each set has its own lock, held for one lookup or insertion only;
// every member may be called from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vorn::host {

// An open file descriptor, closed when dropped.
class OpenedFile {
 public:
  OpenedFile() = default;
  explicit OpenedFile(int fd) : fd_(fd) {}
  OpenedFile(OpenedFile&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  OpenedFile& operator=(OpenedFile&& o) noexcept;
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  ~OpenedFile();
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// The outcome of the read gate: a failure key, or the file opened for reading.
struct GatedRead {
  std::string failure;  // empty on success
  OpenedFile file;
  bool ok() const { return failure.empty(); }
};

// Paths from the page: absolute ("/..."), not beginning "//", valid UTF-8 without NUL, no
// "." or ".." component, and a last component that passes the file-name rule. None when
// the shape is good, else "file.bad_path".
std::optional<std::string> checkPathShape(std::string_view path);
// The file name carries one of the user-file extensions (gz, pdf, png, csv, xls, xlsx,
// vbk, backup, jpg, jpeg, webp; any ASCII letter case), 2 to 6 characters after the last
// "." that is not the name's first character.
bool allowedExtension(std::string_view path);
// The form two paths are compared in: repeated "/" and "." components do not count;
// letter case does.
std::string comparisonForm(std::string_view path);

class ChosenPaths {
 public:
  void rememberFile(std::string_view path);
  void rememberFolder(std::string_view path);
  bool chosenFile(std::string_view path) const;
  bool chosenFolder(std::string_view path) const;

  // The read gate. In order: "file.bad_path" (shape), "file.bad_type", "file.not_chosen",
  // then the path is opened once without following a link in its last component:
  // "file.missing" when nothing can be opened there, "file.bad_path" when the entry is now a
  // link or not a plain file. The command works on the descriptor it returns, so a link
  // swapped in after the check reads nothing else.
  GatedRead checkRead(std::string_view path) const;
  // The write gate: "file.bad_path", "file.bad_type", then success for a chosen file; a
  // new file directly inside a chosen, existing folder passes unless something (a link
  // too) is already there ("file.exists"); otherwise "file.not_chosen".
  std::optional<std::string> checkWrite(std::string_view path) const;

 private:
  mutable std::mutex filesLock_;
  mutable std::mutex foldersLock_;
  std::set<std::string> files_;
  std::set<std::string> folders_;
};

}  // namespace vorn::host
