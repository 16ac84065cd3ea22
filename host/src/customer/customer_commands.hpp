// What the customer display's commands reach: the display (window placement, state) and the
// per-application folder holding the promo pictures. A managed state of the feature, made at
// install; the display is attached once the desktop exists (never without windows).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "customer/customer_display.hpp"

namespace vorn::host::customer {

struct CustomerFeature {
  std::optional<std::filesystem::path> appFolder;
  std::unique_ptr<WindowOps> ops;           // null: no windows
  std::unique_ptr<CustomerDisplay> display;  // always set once installed
};

}  // namespace vorn::host::customer
