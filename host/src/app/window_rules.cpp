/*
 * Decides window-state and start-minimised questions purely from the strings passed in.
 */
#include "app/window_rules.hpp"

namespace vorn::host {

bool windowStateFilter(std::string_view label) {
  constexpr std::string_view kPrint = "print-job-";
  if (label.size() > 9 && label.substr(0, kPrint.size()) == kPrint) return false;
  return label != "customer";
}

bool hasMinimizedFlag(const std::vector<std::string>& args) {
  // Index 0 is the program path, so the search starts at 1.
  for (std::size_t i = 1; i < args.size(); ++i)
    if (args[i] == "--minimized") return true;
  return false;
}

}  // namespace vorn::host
