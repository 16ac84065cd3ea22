/*
 * Decides where the customer window goes and records that in CustomerState. open() puts it full
 * screen on a chosen monitor, or windowed on the main window's monitor when there is no choice.
 * check() compares the record with the present monitors and moves the window between those two
 * forms. moved() and destroyed() feed window events back into the same state, which is locked only
 * between window operations.
 */
#include "customer/customer_display.hpp"

namespace vorn::host::customer {
namespace {

constexpr int kPhaseSecondary = 0;
constexpr int kPhaseWindowed = 1;
constexpr int kPhaseNone = 2;

const char* placementName(int phase) {
  return phase == kPhaseSecondary ? "secondary" : phase == kPhaseWindowed ? "windowed" : "none";
}

nlohmann::json answer(int phase, const std::string& screen, const char* changed = nullptr) {
  nlohmann::json out = nlohmann::json::object();
  out["placement"] = placementName(phase);
  out["screen"] = screen;
  out["changed"] = changed ? nlohmann::json(changed) : nlohmann::json(nullptr);
  return out;
}

}  // namespace

CustomerDisplay::CustomerDisplay(CustomerState& state, WindowOps* ops,
                                 std::function<long long()> now)
    : state_(state), ops_(ops), now_(std::move(now)) {}

Point CustomerDisplay::mainCentre() { return centreOf(ops_->outerRect("main")); }

void CustomerDisplay::placeFullScreen(const Monitor& m) {
  ops_->setDecorated(false);
  ops_->setSkipTaskbar(true);
  ops_->setPosition(fullScreenCorner(m));
  ops_->setFullscreen(m);
}

void CustomerDisplay::placeWindowed(const Monitor& m) {
  // Full screen is left first, so that the size and position below apply to a normal window.
  ops_->setFullscreen(std::nullopt);
  ops_->setSkipTaskbar(false);
  ops_->setDecorated(true);
  ops_->setSize(960, 540);
  ops_->setPosition(windowedPosition(m));
}

void CustomerDisplay::remember(int phase, const std::string& screen, bool fellBack) {
  std::lock_guard g(state_.lock);
  state_.phase = phase;
  state_.monitorName = screen;
  state_.fellBack = fellBack;
  state_.moved = false;
  // Moves before this time count as the program's own. Placed at 10000, a move at 10200 is ignored
  // and one at 10500 counts as the user's.
  state_.settleAt = now_() + kSettleMs;
}

nlohmann::json CustomerDisplay::open(const std::optional<std::string>& remembered) {
  if (!ops_) throw WindowError("no screen");
  if (ops_->customerExists()) {
    // A second open leaves the window where it is and reports the recorded placement.
    std::lock_guard g(state_.lock);
    return answer(state_.phase, state_.monitorName);
  }
  // Monitors and the main window are read before create(), so a failure here leaves no new window
  // behind.
  const std::vector<Monitor> monitors = ops_->monitors();
  const Point centre = mainCentre();
  const std::optional<Monitor> target = chooseCustomerMonitor(monitors, centre, remembered);
  ops_->create();
  Monitor placedOn;
  if (target) {
    placeFullScreen(*target);
    placedOn = *target;
  } else {
    std::optional<Monitor> under = monitorUnder(monitors, centre);
    if (!under) throw WindowError("no screen");
    placeWindowed(*under);
    placedOn = *under;
  }
  const int phase = target ? kPhaseSecondary : kPhaseWindowed;
  remember(phase, placedOn.name, false);
  // Shown only once placed and recorded, so the window never appears in its unplaced form.
  ops_->show();
  try {
    ops_->focusMain();
  } catch (const WindowError&) {
    // the cashier's window keeps what focus it has
  }
  return answer(phase, placedOn.name);
}

nlohmann::json CustomerDisplay::check(const std::optional<std::string>& remembered) {
  if (!ops_ || !ops_->customerExists()) return answer(kPhaseNone, "");
  int phase;
  std::string screen;
  bool fellBack, moved;
  {
    std::lock_guard g(state_.lock);
    phase = state_.phase;
    screen = state_.monitorName;
    fellBack = state_.fellBack;
    moved = state_.moved;
  }
  const std::vector<Monitor> monitors = ops_->monitors();
  const Point centre = mainCentre();
  const std::optional<Monitor> target = chooseCustomerMonitor(monitors, centre, remembered);
  const Point own = centreOf(ops_->outerRect("customer"));
  if (phase == kPhaseSecondary) {
    // The window stays put if its centre lies on a monitor that does not hold the main window's
    // centre. On the same monitor, or on none, it falls back to windowed.
    for (const Monitor& m : monitors) {
      if (!contains(m, own)) continue;
      if (!contains(m, centre)) return answer(kPhaseSecondary, screen);
      break;
    }
    std::optional<Monitor> under = monitorUnder(monitors, centre);
    if (!under) throw WindowError("no screen");
    placeWindowed(*under);
    remember(kPhaseWindowed, under->name, true);
    return answer(kPhaseWindowed, under->name, "fellBack");
  }
  if (phase == kPhaseWindowed) {
    // Returns to full screen only after a fallback the user has not touched. Losing the second
    // monitor sets fellBack, and its return gives "restored"; if the user dragged the window
    // meanwhile, or it was opened windowed, it stays.
    if (!moved && target && fellBack) {
      placeFullScreen(*target);
      remember(kPhaseSecondary, target->name, false);
      try {
        ops_->focusMain();
      } catch (const WindowError&) {
      }
      return answer(kPhaseSecondary, target->name, "restored");
    }
    return answer(kPhaseWindowed, screen);
  }
  return answer(kPhaseNone, screen);
}

void CustomerDisplay::close() {
  if (!ops_ || !ops_->customerExists()) return;
  {
    std::lock_guard g(state_.lock);
    // Set before destroy(), so that destroyed() can tell this close from the user's. The lock is
    // released first because destroyed() takes it.
    state_.closing = true;
  }
  try {
    ops_->destroy();
  } catch (const WindowError&) {
  }
}

void CustomerDisplay::moved() {
  std::lock_guard g(state_.lock);
  if ((!state_.settleAt || *state_.settleAt <= now_()) && state_.phase == kPhaseWindowed)
    state_.moved = true;
}

bool CustomerDisplay::destroyed() {
  std::lock_guard g(state_.lock);
  // Read before the reset below clears it, leaving the state ready for the next open().
  const bool closing = state_.closing;
  state_.monitorName.clear();
  state_.settleAt.reset();
  state_.fellBack = false;
  state_.moved = false;
  state_.closing = false;
  state_.phase = kPhaseNone;
  return !closing;
}

}  // namespace vorn::host::customer
