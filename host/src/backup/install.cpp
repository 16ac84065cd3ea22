/*
 * Wires the backup feature into the host: it registers the states, commands and host calls, and
 * fills the callbacks through which the pipeline, the cloud drive, the scheduler and the drive
 * commands reach one another. Callbacks capture pointers to managed states or look a state up when
 * they are called, so those states have to outlive them. The pipeline is managed before the
 * scheduler that asks it for backups, and one build switch decides both whether the cloud drive
 * exists and whether the scheduler uploads to it.
 */
#include "backup/install.hpp"

#include <unistd.h>

#include "backup/autostart.hpp"
#include "backup/backup_files.hpp"
#include "backup/backup_service.hpp"
#include "backup/commands.generated.hpp"
#include "backup/drive_backup.hpp"
#include "backup/drives/backup_file_work.hpp"
#include "backup/drives/install.hpp"
#include "backup/pipeline.hpp"
#include "backup/scheduler_service.hpp"
#include "backup/trusted_folders.hpp"
#include "core/atomic_file.hpp"
#include "core/clock.hpp"
#include "core/consent_listener.hpp"
#include "core/host_setup.hpp"
#include "core/online_account.hpp"
#include "core/secret_records.hpp"
#include "core/worker_operations.hpp"
#include "data/messages.hpp"

