// ProcessRestart: how a feature asks the host to close and start the installed program again
// (the updater, once a new release is in place), and which file that program is.
//
// The installed program is the file the process was started from, resolved once when the
// state is made at start: after an update renames a new file over it, /proc/self/exe names the
// replaced (deleted) file, so a restart through it would run the old program again.
//
// One instance per process, a managed state the setup makes. Start-up connects its closing
// (the same close as a closed main window: the last safety copy, the worker drained, the
// server stopped) and runs the installed program with the same arguments afterwards; any
// thread may ask. Without a connected closing (tests that assemble no start-up) nothing
// restarts and request() answers false.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>

namespace vorn::host {

class ProcessRestart {
 public:
  // Resolves the installed program from /proc/self/exe (its target at this moment).
  ProcessRestart();
  // A test's copy of the program stands in for the running one.
  explicit ProcessRestart(std::filesystem::path installedProgram);

  const std::filesystem::path& installedProgram() const { return installed_; }

  // Start-up's closing: begins closing the host and remembers that the installed program is
  // to be run once it has closed.
  void connect(std::function<void()> close);
  void disconnect();

  // Whether start-up connected its closing (a restart can be asked for).
  bool connected() const;
  // Asks for the restart; false when nothing can restart this host. Once asked, asked()
  // stays true.
  bool request();
  bool asked() const;

 private:
  std::filesystem::path installed_;
  mutable std::mutex lock_;
  std::function<void()> close_;
  bool asked_ = false;
};

}  // namespace vorn::host
