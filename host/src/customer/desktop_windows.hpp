// The customer display's window operations on the desktop: the window "customer" (its page,
// its own key) and the main window's frame and focus.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "customer/customer_display.hpp"

namespace vorn::platform {
class Desktop;
}

namespace vorn::host {
class Tokens;
}

namespace vorn::host::customer {

struct CustomerWindowPage {
  std::string origin;  // the server's, "http://127.0.0.1:<port>"
  Tokens* tokens = nullptr;
  std::function<std::string(const std::string& key, const std::string& label)> initScript;
};

std::unique_ptr<WindowOps> desktopWindows(platform::Desktop& desktop, CustomerWindowPage page);

}  // namespace vorn::host::customer