namespace vorn::host::backup {

namespace {

// What the drive commands use of the backup files: the same gates, listing and checked copy
// as every other backup folder, with the drive's marker standing in for the trust list.
void joinDrives(HostSetup& setup) {
  const fs::path app = setup.appFolder();
  auto& work = setup.states().manage<drives::BackupFileWork>();
  // Loaded at each call rather than captured, so a folder trusted later in the run counts too.
  work.trustedFolders = [app] {
    std::vector<fs::path> folders;
    for (const std::string& folder : loadTrustedFolders(app)) folders.emplace_back(folder);
    return folders;
  };
  // Only the refusal matters to the caller, as an exception; the file handle that comes back is
  // dropped.
  work.requireTrustedFile = [app](const std::string& path) { (void)requireTrustedFile(app, path); };
  work.listFolder = [](const fs::path& folder) { return backup::listFolder(openDriveFolder(folder), false); };
  // The source still has to pass the trust list; a refused path throws before the copy starts.
  work.copyVerified = [app](const fs::path& from, const fs::path& folder, const std::string& name) {
    return copyAndVerify(requireTrustedFile(app, from.string()), openDriveFolder(folder), name).toJson();
  };
}

// The buffer starts zeroed and its last byte is kept back from gethostname, so even a cut-off name
// ends inside it. A failed call gives an empty name, which the pipeline's file names show as "PC".
std::string thisPcName() {
  char name[256] = {};
  return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

// The cloud drive, only when the build's switch is on: its connection reaches the hosted API
// as the signed-in account, the secure store and the account's consent listener through the
// core's interfaces; its transfers report their progress as the backup services' events.
void installDrive(HostSetup& setup) {
  // With the switch off no DriveService is managed, so nothing may look that state up;
  // installScheduler tests the same switch.
  if (!setup.config().driveBackups) return;
  ManagedStates* states = &setup.states();
  const OnlineAccount* online = &states->manage<OnlineAccount>();
  const SecretRecords* records = &states->manage<SecretRecords>();
  const ConsentListener* consent = &states->manage<ConsentListener>();
  // Shared by openLink and the desktop hook below: empty until the desktop services arrive, and
  // guarded because the hook may write it while a link is being opened.
  auto opener = std::make_shared<std::function<void(const std::string&)>>();
  auto openerLock = std::make_shared<std::mutex>();
  DriveConnection::Deps c;
  c.api = [online](const std::string& method, const std::string& path, const nlohmann::json* body) {
    return online->call(method, path, body);
  };
  c.apiOrigin = [online] { return online->origin(); };
  c.readRefresh = [records] { return records->get(kDriveRefreshKey); };
  c.writeRefresh = [records](const std::string& token) { records->set(kDriveRefreshKey, token); };
  c.deleteRefresh = [records] { records->remove(kDriveRefreshKey); };
  c.listen = [consent](const std::string& token, std::function<void(const std::string&)> deliver) {
    return consent->listen(token, std::move(deliver));
  };
  c.openLink = [opener, openerLock](const std::string& url) {
    std::function<void(const std::string&)> open;
    {
      // Copied out under the lock and called after its release, so opening a link never holds up
      // the hook.
      std::lock_guard g(*openerLock);
      open = *opener;
    }
    if (!open) throw std::runtime_error("no browser");
    open(url);
  };
  c.nowMs = [] { return static_cast<std::int64_t>(unixMillisNow()); };
  c.driveOrigin = driveOrigin();
  DriveTransport t;
  t.origin = driveOrigin();
  t.appFolder = setup.appFolder();
  // The scheduler is looked up at each report and not captured, because installScheduler manages
  // it only after this function has run.
  t.progress = [states](std::uint64_t sent, std::uint64_t total) {
    states->state<SchedulerService>().send(kProgressEvent,
                                           nlohmann::json{{"target", "drive"}, {"sent", sent}, {"total", total}});
  };
  states->manage<DriveService>(std::move(c), std::move(t));
  setup.onDesktop([opener, openerLock](const DesktopServices& services) {
    std::lock_guard g(*openerLock);
    *opener = services.openLink;
  });
}

// The scheduler's reach: the worker in process, the pipeline, the drives, the state file in
// the app folder, the events of the joined server, and the hosted API as the signed-in
// account for the reports.
void installScheduler(HostSetup& setup) {
  const fs::path app = setup.appFolder();
  ManagedStates* states = &setup.states();
  (void)setup.states().manage<OnlineAccount>();
  // readWholeFile answers true on failure, so a missing or unreadable state file loads as none.
  auto load = [app]() -> std::optional<std::string> {
    std::string text;
    if (readWholeFile(app / "backup-state.json", text)) return std::nullopt;
    return text;
  };
  auto save = [app](const std::string& text) {
    // A state over kStateMaxBytes is skipped and the earlier file stays; the result of the write
    // is dropped, so the scheduler does not hear of a failure.
    if (text.size() <= kStateMaxBytes) (void)writeFileAtomic(app / "backup-state.json", text);
  };
  const bool driveReady = setup.config().driveBackups;
  // Builds the callbacks for the service passed in. The notice callback keeps a reference to it,
  // so the callbacks must not outlive that service.
  auto deps = [app, states, driveReady](SchedulerService& self) {
    const WorkerOperations* worker = &states->state<WorkerOperations>();
    BackupPipeline* pipeline = &states->state<BackupPipeline>();
    BackupScheduler::Deps d;
    d.nowMs = [] { return static_cast<std::int64_t>(unixMillisNow()); };
    d.readConfig = [worker] { return worker->ask(false, "backupConfig", nlohmann::json::object()); };
    d.localFolder = [](const nlohmann::json& config) {
      const nlohmann::json folder = config.value("folder", nlohmann::json());
      // A folder that is missing, null or not text falls back to the default backup folder.
      return folder.is_string() ? folder.get<std::string>() : defaultBackupFolder().string();
    };
    d.tempFolder = [app] { return backupTempDir(app).string(); };
    // Turns the exception of a failed run back into an outcome with its key. The call blocks until
    // the run ends, so it must not be made from a pipeline Done callback: that runs on the runner
    // thread, which would wait for itself.
    d.makeBackup = [pipeline](const BackupRequest& request) {
      try {
        return BackupOutcome{pipeline->makeBackupAndWait(request), ""};
      } catch (const std::exception& e) {
        return BackupOutcome{std::nullopt, failureText(e)};
      }
    };
    d.dataSha = [worker] {
      // Unlike the pipeline's export, this one leaves out the pictures and names no handTo token,
      // since only the dataSha of the answer is used; an answer without one gives an empty string.
      nlohmann::json exported = worker->ask(true, "exportDb", nlohmann::json{{"pictures", false}});
      return exported.value("dataSha", std::string());
    };
    d.listedSerials = [states] { return drives::listedDriveSerials(*states); };
    d.copyToUsb = [states](const std::string& from, const std::string& name,
                           const nlohmann::json& descriptor) {
      (void)drives::copyToChosenDrive(*states, from, name, descriptor);
    };
    // The path goes through the trust gate first, so a file outside the trusted folders is
    // refused, not deleted.
    d.deleteFile = [app](const std::string& path) { deleteBackup(requireTrustedFile(app, path)); };
    d.notice = [&self](const BackupNotice& n) {
      self.send(kNoticeEvent, nlohmann::json{{"id", n.id}, {"tone", n.tone}, {"text", n.text}, {"raised", n.raised}});
    };
    d.textOf = [](const std::string& key) { return data::messageText(key); };
    d.driveReady = driveReady;
    if (driveReady) {
      // Set only under the switch that made installDrive manage DriveService, which this callback
      // looks up.
      d.uploadToDrive = [app, states, worker](const BackupResult& made, const nlohmann::json& config) {
        DriveService& drive = states->state<DriveService>();
        DriveBackupDeps deps;
        deps.connection = &drive.connection;
        deps.client = &drive.client;
        deps.pcName = thisPcName;
        deps.md5Of = [app](const std::string& path) {
          // Kept in a variable because the folder descriptor handed to md5File belongs to it and
          // has to stay open while the file is hashed.
          const TrustedFile file = requireTrustedFile(app, path);
          return md5File(file.folder.dir.fd(), file.name);
        };
        deps.saveConfig = [worker](const nlohmann::json& settings) { (void)worker->ask(true, "saveBackupConfig", settings); };
        (void)driveBackup(deps, made.path, made.name, made.size, config);
      };
    }
    // Signed out (or with nobody to send through) the call fails, and the report with it:
    // the report swallows that, the backup never hears of it.
    const OnlineAccount* account = &states->state<OnlineAccount>();
    d.sendReport = [account](const nlohmann::json& body) { (void)account->call("POST", "/backup/report", &body); };
    return d;
  };
  setup.states().manage<SchedulerService>(std::move(load), std::move(save), std::move(deps));
  // Adds to the same BackupFileWork that joinDrives filled. The drive watcher's event handler
  // calls this, so onUsbArrived runs wherever that handler does.
  setup.states().manage<drives::BackupFileWork>().arrived = [states](const std::string& serial) {
    states->state<SchedulerService>().scheduler().onUsbArrived(serial);
  };
  setup.states().manage<RevealService>();
  setup.onDesktop([states](const DesktopServices& services) {
    states->state<RevealService>().set(services.dialogs);
  });
}

}  // namespace

void install(HostSetup& setup) {
  setup.states().manage<BackupFolders>(setup.appFolder());
  setup.addCommands(commands());
  setup.serveHostPaths(serveChosenBackupPath);
  BackupPipeline::Deps deps;
  deps.appFolder = setup.appFolder();
  // Looked up, not made: the worker operations have to be managed before install() runs, and the
  // pipeline keeps this pointer.
  deps.worker = &setup.states().state<WorkerOperations>();
  deps.nowMs = [] { return static_cast<std::int64_t>(unixMillisNow()); };
  deps.pcName = thisPcName;
  setup.states().manage<BackupPipeline>(std::move(deps));
  // Serves "backup.takeImage", which brings the exported bytes to holdImage. It looks up the
  // pipeline, so that is managed above; without the handover each run would find no image and end
  // in "backup.write_failed".
  setup.serveHostPaths(serveImageHandover);
  joinDrives(setup);
  installDrive(setup);
  installScheduler(setup);
}

}  // namespace vorn::host::backup
