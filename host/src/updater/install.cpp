/*
 * Connects the updater to the host: builds its settings, manages the Updater state and registers
 * the page's commands. The updater commands parse their arguments on the calling thread, then run
 * the matching Updater method on the blocking pool and answer when it returns. Restart is answered
 * at once, without the pool. install() expects ProcessRestart among the states already, and
 * download events have a way to the page only after the desktop callback has run.
 */
#include "updater/install.hpp"

#include <chrono>
#include <cstdlib>

#include "core/blocking_pool.hpp"
#include "core/config.hpp"
#include "core/host_setup.hpp"
#include "core/process_restart.hpp"
#include "core/server.hpp"
#include "updater/commands.generated.hpp"
#include "updater/updater.hpp"

namespace vorn::host::updater {

namespace {

inline constexpr std::string_view kRestartUnavailable = "updater.restart_unavailable";

UpdaterSettings settingsFrom(const HostSetup& setup, const ProcessRestart& restart) {
  const AppConfig& config = setup.config();
  UpdaterSettings s;
  // Only the first endpoint is used; an empty list gives an empty string instead of a call to
  // front(), which would be undefined.
  s.endpoint = config.updater.endpoints.empty() ? std::string() : config.updater.endpoints.front();
  s.pubkey = config.updater.pubkey;
#ifdef VORN_TEST_SEAMS
  // Test builds point the updater at a stand-in endpoint with a key and CA of the test's own.
  if (const char* v = std::getenv("VORN_UPDATE_ENDPOINT")) s.endpoint = v;
  if (const char* v = std::getenv("VORN_UPDATE_PUBKEY")) s.pubkey = v;
  if (const char* v = std::getenv("VORN_UPDATE_CA_FILE")) s.caFile = v;
  // A test build's own executable (sanitizers, debug lines) may be over a release's bound.
  if (const char* v = std::getenv("VORN_UPDATE_MAX_BYTES")) {
    char* end = nullptr;
    const unsigned long long bytes = std::strtoull(v, &end, 10);
    // Taken only when the whole text is a number above zero: "1048576" sets the bound, while
    // "10MB" stops at the M and "0" fails the last test, so both leave the default.
    if (end != v && *end == '\0' && bytes > 0) s.maxReleaseBytes = bytes;
  }
#endif
  // The version, the program path and the download folder are set after the test variables and
  // cannot be changed by them.
  s.currentVersion = config.identity.version;
  s.installedProgram = restart.installedProgram();
  s.downloads = setup.appFolder() / "updates";
  return s;
}

Updater& updaterOf(HostContext& host) { return host.states->state<Updater>(); }

}  // namespace

void pluginUpdaterCheckCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  const auto args = pluginUpdaterCheckArgs(call);
  Updater& updater = updaterOf(host);
  // The work may run after this function has returned, so `args` is copied into it; `updater` is a
  // reference to the managed state, which must outlive the job. The other updater commands follow
  // the same pattern.
  onBlockingPool(host, std::move(r), [&updater, args](Responder& out) {
    out.json(updater.check(std::chrono::milliseconds(args.timeout)));
  });
}

void pluginUpdaterDownloadCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  const auto args = pluginUpdaterDownloadArgs(call);
  Updater& updater = updaterOf(host);
  onBlockingPool(host, std::move(r), [&updater, args](Responder& out) {
    updater.download(args.rid, std::chrono::milliseconds(args.timeout));
    // Null says only that the download returned without throwing; its progress travels separately,
    // as events.
    out.json(nullptr);
  });
}

void pluginUpdaterInstallCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  const auto args = pluginUpdaterInstallArgs(call);
  Updater& updater = updaterOf(host);
  onBlockingPool(host, std::move(r), [&updater, args](Responder& out) {
    updater.install(args.rid);
    out.json(nullptr);
  });
}

void pluginUpdaterDownloadAndInstallCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  const auto args = pluginUpdaterDownloadAndInstallArgs(call);
  Updater& updater = updaterOf(host);
  onBlockingPool(host, std::move(r), [&updater, args](Responder& out) {
    updater.downloadAndInstall(args.rid, std::chrono::milliseconds(args.timeout));
    out.json(nullptr);
  });
}

void pluginResourcesCloseCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  const auto args = pluginResourcesCloseArgs(call);
  Updater& updater = updaterOf(host);
  onBlockingPool(host, std::move(r), [&updater, args](Responder& out) {
    updater.close(args.rid);
    out.json(nullptr);
  });
}

void pluginProcessRestartCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  // When nothing is connected to carry out the restart, the page gets a failure and request() is
  // not called.
  ProcessRestart& restart = host.states->state<ProcessRestart>();
  // The page hears the answer before the host begins to close.
  if (!restart.connected()) return r->fail(std::string(kRestartUnavailable));
  r->json(nullptr);
  restart.request();
}

void install(HostSetup& setup) {
  // Looked up, not created: this state has to be managed before install() runs, since the settings
  // need the installed program's path.
  const ProcessRestart& restart = setup.states().state<ProcessRestart>();
  Updater& updater = setup.states().manage<Updater>(settingsFrom(setup, restart));
  // Runs before the commands are added, so it cannot meet a download that the page has started.
  updater.removeLeftovers();
  setup.addCommands(commands());
  // The server is known only once the desktop services are there, so the event sink is set late.
  // The sink keeps a plain pointer, and the server must stay alive while the updater can still
  // send events.
  setup.onDesktop([&updater](const DesktopServices& services) {
    LoopbackServer* server = services.server;
    updater.setEvents([server](const nlohmann::json& payload) {
      server->emit(std::string(kDownloadEvent), payload, std::string("main"));
    });
  });
}

}  // namespace vorn::host::updater
