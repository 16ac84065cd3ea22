// The main window's close. A close request of the main window does not destroy it at once:
// the page is told ("window-close-requested"), runs its close tasks (the last safety copy
// first) and then asks the host to destroy the window (the command plugin:window|destroy).
// When no page hears the request, when the page's web process has ended, or when the page
// has not answered within 35 seconds, the host destroys the window itself; the host's own
// closing then takes the last safety copy, drains the worker and closes the database.
// A managed state: thread-safe; the hooks are attached once the windows exist (headless
// runs attach none, and a destroy asked for there has nothing to destroy).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace vorn::host {

class MainWindowClose {
 public:
  static constexpr unsigned kPageAnswerMs = 35'000;
  static constexpr const char* kEvent = "window-close-requested";

  struct Hooks {
    // Tells the main page of the request; answers how many pages heard it.
    std::function<std::size_t()> tellPage;
    // Destroys the main window (nothing when it is gone already).
    std::function<void()> destroy;
    // Calls fn once `ms` milliseconds have passed.
    std::function<void(unsigned ms, std::function<void()> fn)> after;
  };

  void attach(Hooks hooks);
  // The user asked to close the main window.
  void requested();
  // The main page's web process ended: a request is no longer waited for.
  void pageGone();
  // A page loaded into the main window again.
  void pageBack();
  // The page has run its close tasks: the window goes. False when there is no window to
  // destroy (a run without windows).
  bool destroyFromPage();

 private:
  void destroyLocked();

  std::mutex lock_;
  Hooks hooks_;
  bool attached_ = false;
  bool pageGone_ = false;
  bool waiting_ = false;
  bool destroyed_ = false;
  std::uint64_t request_ = 0;
};

}  // namespace vorn::host
