// WindowStateFile: the window-state memory, one JSON file (".window-state.json" in the
// per-application folder) mapping a window label to its last normal size and position and
// whether it was maximised. Used by the desktop layer on the GTK main thread only; not
// thread-safe. Every save rewrites the whole file atomically, so a crash leaves either the
// old or the new file, never a torn one.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vorn::platform {

struct WindowState {
  int x = 0;  // position of the window's outer top-left corner on the screen
  int y = 0;
  int width = 0;  // inner size in logical pixels
  int height = 0;
  bool maximized = false;

  bool operator==(const WindowState&) const = default;
};

class WindowStateFile {
 public:
  // Reads the file once; a missing, unreadable or malformed file counts as empty, and entries
  // with impossible values are dropped.
  explicit WindowStateFile(std::filesystem::path file);

  std::optional<WindowState> get(const std::string& label) const;
  // Records the state and rewrites the file; false when the file could not be written (the
  // state is kept in memory and written with the next save).
  bool put(const std::string& label, const WindowState& state);

 private:
  bool write() const;

  std::filesystem::path file_;
  std::map<std::string, WindowState> states_;
};

}  // namespace vorn::platform
