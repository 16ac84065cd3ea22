/*
 * Builds the configuration the host starts from and answers what may be called from which window.
 * The table of platform services is flattened into one grant per command, named
 * "plugin:<service>|<command>", with address scopes listed apart and joined to the grants by
 * number. Features later append their own grants to the same list, which the two lookups scan from
 * the front, so a command name has to stay unique in it. The page policy is put together on
 * request, because it depends on the port.
 */
#include "core/config.hpp"

#include <algorithm>

#ifndef VORN_API_ORIGIN
#define VORN_API_ORIGIN "https://api.vorntarvik.invalid"
#endif
#ifndef VORN_SITE_ORIGIN
#define VORN_SITE_ORIGIN "https://vorntarvik.invalid"
#endif
#ifndef VORN_UPDATE_ORIGIN
#define VORN_UPDATE_ORIGIN "https://updates.vorntarvik.invalid"
#endif
#ifndef VORN_UPDATE_PUBKEY
#define VORN_UPDATE_PUBKEY ""
#endif

namespace vorn::host {
namespace {

// One service's commands, in an order that matters when firstScope is not 0: scope numbers are
// handed out by position.
struct ServiceCommands {
  const char* service;
  std::vector<const char*> commands;
  int firstScope;  // scope of the first scoped command, 0 when none
};

}  // namespace

// The static list lives until the process ends, so the returned reference stays valid;
// buildConfig() copies it into the configuration.
const std::vector<std::string>& commandsNotBuiltYet() {
  static const std::vector<std::string> names = {};
  return names;
}

std::string AppConfig::contentSecurityPolicy(std::uint16_t port) const {
  const std::string self = "http://127.0.0.1:" + std::to_string(port);
  return "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; "
         "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: promo:; "
         "font-src 'self' data:; connect-src 'self' ws://127.0.0.1:" +
         std::to_string(port) + " " + self;
}

// The first grant of the command decides, so a second grant of the same name would have no effect.
// A command without a grant is refused for every label.
bool AppConfig::allows(std::string_view label, std::string_view command) const {
  for (const Grant& g : grants)
    if (g.command == command) return g.windows.count(std::string(label)) > 0;
  return false;
}

// True even when the grant lists no window; such a command is known, yet allows() refuses it
// everywhere.
bool AppConfig::known(std::string_view command) const {
  return std::any_of(grants.begin(), grants.end(), [&](const Grant& g) { return g.command == command; });
}

AppConfig buildConfig() {
  AppConfig c;
  c.updater.endpoints = {std::string(VORN_UPDATE_ORIGIN) + "/desktop/latest.json"};
  c.updater.pubkey = VORN_UPDATE_PUBKEY;

  c.notBuiltYet = commandsNotBuiltYet();
  // Granting these names makes known() true for them before a feature installs them, which is why
  // HostSetup::addCommands() checks this list before it asks known().
  for (const std::string& name : c.notBuiltYet) c.grants.push_back({name, {"main"}, 0});

  // Platform services granted to the main window (those this host builds are granted from
  // the features' commands.json: plugin:window|destroy, minimize, toggle_maximize,
  // is_maximized and start_dragging and plugin:app|version from host/src/main_window/,
  // plugin:autostart|enable, disable and is_enabled from host/src/backup/, and
  // plugin:opener|open_url from host/src/opener/, which checks its addresses against scope 6,
  // and plugin:updater|check, download and install, plugin:process|restart and
  // plugin:updater|download_and_install, plugin:resources|close from host/src/updater/).
  // The http commands carry scopes 1 to 5.
  const std::vector<ServiceCommands> services = {
      {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
               "supports_multiple_windows", "framework_version"}, 0},
      {"event", {"emit", "emit_to", "listen", "unlisten"}, 0},
      {"http", {"fetch", "fetch_cancel", "fetch_send", "fetch_read_body", "fetch_cancel_body"}, 1},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}, 0},
      {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items",
                "new", "popup", "prepend", "remove", "remove_at", "set_accelerator",
                "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
                "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                "set_text", "text"}, 0},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                "resolve_directory"}, 0},
      {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}, 0},
      {"websocket", {"connect", "send"}, 0},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position",
                   "webview_size"}, 0},
      {"window-state", {"filename", "restore_state", "save_window_state"}, 0},
      {"window", {"activity_name", "available_monitors", "close", "current_monitor",
                  "cursor_position", "get_all_windows", "inner_position", "inner_size",
                  "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
                  "is_enabled", "is_focused", "is_fullscreen", "is_maximizable",
                  "is_minimizable", "is_minimized", "is_resizable", "is_visible",
                  "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
                  "scale_factor", "scene_identifier", "set_fullscreen", "theme",
                  "title"}, 0},
  };
  for (const ServiceCommands& s : services) {
    // Counts upward through the service's commands when it starts above 0. For http, fetch gets 1
    // and fetch_cancel_body, the fifth, gets 5; a sixth command would get 6, the number of a
    // different address list below. Services starting at 0 stay unscoped.
    int scope = s.firstScope;
    for (const char* cmd : s.commands) {
      std::string full = std::string("plugin:") + s.service + "|" + cmd;
#ifndef VORN_DEBUG_TOOLS
      // The developer tools reach every command of the page: only debug builds grant them.
      if (full == "plugin:webview|internal_toggle_devtools") continue;
#endif
      Grant g{full, {"main"}, scope};
      if (scope) ++scope;
      // The customer window joins the main one for these three event commands; plain emit stays
      // with the main window.
      if (full == "plugin:event|emit_to" || full == "plugin:event|listen" ||
          full == "plugin:event|unlisten")
        g.windows.insert("customer");
      c.grants.push_back(std::move(g));
    }
  }
  // The http scopes 1..5 follow the order fetch, fetch_cancel, fetch_send, fetch_read_body,
  // fetch_cancel_body; all five hold the same four patterns.
  const std::vector<std::string> httpPatterns = {
      std::string(VORN_API_ORIGIN) + "/*", std::string(VORN_SITE_ORIGIN) + "/*",
      "https://api.cloudinary.com/*", "https://res.cloudinary.com/*"};
  for (int n = 1; n <= 5; ++n) c.scopes.push_back({n, httpPatterns});
  // No grant built here carries number 6, so changing these patterns leaves the http commands as
  // they are.
  c.scopes.push_back({6,
                      {"https://accounts.google.com/*", std::string(VORN_SITE_ORIGIN) + "/*",
                       "https://wa.me/*", "https://drive.google.com/*"}});
  return c;
}

}  // namespace vorn::host
