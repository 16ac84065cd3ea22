// Which addresses the pages may open outside the application: https addresses under one of
// the opener's allow-list patterns ("https://wa.me/*": the address begins with the pattern
// up to its "*"). Pure functions, safe on any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorn::host::opener {

// The allow-list number of open_url among the configuration's address scopes.
inline constexpr int kOpenUrlScope = 6;

bool openableUrl(std::string_view url, const std::vector<std::string>& patterns);

}  // namespace vorn::host::opener
