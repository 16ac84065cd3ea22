// The backup scheduler, its state store and its report, on a pinned clock (local time pinned
// to UTC), with the pipeline, the drives and the worker stood in by small recorders: what is
// checked is which backups and copies the scheduler asks for, and the state, notices and
// reports it leaves.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <mutex>
#include <thread>

#include "backup/autostart.hpp"
#include "backup/backup_state.hpp"
#include "backup/scheduler.hpp"
#include "core/command.hpp"
#include "data/messages.hpp"
#include "temp_dir.hpp"

namespace vorn::host::backup {
namespace {

using nlohmann::json;

std::int64_t at(int day, int h, int m, int s = 0) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 2;  // March
  t.tm_mday = day;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  return static_cast<std::int64_t>(timegm(&t)) * 1000;
}

const std::string kMarker = "0123456789abcdef0123456789abcdef";

json driveOf(const std::string& serial) {
  return json{{"serial", serial}, {"label", "Stick"}, {"size", 8}, {"markerId", kMarker}};
}

// Everything the scheduler reaches, recorded.
struct Bench {
  // driveReady: the build's cloud-drive switch (off in every build we ship).
  explicit Bench(bool driveReady = false) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    BackupScheduler::Deps d;
    d.nowMs = [this] { return now.load(); };
    d.readConfig = [this] {
      std::lock_guard g(lock);
      return config;
    };
    d.localFolder = [](const json&) { return std::string("/backups"); };
    d.tempFolder = [] { return std::string("/temp"); };
    d.makeBackup = [this](const BackupRequest& r) {
      std::lock_guard g(lock);
      const std::time_t seconds = static_cast<std::time_t>(now.load() / 1000);
      std::tm local{};
      localtime_r(&seconds, &local);
      const std::string name = backupFileName(local, pcPart("Till 1"), r.reason);
      requests.push_back(r.target + " " + r.reason + " " + name);
      if (!failNext.empty()) {
        std::string failure = failNext;
        failNext.clear();
        return BackupOutcome{std::nullopt, failure};
      }
      BackupResult result;
      result.name = name;
      result.path = r.folder + "/" + name;
      result.size = 4096;
      result.dataSha = dataSha;
      result.lowDisk = lowDisk;
      return BackupOutcome{result, ""};
    };
    d.dataSha = [this] {
      std::lock_guard g(lock);
      return dataSha;
    };
    d.listedSerials = [this] {
      std::lock_guard g(lock);
      return plugged;
    };
    d.copyToUsb = [this](const std::string& from, const std::string& name, const json& descriptor) {
      std::lock_guard g(lock);
      copies.push_back(descriptor["serial"].get<std::string>() + " " + from + " " + name);
      if (!copyFailure.empty()) throw CommandFailure(copyFailure);
    };
    d.deleteFile = [this](const std::string& path) {
      std::lock_guard g(lock);
      deleted.push_back(path);
    };
    d.notice = [this](const BackupNotice& n) {
      std::lock_guard g(lock);
      notices.push_back((n.raised ? "raise " + n.id + " " + n.tone + ": " + n.text : "clear " + n.id));
    };
    d.sendReport = [this](const json& body) {
      std::lock_guard g(lock);
      reports.push_back(body);
    };
    d.textOf = [](const std::string& key) { return data::messageText(key); };
    d.driveReady = driveReady;
    d.uploadToDrive = [this](const BackupResult& made, const json&) {
      std::lock_guard g(lock);
      uploads.push_back(made.path);
      if (!driveFailure.empty()) throw CommandFailure(driveFailure);
    };
    d.driveDelay = std::chrono::milliseconds(40);
    d.driveRetryDelay = std::chrono::milliseconds(120);
    scheduler = std::make_unique<BackupScheduler>(std::move(d), store);
  }

  json local() { return json::parse(store.read()["local"].dump()); }
  json usb(const std::string& serial) { return json::parse(store.read()["usb"][serial].dump()); }
  std::vector<std::string> takeRequests() {
    scheduler->waitIdle();
    std::lock_guard g(lock);
    return std::exchange(requests, {});
  }
  std::vector<std::string> takeCopies() {
    scheduler->waitIdle();
    std::lock_guard g(lock);
    return std::exchange(copies, {});
  }
  std::vector<std::string> takeNotices() {
    scheduler->waitIdle();
    std::lock_guard g(lock);
    return std::exchange(notices, {});
  }

