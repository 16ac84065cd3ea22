/*
 * Wires the customer display and the promo pictures into the host at start. Commands and the promo
 * scheme are registered straight away, beside a display that has no window operations. When a
 * desktop is available, the callback puts a display with real window operations in its place and
 * routes window events to it; both displays work on the same CustomerState.
 */
#include "customer/install.hpp"

#include <chrono>
#include <optional>
#include <string>

#include "core/host_setup.hpp"
#include "core/server.hpp"
#include "customer/commands.generated.hpp"
#include "customer/customer_commands.hpp"
#include "customer/customer_state.hpp"
#include "customer/desktop_windows.hpp"
#include "customer/promo_scheme.hpp"
#include "platform/desktop.hpp"

namespace vorn::host::customer {
namespace {

// Steady clock, so a change of the wall clock cannot shorten or stretch an interval measured with
// it.
long long monotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void install(HostSetup& setup) {
  CustomerState& customer = setup.states().manage<CustomerState>();
  CustomerFeature& feature = setup.states().manage<CustomerFeature>();
  feature.appFolder = setup.appFolder();
  feature.display = std::make_unique<CustomerDisplay>(customer, nullptr, monotonicMs);
  setup.addCommands(commands());
  std::optional<std::filesystem::path> promoFolder = setup.appFolder() / "promo";
  setup.addScheme(
      {"promo", "/promo/", [promoFolder](const std::string& label, const std::string& path) {
         return servePromo(promoFolder, label, path);
       }});
  setup.onDesktop([&customer, &feature](const DesktopServices& services) {
    platform::Desktop* d = services.desktop;
    if (!d) return;  // without windows: open answers "no screen", check "none"
    feature.ops = desktopWindows(*d, {services.server->origin(), services.tokens, services.initScript});
    // The display is given a bare pointer while feature.ops keeps ownership, so the operations
    // have to be set first and must outlive the display.
    feature.display = std::make_unique<CustomerDisplay>(customer, feature.ops.get(), monotonicMs);
    CustomerDisplay* display = feature.display.get();
    LoopbackServer* server = services.server;
    // The handler holds the display and server as bare pointers; replacing feature.display after
    // this point would leave it calling a destroyed object.
    d->onWindowEvent([display, server](const std::string& label, platform::WindowEvent event) {
      if (label == "main" && event == platform::WindowEvent::Destroyed) display->close();
      if (label != "customer") return;
      if (event == platform::WindowEvent::Moved) display->moved();
      if (event == platform::WindowEvent::Destroyed && display->destroyed())
        server->emit("customer-display:closed", nullptr, std::string("main"));
    });
  });
}

}  // namespace vorn::host::customer
