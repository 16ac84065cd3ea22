// Window rules of the host: which windows have their size and place remembered, and the
// command-line switch that starts the main window minimised. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorn::host {

// False for the customer display and the hidden print windows ("print-job-" + number).
bool windowStateFilter(std::string_view label);
// True when an argument after the program path is exactly "--minimized".
bool hasMinimizedFlag(const std::vector<std::string>& args);

}  // namespace vorn::host