  std::mutex lock;
  std::atomic<std::int64_t> now{at(4, 18, 0)};
  json config = json{{"folder", nullptr}, {"usb", json::array()}};
  std::string dataSha = "sha-1";
  std::string failNext;
  bool lowDisk = false;
  std::vector<std::string> plugged;
  std::string copyFailure;
  // Waits (at most 5 s) until the drive has seen `n` uploads; answers them.
  std::vector<std::string> uploadsAfter(std::size_t n) {
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard g(lock);
        if (uploads.size() >= n) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    scheduler->waitIdle();
    std::lock_guard g(lock);
    return uploads;
  }
  json driveRecord() { return json::parse(store.read()["drive"].dump()); }

  std::vector<std::string> requests, copies, deleted, notices, uploads;
  std::string driveFailure;
  std::vector<json> reports;
  std::string fileText;
  BackupStateStore store{[this]() -> std::optional<std::string> {
                           if (fileText.empty()) return std::nullopt;
                           return fileText;
                         },
                         [this](const std::string& text) { fileText = text; }};
  std::unique_ptr<BackupScheduler> scheduler;
};

const std::string kTill = "Vorn-POS-Backup_Till 1_";

TEST(BackupScheduler, DailyBackupAtTheFirstActivityOfTheDay) {
  Bench b;
  // Before the services start, activity is not listened to.
  b.scheduler->activity();
  EXPECT_EQ(b.takeRequests(), std::vector<std::string>{});

  b.scheduler->start();
  EXPECT_EQ(b.takeRequests(), std::vector<std::string>{"local daily " + kTill + "04Mar2026_180000.vbk"});
  b.scheduler->start();  // once only
  EXPECT_EQ(b.takeRequests(), std::vector<std::string>{});

  // The first activity after midnight makes the day's backup.
  b.now = at(5, 0, 0, 10);
  b.scheduler->activity();
  EXPECT_EQ(b.takeRequests(), std::vector<std::string>{"local daily " + kTill + "05Mar2026_000010.vbk"});
  EXPECT_EQ(b.local()["lastOkAt"], at(5, 0, 0, 10));
  EXPECT_EQ(b.local()["lastName"], kTill + "05Mar2026_000010.vbk");
  // 30 seconds later the check is not even made; a minute later the backup is done.
  b.now = at(5, 0, 0, 40);
  b.scheduler->activity();
  b.now = at(5, 0, 1, 20);
  b.scheduler->activity();
  EXPECT_EQ(b.takeRequests(), std::vector<std::string>{});
  // The successes went out as reports, each with its file name and size.
  ASSERT_EQ(b.reports.size(), 2u);
  EXPECT_EQ(b.reports[1], (json{{"ok", true}, {"target", "local"}, {"fileName", kTill + "05Mar2026_000010.vbk"}, {"size", 4096}}));
}

TEST(BackupScheduler, ABackupCutShortByTheClosingWorkerIsNoFailedTry) {
  Bench b;
  b.now = at(5, 8, 0);
  b.failNext = "worker.unavailable";
  b.scheduler->start();
  EXPECT_EQ(b.takeRequests().size(), 1u);
  // Nothing recorded, shown or reported...
  EXPECT_EQ(b.takeNotices(), std::vector<std::string>{});
  EXPECT_EQ(b.reports, std::vector<json>{});
  EXPECT_EQ(b.local()["lastTryAt"], nullptr);
  EXPECT_EQ(b.local()["lastError"], nullptr);
  // ...so the day's backup is still to make at the next chance.
  b.now = at(5, 9, 0);
  b.scheduler->activity();
  EXPECT_EQ(b.takeRequests(), std::vector<std::string>{"local daily " + kTill + "05Mar2026_090000.vbk"});
  EXPECT_EQ(b.local()["lastOkAt"], at(5, 9, 0));
}

