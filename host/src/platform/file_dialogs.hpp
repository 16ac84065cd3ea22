// FileDialogs: the desktop services behind the host's file commands: the three native
// dialogs (open one file, pick a folder, save a file) and the two hand-offs to other
// programs (open a file with its default program, show it in the file manager). The Linux
// implementation (file_dialogs_gtk.cpp) shows GTK's native file choosers on the GTK main
// thread through Desktop::post (the loop keeps running while a dialog is up), opens files
// with the default program through GIO and reveals them through the file manager's D-Bus
// interface. Without a desktop (headless) dialogs answer as cancelled; test builds can answer
// them from a file instead of showing them.
//
// Made once by start-up; every member may be called from any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorn::platform {

class Desktop;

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
  virtual void saveFile(std::string suggestedName, std::optional<DialogFilter> filter,
                        Answer answer) = 0;
  // Blocking calls; false when the system could not do it.
  virtual bool openWithDefault(const std::string& path) = 0;
  virtual bool reveal(const std::string& path) = 0;
};

// desktop may be null (headless); it must outlive the returned object's dialogs.
std::shared_ptr<FileDialogs> makeFileDialogs(Desktop* desktop);

}  // namespace vorn::platform
