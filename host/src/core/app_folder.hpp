// The per-application folder: $VORN_POS_HOME when set, otherwise
// $XDG_DATA_HOME/com.vorntarvik.pos.desktop (default ~/.local/share/...). Every file the
// host keeps lives below it. Pure lookups, any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace vorn::host {

// None when neither VORN_POS_HOME, XDG_DATA_HOME nor HOME gives a folder.
std::optional<std::filesystem::path> appLocalDataDir();
// The same, created (mode 0700) when missing; none when it cannot be created.
std::optional<std::filesystem::path> ensureAppLocalDataDir();

// Makes the app folder fit to hold the shop at start: it must be a real folder of the user
// who runs the host (not a link, not another user's); it and every folder in it become
// 0700 and every file 0600. A symbolic link anywhere in it is refused, never followed.
// Answers the start-up error's text, or none when the folder is fit.
std::optional<std::string> secureAppFolder(const std::filesystem::path& dir);

// One folder of the app (its parents made as needed), created 0700. An existing one must be
// a real folder: a link there fails with ELOOP.
std::error_code makePrivateFolder(const std::filesystem::path& path);

}  // namespace vorn::host
