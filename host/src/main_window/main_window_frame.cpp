#include "main_window/main_window_frame.hpp"

#include <utility>

namespace vorn::host {

void MainWindowFrame::attach(Hooks hooks) {
  std::lock_guard g(lock_);
  hooks_ = std::move(hooks);
  attached_ = true;
}

// A copy, so that a hook never runs under the lock (the window layer may wait for its thread).
MainWindowFrame::Hooks MainWindowFrame::hooks() const {
  std::lock_guard g(lock_);
  return attached_ ? hooks_ : Hooks{};
}

void MainWindowFrame::minimize() {
  if (Hooks h = hooks(); h.minimize) h.minimize();
}

void MainWindowFrame::toggleMaximize() {
  if (Hooks h = hooks(); h.toggleMaximize) h.toggleMaximize();
}

void MainWindowFrame::startDragging() {
  if (Hooks h = hooks(); h.startDragging) h.startDragging();
}

bool MainWindowFrame::isMaximized() {
  Hooks h = hooks();
  return h.isMaximized && h.isMaximized().value_or(false);
}

}  // namespace vorn::host
