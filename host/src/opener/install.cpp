/*
 * Registers the link-opening command and carries out its requests. install() creates the shared
 * LinkOpening state, which the desktop hook fills later; until then requests fail. Each request is
 * checked against the configured patterns before the opener is looked up, then runs through
 * spawnBlocking if the host has it, otherwise on the calling thread.
 */
#include "opener/install.hpp"

#include <functional>
#include <mutex>
#include <string>

#include "core/config.hpp"
#include "core/host_setup.hpp"
#include "opener/commands.generated.hpp"
#include "opener/link_scope.hpp"

namespace vorn::host::opener {

namespace {

// The platform's link opener, handed over once the desktop services exist.
class LinkOpening {
 public:
  void attach(std::function<void(const std::string&)> open) {
    std::lock_guard g(lock_);
    open_ = std::move(open);
  }
  // Returns a copy, so the caller runs it without holding the lock and a slow open cannot delay
  // attach().
  std::function<void(const std::string&)> opener() const {
    std::lock_guard g(lock_);
    return open_;
  }

 private:
  mutable std::mutex lock_;
  std::function<void(const std::string&)> open_;
};

std::vector<std::string> openUrlPatterns(const AppConfig* config) {
  if (config) {
    for (const AddressScope& scope : config->scopes) {
      if (scope.number == kOpenUrlScope) return scope.patterns;
    }
  }
  // Without a configuration or a matching scope the list is empty, and openableUrl then refuses
  // every address.
  return {};
}

}  // namespace

void pluginOpenerOpenUrlCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  const std::string url = pluginOpenerOpenUrlArgs(call).url;
  if (!openableUrl(url, openUrlPatterns(host.config)))
    return r->fail("Not allowed to open url " + url);
  std::function<void(const std::string&)> open =
      host.states ? host.states->state<LinkOpening>().opener() : nullptr;
  if (!open) return r->fail("The link could not be opened.");
  if (host.spawnBlocking) {
    host.spawnBlocking([open, url, r] {
      open(url);
      r->json(nullptr);
    });
    return;
  }
  open(url);
  r->json(nullptr);
}

void install(HostSetup& setup) {
  LinkOpening& opening = setup.states().manage<LinkOpening>();
  setup.addCommands(commands());
  setup.onDesktop(
      [&opening](const DesktopServices& services) { opening.attach(services.openLink); });
}

}  // namespace vorn::host::opener
