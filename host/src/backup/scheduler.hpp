// The backup scheduler: decides when backups are made and records how they went. One local
// backup a day at the first activity of the day (and at the start of the services), one when
// the app closes after a change, one on request, and copies of the day's backup to the chosen
// removable drives when they are plugged in. Every job runs on the scheduler's own thread, one
// after another in the order asked, whether the one before succeeded or failed; backups
// themselves go through the pipeline (pipeline.hpp), which serialises them on its own.
//
// Also here: the report of each outcome to the hosted API, at most once per 12 hours for the
// same failure, sent through `Deps::sendReport` (a POST to the hosted API's /backup/report as
// the signed-in account); a report that cannot be sent is dropped, never failing the backup.
//
// The cloud drive is a third target behind a readiness switch (Deps::driveReady, the build's
// AppConfig::driveBackups, off in every build we ship): off, no drive timer is ever set, no
// drive call is made and its outcome is always "skipped". On, and with the settings' driveOn,
// a run without a serial sets a 5-minute timer when the drive is due (no success yet, or the
// last one driveEvery days old, unless an attempt failed in the last 30 minutes); the timer's
// job uploads a fresh temporary backup, and a failed upload sets, once in the scheduler's
// life, a 30-minute retry. "Backup now" uploads its backup as well.
//
// One instance, a managed state of the backup feature; its public functions from any thread.
// Deps are called on the scheduler's thread (beforeJoinBackup: on the caller's).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backup/backup_state.hpp"
#include "backup/pipeline.hpp"

namespace vorn::host::backup {

// A notice of the shell's notices bar: raised (shown or replaced) or cleared.
struct BackupNotice {
  std::string id;
  std::string tone;  // "danger", "warn"
  std::string text;
  bool raised = true;
};
inline constexpr const char* kNoticeDiskLow = "backup-disk-low";
inline constexpr const char* kNoticeFailed = "backup-failed";
inline constexpr const char* kNoticeDriveReconnect = "backup-drive-reconnect";

// One target's outcome: "saved", "failed" (with the failure's key) or "skipped".
struct TargetOutcome {
  std::string status;
  std::string error;
  nlohmann::json toJson() const;
};

// Reports outcomes; a failure with the same key as one sent less than 12 hours ago is not
// sent again. Never fails.
class BackupReport {
 public:
  struct Input {
    bool ok = false;
    std::string target;  // "local", "usb", "drive"
    std::string code;    // the failure's key
    std::string fileName;
    std::optional<std::uint64_t> size;
    std::string error;   // the failure's text
    std::string reason;  // "disk_low" for a local backup refused for low disk space
  };
  BackupReport(BackupStateStore& state, std::function<std::int64_t()> nowMs,
               std::function<void(const nlohmann::json& body)> send);
  void report(const Input& input);
  static std::string keyOf(const Input& input);
  static nlohmann::json bodyOf(const Input& input);

 private:
  BackupStateStore& state_;
  std::function<std::int64_t()> nowMs_;
  std::function<void(const nlohmann::json& body)> send_;
};
inline constexpr std::int64_t kReportQuietMs = 43'200'000;

class BackupScheduler {
 public:
  struct Deps {
    // Unix milliseconds; the calendar day is the local one.
    std::function<std::int64_t()> nowMs;
    // This PC's backup settings (the worker's backupConfig); throws CommandFailure.
    std::function<nlohmann::json()> readConfig;
    // The folder of the local backups for those settings; throws CommandFailure.
    std::function<std::string(const nlohmann::json& config)> localFolder;
    // The host's temporary backup folder; throws CommandFailure.
    std::function<std::string()> tempFolder;
    std::function<BackupOutcome(const BackupRequest& request)> makeBackup;
    // The data's hash now (an export without pictures); throws CommandFailure.
    std::function<std::string()> dataSha;
    // The serials of the drives usb_drives lists; a throw counts as none.
    std::function<std::vector<std::string>()> listedSerials;
    // Copies a made backup onto the chosen drive; throws CommandFailure with its key.
    std::function<void(const std::string& fromPath, const std::string& name,
                       const nlohmann::json& descriptor)>
        copyToUsb;
    // Deletes a temporary source; a throw is ignored.
    std::function<void(const std::string& path)> deleteFile;
    std::function<void(const BackupNotice& notice)> notice;
    std::function<void(const nlohmann::json& body)> sendReport;
    // The text of a message key.
    std::function<std::string(const std::string& key)> textOf;
    // The cloud drive's readiness switch, and its upload of a made backup with the settings as
    // read (throws CommandFailure with its key).
    bool driveReady = false;
    std::function<void(const BackupResult& made, const nlohmann::json& config)> uploadToDrive;
    // The drive job's wait after a run, and before its one retry.
    std::chrono::milliseconds driveDelay{300'000};
    std::chrono::milliseconds driveRetryDelay{1'800'000};
  };

