// Opening, watching and closing the customer window, and keeping CustomerState true as its
// window events arrive. The window system is reached through WindowOps, so that the rules run
// the same against the desktop and against a test's recording double. The commands run on
// command tasks; each window operation waits for the desktop's main thread. The state's lock
// is never held across a window operation.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "customer/customer_state.hpp"
#include "customer/placement.hpp"

namespace vorn::host::customer {

// A window operation that failed; what() is the reason the command answers.
struct WindowError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The operations on the windows "customer" and "main"; any of them may throw WindowError.
class WindowOps {
 public:
  virtual ~WindowOps() = default;
  virtual bool customerExists() = 0;
  virtual std::vector<Monitor> monitors() = 0;
  virtual Rect outerRect(const std::string& label) = 0;
  // Creates the customer window, hidden, with its page loading.
  virtual void create() = 0;
  virtual void setDecorated(bool on) = 0;
  virtual void setSkipTaskbar(bool on) = 0;
  // Full screen on the monitor (or back to a normal window when none is given).
  virtual void setFullscreen(const std::optional<Monitor>& on) = 0;
  virtual void setSize(int logicalWidth, int logicalHeight) = 0;
  virtual void setPosition(Point physical) = 0;
  virtual void show() = 0;
  virtual void focusMain() = 0;
  virtual void destroy() = 0;
};

constexpr long long kSettleMs = 500;

class CustomerDisplay {
 public:
  // ops: null without windows. now: a monotonic clock in milliseconds.
  CustomerDisplay(CustomerState& state, WindowOps* ops, std::function<long long()> now);

  // The answers are {placement, screen, changed}. Throws WindowError (or "no screen").
  nlohmann::json open(const std::optional<std::string>& remembered);
  nlohmann::json check(const std::optional<std::string>& remembered);
  void close();

  // Window events of the customer window (on the desktop's main thread).
  void moved();
  // Resets the state; true when the window went without the program asking (the user
  // closed it), so the main window must be told.
  bool destroyed();

 private:
  void placeFullScreen(const Monitor& m);
  void placeWindowed(const Monitor& m);
  void remember(int phase, const std::string& screen, bool fellBack);
  Point mainCentre();

  CustomerState& state_;
  WindowOps* ops_;
  std::function<long long()> now_;
};

}  // namespace vorn::host::customer
