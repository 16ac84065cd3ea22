// The scheduler's commands: backup_start (the shell's data is open), backup_stop (its data
// client went), backup_activity, backup_now, backup_before_join (before this PC joins a
// shop), backup_close_task and backup_state. The jobs run on the scheduler's own thread;
// a command that waits for one waits on the blocking pool.
#include "backup/commands.generated.hpp"
#include "backup/scheduler_service.hpp"
#include "core/blocking_pool.hpp"
#include "core/server.hpp"
#include "core/states.hpp"

namespace vorn::host::backup {

SchedulerService::SchedulerService(BackupStateStore::Load load, BackupStateStore::Save save,
                                   std::function<BackupScheduler::Deps(SchedulerService&)> deps)
    : state_(std::move(load), std::move(save)) {
  unsubscribe_ = state_.subscribe([this](const StateJson& s) {
    send(kStateEvent, nlohmann::json::parse(s.dump()));
  });
  scheduler_ = std::make_unique<BackupScheduler>(deps(*this), state_);
}

void SchedulerService::send(const std::string& event, const nlohmann::json& payload) {
  std::lock_guard g(emitLock_);
  if (emit_) emit_(event, payload);
}

void SchedulerService::join(std::function<void(const std::string&, const nlohmann::json&)> emit) {
  std::lock_guard g(emitLock_);
  emit_ = std::move(emit);
}

std::shared_ptr<void> startBackupEvents(ManagedStates& states, LoopbackServer& server) {
  SchedulerService* service = &states.state<SchedulerService>();
  service->join([&server](const std::string& event, const nlohmann::json& payload) {
    server.emit(event, payload);
  });
  return std::shared_ptr<void>(nullptr, [service](void*) {
    service->scheduler().stop();
    service->join(nullptr);
  });
}

void backupStartCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  host.states->state<SchedulerService>().scheduler().start();
  r->json(nullptr);
}

void backupStopCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  host.states->state<SchedulerService>().scheduler().stopServices();
  r->json(nullptr);
}

void backupActivityCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  host.states->state<SchedulerService>().scheduler().activity();
  r->json(nullptr);
}

void backupNowCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  BackupScheduler* scheduler = &host.states->state<SchedulerService>().scheduler();
  onBlockingPool(host, r, [scheduler](Responder& out) {
    try {
      out.json(scheduler->backupNow().get());
    } catch (const std::future_error&) {
      throw CommandFailure("backup.write_failed");  // the services stopped before it ran
    }
  });
}

void backupBeforeJoinCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  BackupScheduler* scheduler = &host.states->state<SchedulerService>().scheduler();
  // Made on the caller's thread by the pipeline, which waits for a backup already running.
  onBlockingPool(host, r, [scheduler](Responder& out) { out.json(scheduler->beforeJoinBackup()); });
}

void backupCloseTaskCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  BackupScheduler* scheduler = &host.states->state<SchedulerService>().scheduler();
  onBlockingPool(host, [r, scheduler] {
    // Never a failure: the window closes whatever happened, and the page shows a failed
    // close backup from the outcome first.
    TargetOutcome outcome{"skipped", ""};
    try {
      outcome = scheduler->closeTask().get();
    } catch (...) {
      outcome = {"failed", "backup.write_failed"};
    }
    r->json(outcome.toJson());
  });
}

void backupStateCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  BackupStateStore* store = &host.states->state<SchedulerService>().state();
  onBlockingPool(host, r, [store](Responder& out) {
    out.json(nlohmann::json::parse(store->read().dump()));
  });
}

}  // namespace vorn::host::backup