// The services stop with the shell's data client: no activity or drive arrival is acted on
// until they start again.
TEST(BackupScheduler, StoppedServicesIgnoreActivityAndArrivalsUntilStartedAgain) {
  Bench b;
  b.config["usb"] = json::array({driveOf("1A2B3C4D")});
  b.plugged = {"1A2B3C4D"};
  b.now = at(5, 8, 0);
  b.scheduler->start();
  EXPECT_EQ(b.takeRequests(), std::vector<std::string>{"local daily " + kTill + "05Mar2026_080000.vbk"});
  EXPECT_EQ(b.takeCopies().size(), 1u);

  // The next day, with the services stopped, neither activity nor the drive makes a backup.
  b.scheduler->stopServices();
  b.now = at(6, 9, 0);
  b.scheduler->activity();
  b.scheduler->onUsbArrived("1A2B3C4D");
  EXPECT_EQ(b.takeRequests(), std::vector<std::string>{});
  EXPECT_EQ(b.takeCopies(), std::vector<std::string>{});

  // Started again, they make the day's backup and copy.
  b.now = at(6, 9, 5);
  b.scheduler->start();
  EXPECT_EQ(b.takeRequests(), std::vector<std::string>{"local daily " + kTill + "06Mar2026_090500.vbk"});
  EXPECT_EQ(b.takeCopies().size(), 1u);
}

TEST(BackupScheduler, DiskLowRaisesTheDangerNoticeAndIsNotRetriedThatDay) {
  Bench b;
  b.now = at(5, 8, 0);
  b.failNext = "backup.disk_low";
  b.scheduler->start();
  EXPECT_EQ(b.takeRequests().size(), 1u);
  const std::string text = data::messageText("backup.disk_low");
  EXPECT_EQ(text, "Backups stopped: less than 5 GB free on this disk. Delete old backups or choose another folder.");
  EXPECT_EQ(b.takeNotices(), std::vector<std::string>{"raise backup-disk-low danger: " + text});
  EXPECT_EQ(b.store.read()["diskLowAt"], at(5, 8, 0));
  EXPECT_EQ(b.local()["lastError"], text);
  EXPECT_EQ(b.local()["lastOkAt"], nullptr);
  EXPECT_EQ(b.reports, (std::vector<json>{{{"ok", false}, {"target", "local"}, {"error", text}, {"reason", "disk_low"}}}));

  // Activity later that day does not try again.
  b.now = at(5, 12, 0);
  b.scheduler->activity();
  EXPECT_EQ(b.takeRequests(), std::vector<std::string>{});
  // The next day it does; a success clears both notices.
  b.now = at(6, 7, 30);
  b.scheduler->activity();
  EXPECT_EQ(b.takeRequests(), std::vector<std::string>{"local daily " + kTill + "06Mar2026_073000.vbk"});
  EXPECT_EQ(b.takeNotices(), (std::vector<std::string>{"clear backup-failed", "clear backup-disk-low"}));
  EXPECT_EQ(b.store.read()["diskLowAt"], nullptr);

  // Any other failure raises the warning with its text.
  b.now = at(7, 7, 30);
  b.failNext = "backup.verify_failed";
  b.scheduler->activity();
  EXPECT_EQ(b.takeNotices(), std::vector<std::string>{"raise backup-failed warn: The backup did not save. " +
                                                      data::messageText("backup.verify_failed")});
}

TEST(BackupScheduler, ManualBackupMakesTheDailyOneUnnecessaryAndSkipsUnpluggedDrives) {
  Bench b;
  b.config["usb"] = json::array({driveOf("1A2B3C4D")});
  b.now = at(5, 9, 0);
  json outcomes = b.scheduler->backupNow().get();
  EXPECT_EQ(outcomes, (json{{"local", {{"status", "saved"}}},
                            {"usb", {{"1A2B3C4D", {{"status", "skipped"}}}}},
                            {"drive", {{"status", "skipped"}}}}));
  EXPECT_EQ(b.takeRequests(), std::vector<std::string>{"local manual " + kTill + "05Mar2026_090000.vbk"});
  b.now = at(5, 9, 5);
  b.scheduler->start();
  b.now = at(5, 9, 7);
  b.scheduler->activity();
  EXPECT_EQ(b.takeRequests(), std::vector<std::string>{});
  EXPECT_EQ(b.takeCopies(), std::vector<std::string>{});

  b.failNext = "backup.disk_full";
  outcomes = b.scheduler->backupNow().get();
  EXPECT_EQ(outcomes["local"], (json{{"status", "failed"}, {"error", "backup.disk_full"}}));
}

