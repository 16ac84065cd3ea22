/*
 * Destroys the main window at most once, with all state under one lock. A request destroys it
 * immediately or starts a single wait, ended by the page's call, the page's loss or the timer.
 * Whichever comes first sets destroyed_, which stops the others.
 */
#include "main_window/main_window_close.hpp"

#include <iostream>
#include <utility>

namespace vorn::host {

void MainWindowClose::attach(Hooks hooks) {
  std::lock_guard g(lock_);
  hooks_ = std::move(hooks);
  attached_ = true;
}

void MainWindowClose::destroyLocked() {
  waiting_ = false;
  destroyed_ = true;
  hooks_.destroy();
}

void MainWindowClose::requested() {
  std::lock_guard g(lock_);
  if (!attached_ || destroyed_) return;
  // The page is told again even during a wait, so a repeated request that nobody hears destroys
  // the window without waiting for the timer.
  if (pageGone_ || hooks_.tellPage() == 0) {
    destroyLocked();
    return;
  }
  // A second request while the page works joins the same wait.
  if (waiting_) return;
  waiting_ = true;
  std::uint64_t request = ++request_;
  // The callback takes lock_, which is held here, so the hook must not call it inline.
  hooks_.after(kPageAnswerMs, [this, request] {
    std::lock_guard g(lock_);
    if (!waiting_ || request != request_ || destroyed_) return;
    std::cerr << "the page did not close the main window in time; closing it" << std::endl;
    destroyLocked();
  });
}

void MainWindowClose::pageGone() {
  std::lock_guard g(lock_);
  pageGone_ = true;
  if (attached_ && waiting_ && !destroyed_) destroyLocked();
}

void MainWindowClose::pageBack() {
  std::lock_guard g(lock_);
  pageGone_ = false;
}

bool MainWindowClose::destroyFromPage() {
  std::lock_guard g(lock_);
  if (!attached_) return false;
  if (!destroyed_) destroyLocked();
  return true;
}

}  // namespace vorn::host
