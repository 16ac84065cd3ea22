// Start at login: an XDG autostart entry that launches this program with "--minimized" when
// the user logs in to the desktop, so the day's backup is made even when nobody opens the app.
// The entry is $XDG_CONFIG_HOME/autostart/com.vorntarvik.pos.desktop ($HOME/.config when
// XDG_CONFIG_HOME is unset or not absolute). Any thread; no state.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vorn::host::backup {

// The entry's path; none when neither XDG_CONFIG_HOME nor HOME gives a folder.
std::optional<std::filesystem::path> autostartEntryPath();
// The entry's text for the program at `exe`.
std::string autostartEntryText(const std::string& exe);
// Writes or removes the entry; throws CommandFailure "backup.autostart_unavailable" without
// a folder for it, "backup.autostart_failed" when the file cannot be written or removed.
void setAutostart(bool on, const std::string& exe);
// Whether an entry of this program is in place (false without a folder for it).
bool autostartEnabled();

}  // namespace vorn::host::backup
