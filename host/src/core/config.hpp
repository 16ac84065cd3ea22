// The generated configuration: the application's identity, the window the host opens by
// itself, the content-security policy of its pages, the updater settings and the grant
// table of every window. buildConfig() grants the platform services' commands and the own
// commands not built yet; every built command is granted by the feature that installs it,
// from its row in host/src/<feature>/commands.json (see HostSetup).
// Built once at start (on a thread of its own), completed by the features' installs on the
// main thread, read-only afterwards; shared by every thread.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::host {

struct Identity {
  std::string productName = "VORN POS";
  std::string version = "0.1.12";
  std::string identifier = "com.vorntarvik.pos.desktop";
  std::string publisher = "Vorn Tarvik";
  std::string description = "VORN POS desktop app";
  std::string packageName = "vorn-pos-desktop";
};

struct MainWindowConfig {
  std::string label = "main";
  std::string page = "index.html";
  std::string title = "VORN POS";
  int width = 1280;
  int height = 800;
  int minWidth = 1024;
  int minHeight = 640;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // one HTTPS address ending "/desktop/latest.json"
  std::string pubkey;                  // Base64 of a minisign public-key file
  bool requireSignedVersion = true;
  std::string installMode = "passive";
};

// One scoped allow-list of addresses (patterns with a trailing "/*").
struct AddressScope {
  int number;
  std::vector<std::string> patterns;
};

struct Grant {
  std::string command;              // own command name, or "plugin:<service>|<command>"
  std::set<std::string> windows;    // labels it is granted to
  int scope = 0;                    // 0: not scoped
};

struct AppConfig {
  Identity identity;
  MainWindowConfig mainWindow;
  UpdaterConfig updater;
  std::vector<Grant> grants;
  std::vector<AddressScope> scopes;
  // The own commands granted before any feature builds them (commandsNotBuiltYet()): a
  // feature that installs one of them is a fault found at start.
  std::vector<std::string> notBuiltYet;
  // The cloud drive as a backup target: built and proven, but off in every build we ship (no
  // drive timer, no drive call, no drive entry). Start-up hands it to the backup scheduler;
  // tests construct the scheduler with it on.
  bool driveBackups = false;

  // The page policy for pages served from the loopback origin on this port.
  std::string contentSecurityPolicy(std::uint16_t port) const;
  // Whether the window with this label may call the command.
  bool allows(std::string_view label, std::string_view command) const;
  // Whether any window may call the command (the own commands and the platform ones).
  bool known(std::string_view command) const;
};

// Builds the configuration (pure; the start-up runs it on its own thread).
AppConfig buildConfig();

// The own commands the configuration grants (to the main window) that no feature builds yet:
// the bridge answers them 404 "command <name> not found". A feature that lands takes its
// names from this list into its commands.json; a name in both is a fault found at start.
const std::vector<std::string>& commandsNotBuiltYet();

}  // namespace vorn::host