TEST(BackupScheduler, CloseBackupOnlyAfterAChange) {
  Bench b;
  b.now = at(5, 9, 0);
  b.scheduler->start();
  EXPECT_EQ(b.takeRequests().size(), 1u);

  b.now = at(5, 18, 30, 5);
  EXPECT_EQ(b.scheduler->closeTask().get().status, "skipped");
  EXPECT_EQ(b.takeRequests(), std::vector<std::string>{});

  b.dataSha = "sha-after-a-sale";
  EXPECT_EQ(b.scheduler->closeTask().get().status, "saved");
  EXPECT_EQ(b.takeRequests(), std::vector<std::string>{"local close " + kTill + "05Mar2026_183005.vbk"});
  EXPECT_EQ(b.local()["dataSha"], "sha-after-a-sale");

  // A failed close backup ends the task all the same, with its outcome.
  b.dataSha = "sha-after-another-sale";
  b.failNext = "backup.write_failed";
  TargetOutcome failed = b.scheduler->closeTask().get();
  EXPECT_EQ(failed.status, "failed");
  EXPECT_EQ(failed.error, "backup.write_failed");
}

TEST(BackupScheduler, BeforeJoinBackupAnswersOkOrTheFailuresText) {
  Bench b;
  b.now = at(5, 9, 0);
  EXPECT_EQ(b.scheduler->beforeJoinBackup(), (json{{"ok", true}}));
  b.failNext = "backup.disk_full";
  EXPECT_EQ(b.scheduler->beforeJoinBackup(),
            (json{{"ok", false}, {"message", data::messageText("backup.disk_full")}}));
  b.failNext = "the disk said no";
  EXPECT_EQ(b.scheduler->beforeJoinBackup(),
            (json{{"ok", false}, {"message", data::messageText("backup.write_failed")}}));
  EXPECT_EQ(b.takeRequests(), (std::vector<std::string>(3, "local before-join " + kTill + "05Mar2026_090000_Before-join.vbk")));
  // It is no daily, close or manual backup: the state is left as it was.
  EXPECT_EQ(b.local()["lastTryAt"], nullptr);
}

TEST(BackupScheduler, ADriveGetsOneCopyADayOnArrivalAndAnotherOnRequest) {
  Bench b;
  b.config["usb"] = json::array({driveOf("1A2B3C4D")});
  b.now = at(5, 8, 0);
  b.scheduler->start();  // the day's local backup; the drive is not plugged in
  EXPECT_EQ(b.takeRequests().size(), 1u);
  EXPECT_EQ(b.takeCopies(), std::vector<std::string>{});

  // Plugged in at 10:00: a temporary backup is the source, copied, then deleted.
  b.now = at(5, 10, 0);
  b.plugged = {"1A2B3C4D", "99999999"};
  b.scheduler->onUsbArrived("1a2b3c4d");
  EXPECT_EQ(b.takeRequests(), std::vector<std::string>{"temp manual " + kTill + "05Mar2026_100000.vbk"});
  EXPECT_EQ(b.takeCopies(), std::vector<std::string>{"1A2B3C4D /temp/" + kTill + "05Mar2026_100000.vbk " + kTill +
                                                     "05Mar2026_100000.vbk"});
  EXPECT_EQ(b.deleted, std::vector<std::string>{"/temp/" + kTill + "05Mar2026_100000.vbk"});
  EXPECT_EQ(b.usb("1A2B3C4D"), (json{{"lastOkAt", at(5, 10, 0)}, {"lastName", kTill + "05Mar2026_100000.vbk"},
                                     {"lastTryAt", at(5, 10, 0)}, {"lastError", nullptr}}));

  // Again at 11:00: nothing. A drive that is not chosen: nothing.
  b.now = at(5, 11, 0);
  b.scheduler->onUsbArrived("1A2B3C4D");
  b.scheduler->onUsbArrived("99999999");
  EXPECT_EQ(b.takeRequests(), std::vector<std::string>{});
  EXPECT_EQ(b.takeCopies(), std::vector<std::string>{});

  // "Backup now" copies its own backup to it again; no temporary file.
  json outcomes = b.scheduler->backupNow().get();
  EXPECT_EQ(outcomes["usb"], (json{{"1A2B3C4D", {{"status", "saved"}}}}));
  EXPECT_EQ(b.takeCopies(), std::vector<std::string>{"1A2B3C4D /backups/" + kTill + "05Mar2026_110000.vbk " +
                                                     kTill + "05Mar2026_110000.vbk"});
  EXPECT_EQ(b.deleted.size(), 1u);

  // The next day the copy fails: the last good copy stays in the drive's state.
  b.now = at(6, 10, 0);
  b.copyFailure = "backup.usb_rechoose";
  b.scheduler->onUsbArrived("1A2B3C4D");
  b.scheduler->waitIdle();
  EXPECT_EQ(b.usb("1A2B3C4D"), (json{{"lastOkAt", at(5, 11, 0)}, {"lastName", kTill + "05Mar2026_110000.vbk"},
                                     {"lastTryAt", at(6, 10, 0)}, {"lastError", "Choose the USB drive again."}}));
  EXPECT_EQ(b.takeCopies().size(), 1u);
  // A failed source passes its failure to the copy; the drive is not asked.
  b.copyFailure.clear();
  b.now = at(7, 10, 0);
  b.failNext = "backup.disk_full";
  b.scheduler->onUsbArrived("1A2B3C4D");
  EXPECT_EQ(b.takeCopies(), std::vector<std::string>{});
  EXPECT_EQ(b.usb("1A2B3C4D")["lastError"], data::messageText("backup.disk_full"));
  EXPECT_EQ(b.usb("1A2B3C4D")["lastOkAt"], at(5, 11, 0));
}

