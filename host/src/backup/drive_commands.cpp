// The cloud drive's transport commands (drive_request, drive_put_file, drive_download): the
// arguments are read on the calling task, the transfer runs as one job on the blocking pool,
// never on a server thread. An upload's progress goes to every window as "backup-progress".
#include "backup/backup_service.hpp"
#include "backup/commands.generated.hpp"
#include "backup/drive_transport.hpp"
#include "backup/scheduler_service.hpp"
#include "core/blocking_pool.hpp"
#include "core/states.hpp"

namespace vorn::host::backup {

namespace {

DriveTransport transportOf(HostContext& host) {
  DriveTransport t;
  t.origin = driveOrigin();
  t.appFolder = host.states->state<BackupFolders>().appFolder;
  SchedulerService* service = &host.states->state<SchedulerService>();
  t.progress = [service](std::uint64_t sent, std::uint64_t total) {
    service->send(kProgressEvent,
                  nlohmann::json{{"target", "drive"}, {"sent", sent}, {"total", total}});
  };
  return t;
}

}  // namespace

void driveRequestCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  DriveCall args = driveRequestArgs(call).call;
  DriveTransport t = transportOf(host);
  onBlockingPool(host, std::move(r), [t = std::move(t), args = std::move(args)](Responder& out) {
    out.json(driveRequest(t, args).toJson());
  });
}

void drivePutFileCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  DrivePut args = drivePutFileArgs(call).call;
  DriveTransport t = transportOf(host);
  onBlockingPool(host, std::move(r), [t = std::move(t), args = std::move(args)](Responder& out) {
    out.json(drivePutFile(t, args).toJson());
  });
}

void driveDownloadCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  DriveGet args = driveDownloadArgs(call).call;
  DriveTransport t = transportOf(host);
  onBlockingPool(host, std::move(r), [t = std::move(t), args = std::move(args)](Responder& out) {
    driveDownload(t, args);
    out.json(nullptr);
  });
}

}  // namespace vorn::host::backup
