// The main window's own buttons, which the page draws in its title bar: minimise, maximise
// or restore, moving the window by the bar's empty area, and whether the window is maximised (the page reads it again after every
// resize to show "Maximize" or "Restore"). The host attaches the window's hooks once the
// windows exist; a run without windows attaches none, and the buttons then do nothing
// and the window never counts as maximised.
// A managed state: thread-safe; the hooks run the window layer's calls, which post to the
// GTK main thread themselves.
#pragma once

#include <functional>
#include <mutex>
#include <optional>

namespace vorn::host {

class MainWindowFrame {
 public:
  struct Hooks {
    std::function<void()> minimize;
    std::function<void()> toggleMaximize;
    // Nothing when the window is gone.
    std::function<std::optional<bool>()> isMaximized;
    std::function<void()> startDragging;
  };

  void attach(Hooks hooks);
  void minimize();
  void toggleMaximize();
  bool isMaximized();
  void startDragging();

 private:
  Hooks hooks() const;

  mutable std::mutex lock_;
  Hooks hooks_;
  bool attached_ = false;
};

}  // namespace vorn::host