TEST(BackupReport, TheSameFailureIsSentOnceIn12Hours) {
  std::string file;
  BackupStateStore store([] { return std::optional<std::string>(); }, [&](const std::string& t) { file = t; });
  std::int64_t now = 0;
  std::vector<json> sent;
  BackupReport report(store, [&] { return now; }, [&](const json& body) { sent.push_back(body); });
  BackupReport::Input failure{false, "usb", "backup.usb_gone", "", std::nullopt, std::string(400, 'e'), ""};
  for (auto [h, m] : std::vector<std::pair<int, int>>{{8, 0}, {14, 0}, {20, 1}}) {
    now = at(5, h, m);
    report.report(failure);
  }
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], (json{{"ok", false}, {"target", "usb"}, {"error", std::string(300, 'e')}}));
  EXPECT_EQ(json::parse(file)["reportedAt"], (json{{"usb:backup.usb_gone", at(5, 20, 1)}}));

  // Keys: the reason when given, else the failure's key, else "error". Successes always go.
  EXPECT_EQ(BackupReport::keyOf({false, "local", "backup.disk_low", "", {}, "", "disk_low"}), "local:disk_low");
  EXPECT_EQ(BackupReport::keyOf({false, "drive", "", "", {}, "", ""}), "drive:error");
  BackupReport::Input ok{true, "local", "", std::string(130, 'n') + ".vbk", 10, "", ""};
  report.report(ok);
  report.report(ok);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[3]["fileName"], std::string(120, 'n'));
}

TEST(BackupState, StoredTextsReadAsTheStartingStateOrOverlaid) {
  const std::string starting = stateText(startingState());
  EXPECT_EQ(starting,
            R"({"local":{"lastOkAt":null,"lastName":null,"lastTryAt":null,"lastError":null,"dataSha":null},)"
            R"("drive":{"lastOkAt":null,"lastName":null,"lastTryAt":null,"lastError":null},"usb":{},)"
            R"("diskLowAt":null,"reportedAt":{}})");
  for (const char* text : {"", "not json", "[]", R"({"local":{},"drive":{},"usb":[],"reportedAt":{}})",
                           R"({"local":null,"drive":{},"usb":{},"reportedAt":{}})",
                           R"({"local":{},"drive":{},"usb":{}})"})
    EXPECT_EQ(stateText(readState(std::string(text))), starting) << text;
  EXPECT_EQ(stateText(readState(std::nullopt)), starting);

  const StateJson read = readState(std::string(
      R"({"zzz":1,"reportedAt":{"local:disk_low":5},"diskLowAt":"soon","usb":{"1A2B3C4D":{"lastOkAt":7}},)"
      R"("drive":{"lastError":"x"},"local":{"lastOkAt":3,"extra":true}})"));
  EXPECT_EQ(stateText(read),
            R"({"local":{"lastOkAt":3,"lastName":null,"lastTryAt":null,"lastError":null,"dataSha":null,"extra":true},)"
            R"("drive":{"lastOkAt":null,"lastName":null,"lastTryAt":null,"lastError":"x"},)"
            R"("usb":{"1A2B3C4D":{"lastOkAt":7}},"diskLowAt":null,"reportedAt":{"local:disk_low":5}})");
}

