// The window-state file: {"<label>": {"x", "y", "width", "height", "maximized"}, ...}.

#include "window_state.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace vorn::platform {
namespace {

// X11 coordinates and sizes are 16-bit; anything outside is not a real window.
constexpr int kMaxCoordinate = 32767;

// One bad field rejects the whole entry, so a label never gets half of its values: a width of 0, a
// missing y or a maximized of 1 each give nullopt, and the constructor then skips that label.
std::optional<WindowState> parseEntry(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  auto integer = [&](const char* key) -> std::optional<int> {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return std::nullopt;
    // Read as long long and compared before the cast, so 40000 or 3000000000 is refused instead of
    // being narrowed into an int.
    auto v = it->get<long long>();
    if (v < -kMaxCoordinate || v > kMaxCoordinate) return std::nullopt;
    return static_cast<int>(v);
  };
  auto x = integer("x"), y = integer("y"), w = integer("width"), h = integer("height");
  auto m = j.find("maximized");
  if (!x || !y || !w || !h || *w <= 0 || *h <= 0 || m == j.end() || !m->is_boolean()) {
    return std::nullopt;
  }
  return WindowState{*x, *y, *w, *h, m->get<bool>()};
}

// write() may take only part of the buffer, so the loop advances by what was accepted and retries
// after a signal; a result of 0 counts as failure, which keeps the loop from spinning.
bool writeAll(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

WindowStateFile::WindowStateFile(std::filesystem::path file) : file_(std::move(file)) {
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, malformed text gives a discarded value, which is not an object, so the
  // next check covers syntax errors and a top-level array alike.
  auto json = nlohmann::json::parse(text.str(), nullptr, false);
  if (!json.is_object()) return;
  for (const auto& [label, entry] : json.items()) {
    if (auto state = parseEntry(entry)) states_[label] = *state;
  }
}

std::optional<WindowState> WindowStateFile::get(const std::string& label) const {
  auto it = states_.find(label);
  if (it == states_.end()) return std::nullopt;
  return it->second;
}

bool WindowStateFile::put(const std::string& label, const WindowState& state) {
  states_[label] = state;
  return write();
}

bool WindowStateFile::write() const {
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [label, s] : states_) {
    json[label] = {{"x", s.x},
                   {"y", s.y},
                   {"width", s.width},
                   {"height", s.height},
                   {"maximized", s.maximized}};
  }
  const std::string text = json.dump(2) + "\n";

  std::error_code ec;
  auto folder = file_.parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  // The temporary file sits in the same folder so the rename cannot cross file systems.
  std::string temp = file_.string() + ".XXXXXX";
  // mkostemp overwrites the six X's inside temp, so from here on temp holds the name that rename
  // or unlink needs.
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
  // close() stands first in the expression so that the descriptor is released even when an earlier
  // step failed.
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(temp.c_str(), file_.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable.
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place, so failing to open or sync the folder does not turn the save
  // into a failure.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace vorn::platform
