#include "core/app_folder.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>

namespace vorn::host {

std::optional<std::filesystem::path> appLocalDataDir() {
  if (const char* home = std::getenv("VORN_POS_HOME"); home && *home) return std::filesystem::path(home);
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/') {
    base = xdg;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    base = std::filesystem::path(h) / ".local" / "share";
  } else {
    return std::nullopt;
  }
  return base / "com.vorntarvik.pos.desktop";
}

std::optional<std::filesystem::path> ensureAppLocalDataDir() {
  auto dir = appLocalDataDir();
  if (!dir) return std::nullopt;
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  if (!std::filesystem::is_directory(*dir, ec)) return std::nullopt;
  ::chmod(dir->c_str(), 0700);
  return dir;
}

}  // namespace vorn::host