TEST(BackupState, UpdatesRunInTurnAndAFailedOneChangesNothing) {
  int loads = 0;
  std::vector<std::string> written;
  bool saveFails = false;
  BackupStateStore store(
      [&] {
        ++loads;
        return std::optional<std::string>(R"({"local":{"lastOkAt":1},"drive":{},"usb":{},"reportedAt":{}})");
      },
      [&](const std::string& t) {
        if (saveFails) throw std::runtime_error("disk");
        written.push_back(t);
      });
  EXPECT_EQ(store.snapshot()["local"]["lastOkAt"], nullptr);  // nothing read yet
  std::vector<std::int64_t> heard;
  auto unsubscribe = store.subscribe([&](const StateJson& s) { heard.push_back(s["local"]["lastOkAt"].get<std::int64_t>()); });
  EXPECT_THROW(store.update([](StateJson& s) {
                 s["local"]["lastOkAt"] = 99;
                 throw std::runtime_error("no");
               }),
               std::runtime_error);
  EXPECT_EQ(store.read()["local"]["lastOkAt"], 1);
  saveFails = true;
  store.update([](StateJson& s) { s["local"]["lastOkAt"] = s["local"]["lastOkAt"].get<int>() + 1; });
  saveFails = false;
  store.update([](StateJson& s) { s["local"]["lastOkAt"] = s["local"]["lastOkAt"].get<int>() + 1; });
  unsubscribe();
  store.update([](StateJson& s) { s["local"]["lastOkAt"] = 10; });
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(heard, (std::vector<std::int64_t>{2, 3}));
  ASSERT_EQ(written.size(), 2u);  // the failed write is not retried alone: the next one holds it all
  EXPECT_EQ(json::parse(written[0])["local"]["lastOkAt"], 3);
  EXPECT_EQ(store.snapshot()["local"]["lastOkAt"], 10);
}

TEST(BackupNames, PcNamesKeepLettersDigitsSpacesAndDashes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Front # Desk / 2", "Front  Desk  2"},
      {"#/!?.", "PC"},
      {std::string(50, 'k'), std::string(40, 'k')},
      {"Kasse € 3 ™", "Kasse  3"},
      {"கடை 2 · முன்", "கடை 2  முன்"},
  };
  for (const auto& [name, part] : cases) EXPECT_EQ(pcPart(name), part) << name;
}

TEST(Autostart, TheEntryIsWrittenAndRemovedInTheUsersConfigFolder) {
  testing::TempDir dir;
  const char* before = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = before ? before : "";
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  const auto entry = dir.path() / "autostart" / "com.vorntarvik.pos.desktop";
  EXPECT_EQ(autostartEntryPath(), entry);
  EXPECT_FALSE(autostartEnabled());

  setAutostart(true, "/opt/VORN POS/vorn-pos");
  EXPECT_TRUE(autostartEnabled());
  std::ifstream in(entry);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nExec=\"/opt/VORN POS/vorn-pos\" --minimized\n"), std::string::npos) << text;

  setAutostart(false, "");
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(autostartEnabled());
  setAutostart(false, "");  // already off: no failure

  // A folder that cannot be made refuses with the failure's key.
  std::ofstream(dir.path() / "blocked") << "a file";
  ::setenv("XDG_CONFIG_HOME", (dir.path() / "blocked").c_str(), 1);
  try {
    setAutostart(true, "/usr/bin/vorn-pos");
    ADD_FAILURE() << "no failure";
  } catch (const CommandFailure& f) {
    EXPECT_STREQ(f.what(), "backup.autostart_failed");
  }
  EXPECT_EQ(autostartEntryText("/usr/bin/vorn-pos").find("Exec=/usr/bin/vorn-pos --minimized\n") != std::string::npos, true);
  if (before) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}

