/*
 * Carries out the customer window's operations by forwarding them to the desktop layer under one
 * fixed label. A desktop call that answers false becomes a WindowError, so a caller learns of a
 * window that vanished between two steps by exception; focusing the main window and destroying the
 * customer window report nothing. The window is created hidden, and placing, sizing and showing it
 * are separate calls whose order the caller decides.
 */
#include "customer/desktop_windows.hpp"

#include "core/tokens.hpp"
#include "platform/desktop.hpp"

#ifdef VORN_TEST_SEAMS
#include <cstdlib>
#include <fstream>
#include <iterator>
#endif

namespace vorn::host::customer {
namespace {

constexpr const char* kLabel = "customer";
constexpr const char* kGone = "the customer window is gone";

#ifdef VORN_TEST_SEAMS
// Test builds run a script of the test's own in the customer window, after the window's own
// start script (so with its key): a windowed test reads there what the page shows and acts
// as the page would.
std::string testScript() {
  const char* file = std::getenv("VORN_TEST_CUSTOMER_SCRIPT");
  // An unset or empty variable adds nothing to the start script.
  if (!file || !*file) return {};
  std::ifstream in(file, std::ios::binary);
  // The leading newline keeps the test script from joining the last line of the script it is
  // appended to.
  return "\n" + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
#endif

void done(bool ok, const char* failure = kGone) {
  if (!ok) throw WindowError(failure);
}

class DesktopWindows final : public WindowOps {
 public:
  DesktopWindows(platform::Desktop& desktop, CustomerWindowPage page)
      : desktop_(desktop), page_(std::move(page)) {}

  bool customerExists() override { return desktop_.exists(kLabel); }

  std::vector<Monitor> monitors() override {
    std::vector<Monitor> out;
    for (const platform::MonitorGeometry& g : desktop_.monitors()) {
      Monitor m;
      // Names go through the placement rule, so a nameless monitor at 1920, 0 is "screen-1920-0"
      // here and is found again under that name in setFullscreen().
      m.name = monitorName(g.name, g.x, g.y);
      m.x = g.x;
      m.y = g.y;
      // A negative extent must become 0 before the cast: -1 would wrap to 4294967295 and the
      // monitor would seem to stretch over its neighbours.
      m.width = static_cast<unsigned>(std::max(g.width, 0));
      m.height = static_cast<unsigned>(std::max(g.height, 0));
      m.scale = g.scale;
      m.primary = g.primary;
      out.push_back(std::move(m));
    }
    return out;
  }

  Rect outerRect(const std::string& label) override {
    auto frame = desktop_.outerFrame(label);
    if (!frame) throw WindowError("the " + label + " window is gone");
    return {frame->x, frame->y, frame->width, frame->height};
  }

  void create() override {
    platform::WindowOptions o;
    o.label = kLabel;
    o.url = page_.origin + "/customer.html";
    o.title = "VORN POS Customer display";
    o.width = 960;
    o.height = 540;
    o.minWidth = 480;
    o.minHeight = 270;
    o.visible = false;  // shown once placed
    // A key is issued on each create() and goes to the page through the start script, not through
    // the URL.
    o.initScript = page_.initScript(page_.tokens->issue(kLabel), kLabel);
#ifdef VORN_TEST_SEAMS
    o.initScript += testScript();
#endif
    o.allowedOrigin = page_.origin;
    desktop_.open(std::move(o));
    // Nothing is taken back from open(), so whether the label exists afterwards decides success.
    done(desktop_.exists(kLabel), "the customer window could not be made");
  }

  void setDecorated(bool on) override { done(desktop_.setDecorated(kLabel, on)); }
  void setSkipTaskbar(bool on) override { done(desktop_.setSkipTaskbar(kLabel, on)); }

  void setFullscreen(const std::optional<Monitor>& on) override {
    if (!on) return done(desktop_.setFullscreen(kLabel, std::nullopt));
    // The desktop wants an index, so the name is looked up in a fresh list; monitors() keeps the
    // desktop's order and drops no entry, which makes i the position in the desktop's own list.
    const auto all = monitors();
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].name == on->name) return done(desktop_.setFullscreen(kLabel, static_cast<int>(i)));
    }
    throw WindowError("the monitor " + on->name + " is gone");
  }

  void setSize(int w, int h) override { done(desktop_.setSize(kLabel, w, h)); }
  void setPosition(Point p) override { done(desktop_.setPosition(kLabel, p.x, p.y)); }
  void show() override { done(desktop_.show(kLabel)); }
  void focusMain() override { desktop_.focus("main"); }
  void destroy() override { desktop_.destroy(kLabel); }

 private:
  platform::Desktop& desktop_;
  CustomerWindowPage page_;
};

}  // namespace

std::unique_ptr<WindowOps> desktopWindows(platform::Desktop& desktop, CustomerWindowPage page) {
  return std::make_unique<DesktopWindows>(desktop, std::move(page));
}

}  // namespace vorn::host::customer
