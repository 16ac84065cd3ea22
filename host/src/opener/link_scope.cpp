#include "opener/link_scope.hpp"

namespace vorn::host::opener {

bool openableUrl(std::string_view url, const std::vector<std::string>& patterns) {
  if (!url.starts_with("https:")) return false;
  // A blank, control or non-ASCII byte is no part of an address as the pages encode it.
  for (unsigned char c : url) {
    if (c <= 0x20 || c >= 0x7f) return false;
  }
  for (const std::string& pattern : patterns) {
    if (!pattern.ends_with("/*")) continue;
    if (url.starts_with(std::string_view(pattern).substr(0, pattern.size() - 1))) return true;
  }
  return false;
}

}  // namespace vorn::host::opener
