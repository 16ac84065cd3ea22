/*
 * Collects what the features install and hands it to start-up in the forms it runs from.
 * Installing a command has two results, a dispatch row kept here and a window grant written into
 * the shared configuration, and both must come from the same accepted row. Problems are gathered
 * as faults instead of thrown, so one start can report several. Hooks and listeners are stored in
 * install order and run in that order when start-up calls them.
 */
#include "core/host_setup.hpp"

#include <algorithm>

#include "core/bridge.hpp"
#include "core/chosen_paths.hpp"
#include "core/process_restart.hpp"
#include "core/staff_rules.hpp"
#include "core/worker_operations.hpp"

namespace vorn::host {

// Holds a reference to the configuration, not a copy, so it must outlive this object. The states
// are made here so that they exist before any feature installs itself.
HostSetup::HostSetup(AppConfig& config, std::filesystem::path appFolder)
    : config_(config), appFolder_(std::move(appFolder)) {
  // The core's own state: the paths the user chose, which every file command passes.
  states_.manage<ChosenPaths>();
  // And the way to the data worker's operations, connected once the worker runs.
  states_.manage<WorkerOperations>();
  // And the staff rules the bridge asks before a command kept from some staff.
  states_.manage<StaffRules>();
  // And the restart a feature may ask for, with the installed program resolved now, at start.
  states_.manage<ProcessRestart>();
}

// A row with a fault is skipped whole, leaving neither dispatch row nor grant, and the loop goes
// on to the next.
void HostSetup::addCommands(std::span<const CommandRow> rows) {
  const auto& notBuilt = config_.notBuiltYet;
  for (const CommandRow& row : rows) {
    const std::string name(row.entry.name);
    if (name.size() < Bridge::kMinName || name.size() > Bridge::kMaxName) {
      faults_.push_back("command " + name + " cannot be dispatched: a name is " +
                        std::to_string(Bridge::kMinName) + " to " +
                        std::to_string(Bridge::kMaxName) + " bytes long");
      continue;
    }
    // Must come before the known() check: buildConfig() has already granted these names, so they
    // would otherwise be reported as already granted.
    if (std::find(notBuilt.begin(), notBuilt.end(), name) != notBuilt.end()) {
      faults_.push_back(
          "command " + name +
          " is built and still listed among the configuration's commands not built yet");
      continue;
    }
    // Grants are added row by row, so this also catches a name repeated within the same table.
    if (config_.known(name)) {
      faults_.push_back("command " + name + " is already granted");
      continue;
    }
    commands_.push_back(row.entry);
    Grant grant{name, {}, 0};
    for (std::string_view window : row.windows) grant.windows.emplace(window);
    config_.grants.push_back(std::move(grant));
  }
}

void HostSetup::addRoute(PageRoute route) { routes_.push_back(std::move(route)); }

void HostSetup::addScheme(UriScheme scheme) { schemes_.push_back(std::move(scheme)); }

void HostSetup::serveHostPaths(HostPaths paths) { hostPaths_.push_back(std::move(paths)); }

// A second gate replaces the first and leaves a fault behind.
void HostSetup::gateWorker(std::shared_ptr<const data::AppLockGate> gate) {
  if (workerGate_) faults_.push_back("two features gate the data worker");
  workerGate_ = std::move(gate);
}

void HostSetup::onDesktop(DesktopHook hook) { desktopHooks_.push_back(std::move(hook)); }

void HostSetup::onMainPageStarted(std::function<void()> listener) {
  mainPageListeners_.push_back(std::move(listener));
}

void HostSetup::onStopping(std::function<void()> listener) {
  stoppingListeners_.push_back(std::move(listener));
}

std::vector<CommandEntry> HostSetup::commands() const { return commands_; }

std::vector<PageRoute> HostSetup::routes() const {
  std::vector<PageRoute> all = routes_;
  for (const UriScheme& scheme : schemes_) {
    PageRoute route;
    route.method = PageMethod::kGet;
    route.path = scheme.routePrefix;
    route.prefix = true;
    // For a scheme named "promo" skip is 6, and "/promo/a.png" reaches the handler as "/a.png". A
    // path shorter than that is cut to empty, where an unclamped substr would throw.
    const std::size_t skip = 1 + scheme.name.size();  // "/" + name
    // The handler is captured by copy, so the route does not depend on this object's scheme list.
    route.handle = [serve = scheme.serve, skip](const PageRequest& request) {
      return serve(request.label, request.path.substr(std::min(skip, request.path.size())));
    };
    all.push_back(std::move(route));
  }
  return all;
}

// Joins every feature's tokens into one list, which the caller must keep for as long as the paths
// are to be served.
std::vector<data::HostCalls::Serving> HostSetup::serveWorker(data::HostCalls& calls,
                                                             HostContext& host) const {
  std::vector<data::HostCalls::Serving> served;
  for (const HostPaths& paths : hostPaths_)
    for (auto& serving : paths(calls, host)) served.push_back(std::move(serving));
  return served;
}

// Hooks run one after another on the calling thread; an exception from one leaves the later ones
// unrun.
void HostSetup::desktopReady(const DesktopServices& services) const {
  for (const DesktopHook& hook : desktopHooks_) hook(services);
}

void HostSetup::mainPageStarted() const {
  for (const auto& listener : mainPageListeners_) listener();
}

void HostSetup::stopping() const {
  for (const auto& listener : stoppingListeners_) listener();
}

}  // namespace vorn::host
