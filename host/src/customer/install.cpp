#include "customer/install.hpp"

#include <optional>
#include <string>

#include "core/host_setup.hpp"
#include "customer/customer_state.hpp"
#include "customer/promo_scheme.hpp"
#include "platform/desktop.hpp"

namespace vorn::host::customer {
namespace {

void closeCustomerWindow(CustomerState& customer, platform::Desktop& desktop) {
  if (!desktop.exists("customer")) return;
  {
    std::lock_guard g(customer.lock);
    customer.closing = true;
  }
  desktop.destroy("customer");
}

}  // namespace

void install(HostSetup& setup) {
  CustomerState& customer = setup.states().manage<CustomerState>();
  std::optional<std::filesystem::path> promoFolder = setup.appFolder() / "promo";
  setup.addScheme(
      {"promo", "/promo/", [promoFolder](const std::string& label, const std::string& path) {
         return servePromo(promoFolder, label, path);
       }});
  setup.onDesktop([&customer](const DesktopServices& services) {
    platform::Desktop* d = services.desktop;
    if (!d) return;
    d->onWindowEvent([&customer, d](const std::string& label, platform::WindowEvent event) {
      if (event == platform::WindowEvent::Destroyed && label == "main")
        closeCustomerWindow(customer, *d);
    });
  });
}

}  // namespace vorn::host::customer