// Off (the shipped builds), the drive is never called, even with the settings' driveOn: no
// timer, and "Backup now" reports it skipped.
TEST(BackupScheduler, TheDriveSwitchedOffIsNeverCalled) {
  Bench b;
  b.config["driveOn"] = true;
  b.scheduler->start();
  (void)b.takeRequests();
  EXPECT_EQ(b.scheduler->backupNow().get()["drive"], (json{{"status", "skipped"}}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(b.uploadsAfter(0), std::vector<std::string>{});
  EXPECT_EQ(b.driveRecord()["lastTryAt"], nullptr);
}

TEST(BackupScheduler, TheDriveJobUploadsAFreshCopyWhenDueAndBackupNowToo) {
  Bench b(true);
  b.config["driveOn"] = true;
  b.now = at(5, 8, 0);
  b.scheduler->start();
  // The run's local backup, then (after the timer) a temporary copy for the drive, deleted.
  EXPECT_EQ(b.uploadsAfter(1), std::vector<std::string>{"/temp/" + kTill + "05Mar2026_080000.vbk"});
  EXPECT_EQ(b.takeRequests(), (std::vector<std::string>{"local daily " + kTill + "05Mar2026_080000.vbk",
                                                        "temp manual " + kTill + "05Mar2026_080000.vbk"}));
  EXPECT_EQ(b.deleted, std::vector<std::string>{"/temp/" + kTill + "05Mar2026_080000.vbk"});
  EXPECT_EQ(b.driveRecord(), (json{{"lastOkAt", at(5, 8, 0)}, {"lastName", kTill + "05Mar2026_080000.vbk"},
                                   {"lastTryAt", at(5, 8, 0)}, {"lastError", nullptr}}));
  EXPECT_EQ(b.reports.back(), (json{{"ok", true}, {"target", "drive"}, {"fileName", kTill + "05Mar2026_080000.vbk"}, {"size", 4096}}));

  // "Backup now" sends its own backup along.
  b.now = at(5, 9, 0);
  EXPECT_EQ(b.scheduler->backupNow().get()["drive"], (json{{"status", "saved"}}));
  EXPECT_EQ(b.uploadsAfter(2).back(), "/backups/" + kTill + "05Mar2026_090000.vbk");

  // Done two days ago with a 3-day interval: not due, no timer; on the third day, due.
  b.now = at(7, 9, 0);
  b.scheduler->stopServices();
  b.scheduler->start();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(b.uploadsAfter(2).size(), 2u);
  b.now = at(8, 9, 0);
  b.scheduler->stopServices();
  b.scheduler->start();
  EXPECT_EQ(b.uploadsAfter(3).size(), 3u);
}

TEST(BackupScheduler, AFailedDriveJobIsRetriedOnceAndConsentRaisesItsNotice) {
  Bench b(true);
  b.config["driveOn"] = true;
  b.driveFailure = "drive.consent";
  b.now = at(5, 8, 0);
  b.scheduler->start();
  // The job and its one retry; no third try in this scheduler's life.
  EXPECT_EQ(b.uploadsAfter(2).size(), 2u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(b.uploadsAfter(2).size(), 2u);
  const json record = b.driveRecord();
  EXPECT_EQ(record["lastOkAt"], nullptr);
  EXPECT_EQ(record["lastError"], data::messageText("drive.consent"));
  const auto notices = b.takeNotices();
  EXPECT_NE(std::find(notices.begin(), notices.end(),
                      "raise backup-drive-reconnect warn: Reconnect Google Drive to keep backing up there."),
            notices.end());
  // The same failure is reported once within its quiet time.
  int driveReports = 0;
  for (const json& r : b.reports) driveReports += r["target"] == "drive";
  EXPECT_EQ(driveReports, 1);
  EXPECT_EQ(b.scheduler->backupNow().get()["drive"], (json{{"status", "failed"}, {"error", "drive.consent"}}));
}

}  // namespace
}  // namespace vorn::host::backup
