// The backup services of the running host: the state store over backup-state.json and the
// scheduler, made by install() as one managed state (the scheduler ends before the store it
// uses), and the events they send to the pages: "backup-state" (the state, after every
// change) and "backup-notice" ({id, tone, text, raised}: a notice of the notices bar raised or
// cleared).
//
// Events go out only while a server is joined through startBackupEvents(); the holder it
// answers detaches the server and stops the scheduler's queue when dropped, before the server
// goes.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "backup/backup_state.hpp"
#include "backup/scheduler.hpp"

namespace vorn::host {
class LoopbackServer;
class ManagedStates;
}  // namespace vorn::host

namespace vorn::host::backup {

inline constexpr const char* kStateEvent = "backup-state";
inline constexpr const char* kNoticeEvent = "backup-notice";
// An upload to the cloud drive moved on: {target: "drive", sent, total} in bytes.
inline constexpr const char* kProgressEvent = "backup-progress";

class SchedulerService {
 public:
  SchedulerService(BackupStateStore::Load load, BackupStateStore::Save save,
                   std::function<BackupScheduler::Deps(SchedulerService& self)> deps);

  BackupStateStore& state() { return state_; }
  BackupScheduler& scheduler() { return *scheduler_; }

  // Sends an event through the joined server; nothing while none is joined.
  void send(const std::string& event, const nlohmann::json& payload);
  void join(std::function<void(const std::string&, const nlohmann::json&)> emit);

 private:
  BackupStateStore state_;
  std::mutex emitLock_;
  std::function<void(const std::string&, const nlohmann::json&)> emit_;
  std::function<void()> unsubscribe_;
  std::unique_ptr<BackupScheduler> scheduler_;
};

// Joins the server to the backup services' events; dropping the holder detaches it.
std::shared_ptr<void> startBackupEvents(ManagedStates& states, LoopbackServer& server);

}  // namespace vorn::host::backup
