// plugin:autostart|enable, disable and is_enabled: the start-at-login entry (autostart.hpp).
#include "backup/autostart.hpp"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <system_error>

#include "backup/commands.generated.hpp"
#include "core/atomic_file.hpp"
#include "core/blocking_pool.hpp"

namespace vorn::host::backup {

namespace fs = std::filesystem;

namespace {

// The file name is shared by writing, removing and checking the entry; changing it would leave
// entries already on disk unnoticed.
constexpr const char* kEntryName = "com.vorntarvik.pos.desktop";

// The program's own path, as the kernel knows it.
std::string ownProgram() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) throw CommandFailure("backup.autostart_unavailable");
  return exe.string();
}

// One argument of an Exec line: quoted when it holds anything but plain characters; inside
// the quotes ", `, $ and \ take a backslash, and every backslash of the line is doubled again
// as the entry's string escaping asks.
std::string execArgument(const std::string& arg) {
  // An empty argument is not plain, so it comes out as a pair of quotes instead of vanishing from
  // the line.
  bool plain = !arg.empty();
  for (char c : arg)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '-' ||
          c == '_' || c == '+'))
      plain = false;
  if (plain) return arg;
  std::string quoted = "\"";
  for (char c : arg) {
    // Two backslashes go before the character: $ is written as \\$, which string unescaping turns
    // into \$ and Exec unquoting into $. A backslash gets three more, so one becomes four.
    if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
    if (c == '\\') quoted += "\\\\\\";
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

std::optional<fs::path> autostartEntryPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is skipped like an unset one, and HOME is tried next.
  if (config && *config == '/') return fs::path(config) / "autostart" / kEntryName;
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return fs::path(home) / ".config" / "autostart" / kEntryName;
  return std::nullopt;
}

std::string autostartEntryText(const std::string& exe) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=VORN POS\n"
         "Comment=Starts VORN POS minimised when you log in, so the day's backup is made.\n"
         "Exec=" + execArgument(exe) + " --minimized\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

void setAutostart(bool on, const std::string& exe) {
  const std::optional<fs::path> entry = autostartEntryPath();
  if (!entry) throw CommandFailure("backup.autostart_unavailable");
  std::error_code ec;
  if (!on) {
    // Removing an entry that does not exist sets no error, so switching off twice succeeds; `exe`
    // is not used on this path.
    fs::remove(*entry, ec);
    if (ec) throw CommandFailure("backup.autostart_failed");
    return;
  }
  // Folders that already exist are no error here; a fresh account may lack the autostart folder.
  fs::create_directories(entry->parent_path(), ec);
  if (ec || writeFileAtomic(*entry, autostartEntryText(exe)))
    throw CommandFailure("backup.autostart_failed");
}

bool autostartEnabled() {
  const std::optional<fs::path> entry = autostartEntryPath();
  if (!entry) return false;
  std::string text;
  // An absent or unreadable entry counts as off rather than as a failure.
  if (readWholeFile(*entry, text)) return false;
  // Both fragments must match what autostartEntryText writes, including the line break right after
  // the switch; change the two together.
  return text.find("\nExec=") != std::string::npos && text.find(" --minimized\n") != std::string::npos;
}

void pluginAutostartEnableCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  onBlockingPool(host, r, [](Responder& out) {
    // The answer is sent only once the entry is written, since a failure throws past it.
    setAutostart(true, ownProgram());
    out.json(nullptr);
  });
}

void pluginAutostartDisableCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  onBlockingPool(host, r, [](Responder& out) {
    setAutostart(false, "");
    out.json(nullptr);
  });
}

void pluginAutostartIsEnabledCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  onBlockingPool(host, r, [](Responder& out) { out.json(autostartEnabled()); });
}

}  // namespace vorn::host::backup
