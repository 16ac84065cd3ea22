// The per-application folder: $VORN_POS_HOME when set, otherwise
// $XDG_DATA_HOME/com.vorntarvik.pos.desktop (default ~/.local/share/...). Every file the
// host keeps lives below it. Pure lookups, any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vorn::host {

// None when neither VORN_POS_HOME, XDG_DATA_HOME nor HOME gives a folder.
std::optional<std::filesystem::path> appLocalDataDir();
// The same, created (mode 0700) when missing; none when it cannot be created.
std::optional<std::filesystem::path> ensureAppLocalDataDir();

}  // namespace vorn::host
