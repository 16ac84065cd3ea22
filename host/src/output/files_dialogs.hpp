// The desktop services behind the file commands: the three native dialogs (open one
// file, pick a folder, save a file) and the two hand-offs to other programs (open a file
// with its default program, show it in the file manager). The Linux implementation uses
// GTK's native file choosers on the main thread (files_gtk.cpp); test builds can answer
// the dialogs from a file instead of showing them. Registered once at start as the managed
// state FileDialogHost; commands on any thread read it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorn::host {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the leading "."
};

class FileDialogs {
 public:
  // The picked path as bytes from the system, or none when the dialog was cancelled.
  // Called exactly once, on any thread.
  using Answer = std::function<void(std::optional<std::string> path)>;

  virtual ~FileDialogs() = default;
  virtual void chooseFile(DialogFilter filter, Answer answer) = 0;
  virtual void chooseFolder(Answer answer) = 0;
  // No filter when `filter` is none.
  virtual void saveFile(std::string suggestedName, std::optional<DialogFilter> filter, Answer answer) = 0;
  // Blocking calls; false when the system could not do it.
  virtual bool openWithDefault(const std::string& path) = 0;
  virtual bool reveal(const std::string& path) = 0;
};

// The managed state holding the running host's dialogs; none until start-up sets them
// (dialog commands then answer as cancelled, the hand-offs fail).
class FileDialogHost {
 public:
  void set(std::shared_ptr<FileDialogs> dialogs) {
    std::lock_guard g(lock_);
    dialogs_ = std::move(dialogs);
  }
  std::shared_ptr<FileDialogs> get() const {
    std::lock_guard g(lock_);
    return dialogs_;
  }

 private:
  mutable std::mutex lock_;
  std::shared_ptr<FileDialogs> dialogs_;
};

}  // namespace vorn::host
