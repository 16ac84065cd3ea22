// HostSetup: what each feature of the host installs itself into, through its one
// `void install(HostSetup&)`, and what start-up assembles the running host from:
//   - commands: the rows of the feature's generated table (host/src/<feature>/commands.json):
//     the bridge's dispatch and the windows' grants, from one declaration;
//   - managed states, made once here and looked up by type afterwards (the setup itself
//     manages the core's one state, ChosenPaths);
//   - routes of the loopback server and URI schemes (served to the windows and, under the
//     same path, by the server);
//   - host paths: the data worker's in-process host calls the feature serves;
//   - the data worker's app-lock gate;
//   - hooks that run once the desktop exists (or is known not to: headless), and when a page
//     starts loading in the main window.
// Installing a command whose name is already granted (twice installed, or still listed among
// the configuration's commands not built yet) is a fault; start-up refuses to run with one.
//
// Owned by start-up for the life of the process. Filled on the main thread before the server
// starts, read-only afterwards; hooks run on the main thread. Core names the platform's
// Desktop, FileDialogs and PageOutput only to hand them on: it includes nothing of the platform.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/command.hpp"
#include "core/config.hpp"
#include "core/page_route.hpp"
#include "core/states.hpp"
#include "data/app_lock_gate.hpp"
#include "data/host_calls.hpp"

namespace vorn::platform {
class Desktop;
class FileDialogs;
class PageOutput;
}  // namespace vorn::platform

namespace vorn::host {

class LoopbackServer;
class Tokens;

// What a window hook is handed.
struct DesktopServices {
  platform::Desktop* desktop = nullptr;  // null: running without windows
  // The native dialogs; without windows they answer as cancelled (test builds can answer them
  // from a file). Never null.
  std::shared_ptr<platform::FileDialogs> dialogs;
  LoopbackServer* server = nullptr;  // started; never null
  // What the print views do with their pages; null without windows.
  std::shared_ptr<platform::PageOutput> pageOutput;
  // Opens an address in the system's default program; never empty.
  std::function<void(const std::string& url)> openLink;
  // The windows' keys: a window a feature opens gets one of its own (Tokens::issue(label));
  // start-up revokes it when the window is destroyed. Never null.
  Tokens* tokens = nullptr;
  // The document-start script that hands a window its key and label, as the main window's.
  std::function<std::string(const std::string& key, const std::string& label)> initScript;
};

class HostSetup {
 public:
  // Serves a feature's host paths on the worker's router; the tokens keep them served while
  // start-up holds them.
  using HostPaths = std::function<std::vector<data::HostCalls::Serving>(data::HostCalls& calls,
                                                                        HostContext& host)>;
  // Runs on the main thread once the desktop was made (or not), before the main window opens.
  using DesktopHook = std::function<void(const DesktopServices& services)>;

  // config: the generated configuration, which receives the grants of every installed command.
  HostSetup(AppConfig& config, std::filesystem::path appFolder);

  const std::filesystem::path& appFolder() const { return appFolder_; }
  ManagedStates& states() { return states_; }
  const AppConfig& config() const { return config_; }

  // --- installing (each feature's install())
  void addCommands(std::span<const CommandRow> rows);
  void addRoute(PageRoute route);
  void addScheme(UriScheme scheme);
  void serveHostPaths(HostPaths paths);
  void gateWorker(std::shared_ptr<const data::AppLockGate> gate);
  void onDesktop(DesktopHook hook);
  void onMainPageStarted(std::function<void()> listener);
  // Runs on the main thread when the host begins to close, before the server stops and its
  // blocking pool is waited for: work a feature keeps waiting there (a sign-in waiting for the
  // browser) is told to end.
  void onStopping(std::function<void()> listener);

  // --- assembling (start-up, once every feature is installed)
  // What is wrong with the installed features, one sentence each; empty when nothing is.
  const std::vector<std::string>& faults() const { return faults_; }
  // The bridge's rows of every installed command, in install order.
  std::vector<CommandEntry> commands() const;
  // The routes, each scheme's route after the plain routes.
  std::vector<PageRoute> routes() const;
  const std::vector<UriScheme>& schemes() const { return schemes_; }
  std::shared_ptr<const data::AppLockGate> workerGate() const { return workerGate_; }
  std::vector<data::HostCalls::Serving> serveWorker(data::HostCalls& calls,
                                                    HostContext& host) const;
  void desktopReady(const DesktopServices& services) const;
  void mainPageStarted() const;
  void stopping() const;

 private:
  AppConfig& config_;
  std::filesystem::path appFolder_;
  ManagedStates states_;
  std::vector<CommandEntry> commands_;
  std::vector<PageRoute> routes_;
  std::vector<UriScheme> schemes_;
  std::vector<HostPaths> hostPaths_;
  std::shared_ptr<const data::AppLockGate> workerGate_;
  std::vector<DesktopHook> desktopHooks_;
  std::vector<std::function<void()>> mainPageListeners_;
  std::vector<std::function<void()>> stoppingListeners_;
  std::vector<std::string> faults_;
};

}  // namespace vorn::host
