/*
 * Runs backup jobs one at a time on a thread of its own: the daily local backup, copies to USB
 * drives, the Drive upload, and the backups asked for by hand or at closing. Public calls queue
 * jobs and return, except beforeJoinBackup, which works on the calling thread. Jobs read the
 * settings, call the hooks in deps_ and record outcomes in the state store, from which later jobs
 * tell what is due. lock_ guards the queue, the timer and the start and stop flags. Activity and
 * USB arrivals count only after start(); closeTask and backupNow do not need it.
 */
#include "backup/scheduler.hpp"

#include <ctime>
#include <regex>

#include "core/command.hpp"
#include "core/worker_operations.hpp"
#include "data/values_text.hpp"

namespace vorn::host::backup {

namespace {

// A failure as the backups answer it: a key of the "area.word" shape, else write_failed.
std::string failureKeyOf(const std::string& text) {
  // The whole text must match: "drive.consent" passes, while a sentence or an empty text becomes
  // write_failed. A failure mapped here is therefore never empty, and callers can use an empty
  // failure to mean success.
  static const std::regex key("^[a-z_]+\\.[a-z_]+$");
  return std::regex_match(text, key) ? text : "backup.write_failed";
}

std::string failureKeyOf(const std::exception& e) { return failureKeyOf(failureText(e)); }

// Changes ASCII letters only. Serials are compared and stored in this form, so "ab12" and "AB12"
// share one record.
std::string upperSerialOf(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Gives an empty object for a drive without a record, which doneToday reads as not done.
StateJson usbStateOf(const StateJson& state, const std::string& serial) {
  if (state.contains("usb") && state["usb"].is_object() && state["usb"].contains(serial) &&
      state["usb"][serial].is_object())
    return state["usb"][serial];
  return StateJson::object();
}

}  // namespace

nlohmann::json TargetOutcome::toJson() const {
  nlohmann::json j{{"status", status}};
  if (status == "failed") j["error"] = error;
  return j;
}

// --- the report

BackupReport::BackupReport(BackupStateStore& state, std::function<std::int64_t()> nowMs,
                           std::function<void(const nlohmann::json& body)> send)
    : state_(state), nowMs_(std::move(nowMs)), send_(std::move(send)) {}

// Failures with different keys are held back separately: a full disk gives "local:disk_low", a
// failed write without a reason "local:backup.write_failed".
std::string BackupReport::keyOf(const Input& input) {
  const std::string tail =
      !input.reason.empty() ? input.reason : !input.code.empty() ? input.code : "error";
  return input.target + ":" + tail;
}

nlohmann::json BackupReport::bodyOf(const Input& input) {
  nlohmann::json body{{"ok", input.ok}, {"target", input.target}};
  if (!input.fileName.empty()) body["fileName"] = data::firstCodePoints(input.fileName, 120);
  if (input.size) body["size"] = *input.size;
  if (!input.ok && !input.error.empty()) body["error"] = data::firstCodePoints(input.error, 300);
  if (!input.reason.empty()) body["reason"] = input.reason;
  return body;
}

// A failure is sent at most once per key within kReportQuietMs; successes are always passed on and
// leave the quiet times alone. The time is stored before sending, so a send that throws still
// starts the quiet period.
void BackupReport::report(const Input& input) {
  try {
    if (!input.ok) {
      const std::string key = keyOf(input);
      const std::int64_t now = nowMs_();
      const StateJson held = state_.read();
      if (held["reportedAt"].contains(key) && held["reportedAt"][key].is_number() &&
          now - held["reportedAt"][key].get<std::int64_t>() < kReportQuietMs)
        return;
      state_.update([&](StateJson& s) { s["reportedAt"][key] = now; });
    }
    if (send_) send_(bodyOf(input));
  } catch (...) {
    // A report never fails a backup.
  }
}

// --- the scheduler

BackupScheduler::BackupScheduler(Deps deps, BackupStateStore& state)
    : deps_(std::move(deps)), state_(state), report_(state, deps_.nowMs, deps_.sendReport) {
  // Started in the body, once the members the loop uses are initialised.
  thread_ = std::thread([this] { loop(); });
}

BackupScheduler::~BackupScheduler() {
  // Must come before the join, since the loop ends only when stopping_ is set. A job already
  // running is finished first.
  stop();
  if (thread_.joinable()) thread_.join();
}

// Final, unlike stopServices: stopping_ is not reset, so queue takes no more jobs. waitIdle is
// released even while a job still runs.
void BackupScheduler::stop() {
  std::lock_guard g(lock_);
  stopping_ = true;
  driveTimer_.reset();
  jobs_.clear();
  wake_.notify_all();
  idle_.notify_all();
}

// After stop() the job is dropped. A promise it holds is destroyed with it, and the waiting future
// then throws broken_promise.
void BackupScheduler::queue(std::function<void()> job) {
  std::lock_guard g(lock_);
  if (stopping_) return;
  jobs_.push_back(std::move(job));
  wake_.notify_all();
}

void BackupScheduler::loop() {
  std::unique_lock lock(lock_);
  for (;;) {
    // The steady clock keeps the delay right when the wall clock is changed.
    const auto due = [this] { return driveTimer_ && std::chrono::steady_clock::now() >= *driveTimer_; };
    const auto woken = [&] { return stopping_ || !jobs_.empty() || due(); };
    if (driveTimer_) {
      wake_.wait_until(lock, *driveTimer_, woken);
    } else {
      wake_.wait(lock, woken);
    }
    if (stopping_) break;
    // Waiting jobs go before a due timer; the timer stays set and is looked at again once the
    // queue is empty.
    if (jobs_.empty()) {
      // The timer may have been cleared by stopServices during the wait; the loop then waits again
      // without a deadline.
      if (!due()) continue;
      driveTimer_.reset();
      jobs_.push_back([this] { driveTimerJob(); });
    }
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    // Set under the same lock as the pop, so waitIdle never sees an empty queue while the job
    // taken from it is unfinished. The lock is then released, because jobs such as checkDriveTimer
    // take it themselves and other threads must be able to queue.
    running_ = true;
    lock.unlock();
    try {
      job();
    } catch (...) {
      // The next job runs whatever this one did.
    }
    lock.lock();
    running_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
  running_ = false;
  idle_.notify_all();
}

// A Drive timer that is set but not yet due does not count as work, so this can return before the
// upload.
void BackupScheduler::waitIdle() {
  std::unique_lock lock(lock_);
  idle_.wait(lock, [this] { return stopping_ || (jobs_.empty() && !running_); });
}

// The local calendar day as one number: 5 March 2024 gives 2024 * 10000 + 3 * 100 + 5 = 20240305.
int BackupScheduler::dayOf(std::int64_t ms) const {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

// Compares calendar days, not elapsed hours: a backup made at 23:50 no longer counts at 00:10.
bool BackupScheduler::doneToday(const StateJson& record) const {
  if (!record.is_object() || !record.contains("lastOkAt") || !record["lastOkAt"].is_number())
    return false;
  return dayOf(record["lastOkAt"].get<std::int64_t>()) == dayOf(deps_.nowMs());
}

void BackupScheduler::raise(const char* id, const std::string& text) {
  if (deps_.notice)
    deps_.notice(BackupNotice{id, std::string(id) == kNoticeDiskLow ? "danger" : "warn", text, true});
}

void BackupScheduler::clear(const char* id) {
  if (deps_.notice) deps_.notice(BackupNotice{id, "", "", false});
}

// On nullopt, `failure` holds the key; on success it is left untouched. Settings that are not an
// object count as a failure too.
std::optional<nlohmann::json> BackupScheduler::config(std::string& failure) {
  try {
    nlohmann::json c = deps_.readConfig();
    if (c.is_object()) return c;
    failure = "backup.write_failed";
  } catch (const std::exception& e) {
    failure = failureKeyOf(e);
  }
  return std::nullopt;
}

// Makes the local backup and records how it went. Unreadable settings are recorded as a failed try
// as well, under configFailure, so the owner hears of them.
BackupScheduler::LocalMade BackupScheduler::localBackup(const std::string& reason,
                                                        const std::optional<nlohmann::json>& config,
                                                        const std::string& configFailure) {
  LocalMade made;
  if (!config) {
    made.failure = configFailure;
  } else {
    try {
      BackupOutcome outcome = deps_.makeBackup({"local", reason, deps_.localFolder(*config)});
      made.result = std::move(outcome.result);
      made.failure = made.result ? "" : failureKeyOf(outcome.failure);
    } catch (const std::exception& e) {
      made.failure = failureKeyOf(e);
    }
  }
  // Taken after the backup, so one that runs past midnight counts for the new day.
  const std::int64_t now = deps_.nowMs();
  if (made.result) {
    const BackupResult& r = *made.result;
    state_.update([&](StateJson& s) {
      // A backup that succeeds with enough space also wipes an earlier low-disk mark. The dataSha
      // stored below is what closeTask compares with to see whether the data has changed.
      s["diskLowAt"] = r.lowDisk ? StateJson(now) : StateJson();
      s["local"]["lastOkAt"] = now;
      s["local"]["lastName"] = r.name;
      s["local"]["lastTryAt"] = now;
      s["local"]["lastError"] = nullptr;
      s["local"]["dataSha"] = r.dataSha;
    });
    report_.report({true, "local", "", r.name, r.size, "", ""});
    // Both notices are cleared first, so a backup saved on a nearly full disk leaves just the disk
    // notice standing.
    clear(kNoticeFailed);
    clear(kNoticeDiskLow);
    if (r.lowDisk) raise(kNoticeDiskLow, deps_.textOf("backup.disk_low"));
    return made;
  }
  // A backup cut short because the worker went (the program is closing) is neither a failed
  // try nor news for the owner: nothing is recorded, so the next start tries again.
  if (made.failure == kWorkerUnavailable) return made;
  const std::string text = deps_.textOf(made.failure);
  const bool diskLow = made.failure == "backup.disk_low";
  // lastOkAt, lastName and dataSha stay as they were, so the record still describes the last good
  // backup.
  state_.update([&](StateJson& s) {
    if (diskLow) s["diskLowAt"] = now;
    s["local"]["lastTryAt"] = now;
    s["local"]["lastError"] = text;
  });
  report_.report({false, "local", made.failure, "", std::nullopt, text, diskLow ? "disk_low" : ""});
  if (diskLow)
    raise(kNoticeDiskLow, text);
  else
    raise(kNoticeFailed, "The backup did not save. " + text);
  return made;
}

// Makes a backup in the temporary folder to copy from. The "local" record is not touched, so this
// does not count as the daily backup.
BackupScheduler::Source BackupScheduler::temporarySource() {
  Source source;
  source.temporary = true;
  try {
    BackupOutcome outcome = deps_.makeBackup({"temp", "manual", deps_.tempFolder()});
    source.made = std::move(outcome.result);
    source.failure = source.made ? "" : failureKeyOf(outcome.failure);
  } catch (const std::exception& e) {
    source.failure = failureKeyOf(e);
  }
  return source;
}

// Deletes only a temporary source; one made by localBackup is the owner's backup and stays.
void BackupScheduler::cleanUp(const Source& source) {
  if (!source.temporary || !source.made || !deps_.deleteFile) return;
  try {
    deps_.deleteFile(source.made->path);
  } catch (...) {
    // A temporary file left behind is swept with the temporary folder.
  }
}

// Copies the source to one drive and records the outcome under its serial. If the source itself
// was not made, its failure is taken over and recorded for the drive without trying a copy.
TargetOutcome BackupScheduler::copyTo(const Source& source, const nlohmann::json& descriptor) {
  const std::int64_t t = deps_.nowMs();
  const std::string serial = upperSerialOf(descriptor.value("serial", std::string()));
  std::string failure = source.failure;
  if (source.made) {
    try {
      deps_.copyToUsb(source.made->path, source.made->name, descriptor);
    } catch (const std::exception& e) {
      failure = failureKeyOf(e);
    }
  }
  if (failure.empty()) {
    const std::string name = source.made->name;
    state_.update([&](StateJson& s) {
      StateJson record = StateJson::object();
      record["lastOkAt"] = t;
      record["lastName"] = name;
      record["lastTryAt"] = t;
      record["lastError"] = nullptr;
      s["usb"][serial] = std::move(record);
    });
    report_.report({true, "usb", "", name, source.made->size, "", ""});
    return {"saved", ""};
  }
  // Returned but not recorded, so the drive is still due at the next start.
  if (failure == kWorkerUnavailable) return {"failed", failure};
  const std::string text = deps_.textOf(failure);
  state_.update([&](StateJson& s) {
    // The record is replaced as a whole, so the last success is carried over by hand; without it a
    // failed try would erase when the drive last got a good copy.
    const StateJson old = usbStateOf(s, serial);
    StateJson record = StateJson::object();
    record["lastOkAt"] = old.contains("lastOkAt") ? old["lastOkAt"] : StateJson();
    record["lastName"] = old.contains("lastName") ? old["lastName"] : StateJson();
    record["lastTryAt"] = t;
    record["lastError"] = text;
    s["usb"][serial] = std::move(record);
  });
  report_.report({false, "usb", failure, "", std::nullopt, text, ""});
  return {"failed", failure};
}

// Gives the configured drives now plugged in, in settings order. If the serials cannot be listed,
// no drive counts as present.
std::vector<nlohmann::json> BackupScheduler::presentDrives(const nlohmann::json& config) {
  std::vector<nlohmann::json> present;
  if (!config.contains("usb") || !config["usb"].is_array() || config["usb"].empty()) return present;
  std::vector<std::string> listed;
  try {
    if (deps_.listedSerials) listed = deps_.listedSerials();
  } catch (...) {
    listed.clear();
  }
  for (const nlohmann::json& drive : config["usb"]) {
    const std::string serial = upperSerialOf(drive.value("serial", std::string()));
    for (const std::string& s : listed)
      if (upperSerialOf(s) == serial) {
        present.push_back(drive);
        // Keeps a drive from being added twice when its serial is listed twice.
        break;
      }
  }
  return present;
}

bool BackupScheduler::driveOn(const nlohmann::json& config) const {
  if (!deps_.driveReady || !deps_.uploadToDrive || !config.is_object()) return false;
  const auto on = config.find("driveOn");
  // Only the JSON value true turns it on; a missing key, 1 or "true" does not.
  return on != config.end() && *on == true;
}

// Whether an upload is due by elapsed time. With the last success four days ago it is due at an
// interval of 3 and not at 7; with no success yet it is due at once, unless a recent failure holds
// it back.
bool BackupScheduler::driveDue(const StateJson& state, const nlohmann::json& config) const {
  const StateJson record = state.contains("drive") && state["drive"].is_object() ? state["drive"] : StateJson::object();
  const auto timeOf = [&](const char* key) -> std::optional<std::int64_t> {
    if (!record.contains(key) || !record[key].is_number()) return std::nullopt;
    return record[key].get<std::int64_t>();
  };
  const std::optional<std::int64_t> ok = timeOf("lastOkAt");
  const std::optional<std::int64_t> tried = timeOf("lastTryAt");
  const bool failed = record.contains("lastError") && !record["lastError"].is_null();
  const std::int64_t now = deps_.nowMs();
  // A failure newer than the last success holds uploads back for kDriveFailQuietMs.
  if (failed && tried && (!ok || *tried > *ok) && now - *tried < kDriveFailQuietMs) return false;
  const auto every = config.find("driveEvery");
  // Anything but 7, a missing key included, means 3 days.
  const std::int64_t everyDays = every != config.end() && *every == 7 ? 7 : 3;
  return !ok || now - *ok >= everyDays * kDayMs;
}

// Does not upload, only sets the timer that the loop turns into driveTimerJob. Once the retry has
// been used, no further timer is set here.
void BackupScheduler::checkDriveTimer(const nlohmann::json& config) {
  if (!driveOn(config) || driveRetryUsed_) return;
  if (!driveDue(state_.read(), config)) return;
  std::lock_guard g(lock_);
  // A timer already set keeps its time, so repeated runs do not push the upload back.
  if (driveTimer_ || stopping_ || !started_) return;
  // Needs no notify: this runs inside a job on the loop's thread, which looks at the timer before
  // it waits again.
  driveTimer_ = std::chrono::steady_clock::now() + deps_.driveDelay;
}

void BackupScheduler::driveTimerJob() {
  std::string failure;
  // Read anew, since Drive may have been switched off during the delay.
  const std::optional<nlohmann::json> settings = config(failure);
  if (!settings || !driveOn(*settings)) return;
  const Source source = temporarySource();
  const TargetOutcome outcome = toDrive(source, *settings);
  cleanUp(source);
  if (outcome.status != "failed" || driveRetryUsed_) return;
  // The first failure earns one retry, a second none. The retry does not ask driveDue, whose quiet
  // time after a failure would block it.
  driveRetryUsed_ = true;
  std::lock_guard g(lock_);
  if (!stopping_ && started_) driveTimer_ = std::chrono::steady_clock::now() + deps_.driveRetryDelay;
}

// Uploads the source, or takes over its failure, and updates the "drive" record field by field, so
// a failure leaves the last success in place. A "drive.consent" failure raises the reconnect
// notice, which the next successful upload clears.
TargetOutcome BackupScheduler::toDrive(const Source& source, const nlohmann::json& config) {
  std::string failure = source.failure;
  if (source.made) {
    try {
      deps_.uploadToDrive(*source.made, config);
    } catch (const std::exception& e) {
      failure = failureKeyOf(e);
    }
  }
  const std::int64_t t = deps_.nowMs();
  if (failure.empty()) {
    const std::string name = source.made->name;
    state_.update([&](StateJson& s) {
      s["drive"]["lastOkAt"] = t;
      s["drive"]["lastName"] = name;
      s["drive"]["lastTryAt"] = t;
      s["drive"]["lastError"] = nullptr;
    });
    report_.report({true, "drive", "", name, source.made->size, "", ""});
    clear(kNoticeDriveReconnect);
    return {"saved", ""};
  }
  if (failure == kWorkerUnavailable) return {"failed", failure};
  const std::string text = deps_.textOf(failure);
  if (failure == "drive.consent") raise(kNoticeDriveReconnect, "Reconnect Google Drive to keep backing up there.");
  state_.update([&](StateJson& s) {
    s["drive"]["lastTryAt"] = t;
    s["drive"]["lastError"] = text;
  });
  report_.report({false, "drive", failure, "", std::nullopt, text, ""});
  return {"failed", failure};
}

// Without a serial this is the full round: daily backup, drives, Drive timer. With one, only that
// drive is served, and only if it has no good copy today.
void BackupScheduler::run(const std::optional<std::string>& serial) {
  std::string failure;
  const std::optional<nlohmann::json> settings = config(failure);
  const StateJson state = state_.read();
  std::optional<Source> source;
  if (!serial && !doneToday(state["local"])) {
    LocalMade made = localBackup("daily", settings, failure);
    // Remembers the day so that activity() does not repeat a failed daily backup until tomorrow. A
    // worker that went away does not count.
    if (!made.result && made.failure != kWorkerUnavailable) dailyFailedDay_ = dayOf(deps_.nowMs());
    // The daily backup also serves as the source for the drives. If it failed, no temporary one is
    // made, and the drives due get the same failure.
    source = Source{made.result, made.failure, false};
  }
  // Comes after the daily backup so that unreadable settings are first recorded there as a failed
  // try.
  if (!settings) return;
  const StateJson after = state_.read();
  std::vector<nlohmann::json> drives;
  for (const nlohmann::json& drive : presentDrives(*settings)) {
    const std::string s = upperSerialOf(drive.value("serial", std::string()));
    if (serial && s != upperSerialOf(*serial)) continue;
    if (doneToday(usbStateOf(after, s))) continue;
    drives.push_back(drive);
  }
  if (!drives.empty()) {
    // The daily backup was not made in this run, so one temporary backup is made and shared by the
    // drives due.
    if (!source) source = temporarySource();
    for (const nlohmann::json& drive : drives) (void)copyTo(*source, drive);
    cleanUp(*source);
  }
  if (!serial) checkDriveTimer(*settings);
}

void BackupScheduler::start() {
  {
    std::lock_guard g(lock_);
    if (started_ || stopping_) return;
    started_ = true;
  }
  // Outside the block above because queue takes lock_, which is not recursive.
  queue([this] { run(std::nullopt); });
}

// Drops waiting jobs and the timer but keeps the thread, so start() can follow later. A running
// job goes on to its end.
void BackupScheduler::stopServices() {
  std::lock_guard g(lock_);
  started_ = false;
  driveTimer_.reset();
  jobs_.clear();
  idle_.notify_all();
}

// Starts the daily backup when the program stays open past midnight. The calling thread only
// checks the flags and the interval; the state is read on the scheduler's thread.
void BackupScheduler::activity() {
  const std::int64_t now = deps_.nowMs();
  {
    std::lock_guard g(lock_);
    if (!started_ || stopping_) return;
    if (lastCheck_ && now - *lastCheck_ < kActivityCheckMs) return;
    // Set before the job looks at anything, so calls within kActivityCheckMs queue nothing even if
    // the check finds no work.
    lastCheck_ = now;
  }
  queue([this] {
    const int today = dayOf(deps_.nowMs());
    if (dailyFailedDay_ == today) return;
    if (doneToday(state_.read()["local"])) return;
    run(std::nullopt);
  });
}

// An unknown drive is ignored. Passing the serial to run keeps an arrival from starting the daily
// backup or the Drive timer.
void BackupScheduler::onUsbArrived(const std::string& serial) {
  const std::string wanted = upperSerialOf(serial);
  {
    std::lock_guard g(lock_);
    if (!started_) return;
  }
  queue([this, wanted] {
    std::string failure;
    const std::optional<nlohmann::json> settings = config(failure);
    if (!settings || !settings->contains("usb") || !(*settings)["usb"].is_array()) return;
    for (const nlohmann::json& drive : (*settings)["usb"])
      if (upperSerialOf(drive.value("serial", std::string())) == wanted) return run(wanted);
  });
}

// Makes a local backup at closing only if the data differs from the last good local backup;
// without a stored digest it always makes one.
std::future<TargetOutcome> BackupScheduler::closeTask() {
  auto promise = std::make_shared<std::promise<TargetOutcome>>();
  auto future = promise->get_future();
  queue([this, promise] {
    TargetOutcome outcome{"skipped", ""};
    try {
      const std::string sha = deps_.dataSha();
      const StateJson local = state_.read()["local"];
      const bool same = local.contains("dataSha") && local["dataSha"].is_string() &&
                        local["dataSha"].get<std::string>() == sha;
      if (!same) {
        std::string failure;
        const std::optional<nlohmann::json> settings = config(failure);
        LocalMade made = localBackup("close", settings, failure);
        outcome = made.result ? TargetOutcome{"saved", ""} : TargetOutcome{"failed", made.failure};
      }
    } catch (const std::exception& e) {
      // Caught here because the loop would swallow the exception, and the caller would then get a
      // broken promise instead of an outcome.
      outcome = {"failed", failureKeyOf(e)};
    } catch (...) {
      outcome = {"failed", "backup.write_failed"};
    }
    promise->set_value(outcome);
  });
  return future;
}

// Goes to all targets at once, whatever was already done today or is due.
std::future<nlohmann::json> BackupScheduler::backupNow() {
  auto promise = std::make_shared<std::promise<nlohmann::json>>();
  auto future = promise->get_future();
  queue([this, promise] {
    std::string failure;
    const std::optional<nlohmann::json> settings = config(failure);
    LocalMade made = localBackup("manual", settings, failure);
    nlohmann::json usb = nlohmann::json::object();
    TargetOutcome drive{"skipped", ""};
    if (settings) {
      std::vector<nlohmann::json> present = presentDrives(*settings);
      // Configured drives start as skipped; those present are overwritten below, so an unplugged
      // drive still shows in the answer.
      if (settings->contains("usb") && (*settings)["usb"].is_array())
        for (const nlohmann::json& d : (*settings)["usb"])
          usb[upperSerialOf(d.value("serial", std::string()))] = TargetOutcome{"skipped", ""}.toJson();
      const bool toCloud = driveOn(*settings);
      if (!present.empty() || toCloud) {
        // Not temporary, so cleanUp leaves the file. If the local backup failed, its failure
        // becomes the outcome for the drives and Drive too.
        const Source source{made.result, made.failure, false};
        for (const nlohmann::json& d : present)
          usb[upperSerialOf(d.value("serial", std::string()))] = copyTo(source, d).toJson();
        if (toCloud) drive = toDrive(source, *settings);
        cleanUp(source);
      }
    }
    const TargetOutcome local =
        made.result ? TargetOutcome{"saved", ""} : TargetOutcome{"failed", made.failure};
    promise->set_value(nlohmann::json{{"local", local.toJson()},
                                      {"usb", std::move(usb)},
                                      {"drive", drive.toJson()}});
  });
  return future;
}

// Waits for the backup on the calling thread, past the queue, and touches no state, report or
// notice. The caller gets the failure as a text to show.
nlohmann::json BackupScheduler::beforeJoinBackup() {
  std::string failure;
  try {
    const std::optional<nlohmann::json> settings = config(failure);
    if (settings) {
      BackupOutcome outcome =
          deps_.makeBackup({"local", "before-join", deps_.localFolder(*settings)});
      if (outcome.result) return {{"ok", true}};
      failure = failureKeyOf(outcome.failure);
    }
  } catch (const std::exception& e) {
    failure = failureKeyOf(e);
  }
  return {{"ok", false}, {"message", deps_.textOf(failure)}};
}

}  // namespace vorn::host::backup