  BackupScheduler(Deps deps, BackupStateStore& state);
  ~BackupScheduler();
  BackupScheduler(const BackupScheduler&) = delete;
  BackupScheduler& operator=(const BackupScheduler&) = delete;

  // Once per set of services: activity and drive arrivals are listened to from now on, and a
  // run is queued.
  void start();
  // The shell's data client went, and the services with it: activity and drive arrivals are
  // ignored and the backups still waiting are dropped (the running one ends), until the next
  // start().
  void stopServices();
  // Ends the queue: waiting jobs are dropped, the running one ends, activity is ignored.
  void stop();
  // The page saw focus, a pointer press or a key: at most one check per 60 seconds.
  void activity();
  // A marked drive was plugged in.
  void onUsbArrived(const std::string& serial);
  // The close backup: made when the data changed since the last local backup. Never fails:
  // the outcome says what happened.
  std::future<TargetOutcome> closeTask();
  // {local, usb: {serial: outcome}, drive} outcomes.
  std::future<nlohmann::json> backupNow();
  // A local backup before this PC joins a shop: {ok: true} or {ok: false, message}.
  nlohmann::json beforeJoinBackup();
  // Blocks until no job waits or runs.
  void waitIdle();

 private:
  struct Source {
    std::optional<BackupResult> made;
    std::string failure;
    bool temporary = false;
  };
  struct LocalMade {
    std::optional<BackupResult> result;
    std::string failure;
  };

  void queue(std::function<void()> job);
  void loop();
  int dayOf(std::int64_t ms) const;
  bool doneToday(const StateJson& record) const;
  std::optional<nlohmann::json> config(std::string& failure);
  LocalMade localBackup(const std::string& reason, const std::optional<nlohmann::json>& config,
                        const std::string& configFailure);
  Source temporarySource();
  void cleanUp(const Source& source);
  TargetOutcome copyTo(const Source& source, const nlohmann::json& descriptor);
  std::vector<nlohmann::json> presentDrives(const nlohmann::json& config);
  void run(const std::optional<std::string>& serial);
  void raise(const char* id, const std::string& text);
  bool driveOn(const nlohmann::json& config) const;
  bool driveDue(const StateJson& state, const nlohmann::json& config) const;
  void checkDriveTimer(const nlohmann::json& config);
  void driveTimerJob();
  TargetOutcome toDrive(const Source& source, const nlohmann::json& config);
  void clear(const char* id);

  Deps deps_;
  BackupStateStore& state_;
  BackupReport report_;

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;
  bool stopping_ = false;
  bool started_ = false;
  std::optional<std::int64_t> lastCheck_;
  std::thread thread_;
  // The drive job's timer (under lock_) and its one retry (the scheduler's thread only).
  std::optional<std::chrono::steady_clock::time_point> driveTimer_;
  bool driveRetryUsed_ = false;
  // Touched on the scheduler's thread only.
  std::optional<int> dailyFailedDay_;
};

inline constexpr std::int64_t kActivityCheckMs = 60'000;
inline constexpr std::int64_t kDayMs = 86'400'000;
inline constexpr std::int64_t kDriveFailQuietMs = 1'800'000;

}  // namespace vorn::host::backup
