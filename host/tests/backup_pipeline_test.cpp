// The backup pipeline against a real data worker over a real shop file: the export handed to
// the host in process, the names on a pinned clock, the disk rules per reason, the merging of
// waiting requests, and the worker's check of the written file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <future>
#include <mutex>
#include <thread>

#include "areas/all_areas.hpp"
#include "backup/backup_files.hpp"
#include "backup/backup_service.hpp"
#include "backup/pipeline.hpp"
#include "backup/trusted_folders.hpp"
#include "core/call.hpp"
#include "core/chosen_paths.hpp"
#include "core/states.hpp"
#include "core/worker_operations.hpp"
#include "data/worker.hpp"
#include "store_test_support.hpp"

namespace vorn::host::pipeline_test {
namespace {

using namespace vorn::host::testing;
using namespace backup;
using nlohmann::json;

class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
    ::tzset();
  }
  ~EnvVar() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
    ::tzset();
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// 5 March 2026, 14:30:05 UTC.
constexpr std::int64_t kPinned = 1'772'721'005'000;
constexpr const char* kFirstName = "Vorn-POS-Backup_Till 1_05Mar2026_143005.vbk";

std::tm utc(int year, int month, int day, int h, int m, int s) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  return t;
}

TEST(BackupNames, FollowTheReasonAndThePcName) {
  const std::tm at = utc(2026, 3, 5, 14, 30, 5);
  struct Case {
    std::string pc, reason, name;
  } cases[] = {
      {"Till 1", "manual", kFirstName},
      {"Till 1", "daily", kFirstName},
      {"Till 1", "before-join", "Vorn-POS-Backup_Till 1_05Mar2026_143005_Before-join.vbk"},
      {"Till 1", "before-restore", "Before-restore_20260305-143005.vbk"},
      // Marks and dots go, letters beyond ASCII stay, 40 characters at most, then trimmed.
      {"  Kasse.Nr/2 (Süd)  ", "manual", "Vorn-POS-Backup_KasseNr2 Süd_05Mar2026_143005.vbk"},
      {"./:*", "manual", "Vorn-POS-Backup_PC_05Mar2026_143005.vbk"},
      {std::string(39, 'a') + " b", "manual",
       "Vorn-POS-Backup_" + std::string(39, 'a') + "_05Mar2026_143005.vbk"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(backupFileName(at, pcPart(c.pc), c.reason), c.name) << c.pc << " " << c.reason;
  EXPECT_EQ(backupFileName(utc(2026, 12, 31, 9, 5, 7), "PC", "close"),
            "Vorn-POS-Backup_PC_31Dec2026_090507.vbk");
  EXPECT_EQ(numberedName(kFirstName, 1), kFirstName);
  EXPECT_EQ(numberedName(kFirstName, 2), "Vorn-POS-Backup_Till 1_05Mar2026_143005-2.vbk");
  EXPECT_EQ(numberedName("Before-restore_20260305-143005.vbk", 30),
            "Before-restore_20260305-143005-30.vbk");
}

// The host's backup feature over a worker of its own with a new shop.
class BackupPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(backups);
    // The machine's own free space is not the test's: every disk has room unless a test says.
    pretendFreeSpace(std::uint64_t{1} << 40);
    if (wiresAtStart()) wire();
  }
  virtual bool wiresAtStart() const { return true; }
  void wire() {
    states.manage<ChosenPaths>();
    states.manage<BackupFolders>(app);
    BackupPipeline::Deps deps;
    deps.appFolder = app;
    deps.worker = &operations;
    deps.nowMs = [this] { return now.load(); };
    deps.pcName = [] { return std::string("Till 1"); };
    pipeline = &states.manage<BackupPipeline>(std::move(deps));
    host.states = &states;
    served = serveChosenBackupPath(*calls, host);
    for (auto& s : serveImageHandover(*calls, host)) served.push_back(std::move(s));
    served.push_back(
        calls->serve("mirror.list", [](json, data::HostReply r) { r.resolve(json::array()); }));
    served.push_back(
        calls->serve("pictures.read", [](json, data::HostReply r) { r.resolve(json::array()); }));
    data::WorkerOptions options;
    options.databasePath = tmp.path() / "db" / "vorn.db";
    fs::create_directories(options.databasePath.parent_path());
    options.areas = areas::allAreas();
    options.hostCalls = calls;
    options.log = [](std::string_view) {};
    options.sink = [](json) {};
    worker = std::make_unique<data::Worker>(std::move(options));
    worker->post({{"kind", "start"}});
    operations.connect([w = worker.get()](bool command, std::string name, json args,
                                          std::function<void(const json&)> answered) {
      w->ask(command, std::move(name), std::move(args), std::move(answered));
    });
  }
  void TearDown() override {
    pretendFreeSpace(std::nullopt);
    operations.disconnect();
  }

  BackupRequest request(std::string reason, std::string target = "local") {
    return BackupRequest{std::move(target), std::move(reason), backups.string()};
  }
  // The outcome's failure key, or "" for a result.
  std::string failureOf(BackupRequest r) {
    try {
      pipeline->makeBackupAndWait(std::move(r));
      return "";
    } catch (const CommandFailure& e) {
      return e.what();
    }
  }
  json listed() { return listFolder(requireTrustedFolder(app, backups.string()), false); }
  static void runSql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }

  TempDir tmp;
  fs::path app = tmp.path() / "app";
  fs::path home = tmp.path() / "home";
  EnvVar homeVar{"HOME", home.string()};
  EnvVar dataVar{"XDG_DATA_HOME", (home / ".local/share").string()};
  EnvVar zone{"TZ", "UTC"};
  fs::path backups = home / "VORN POS Backups";
  std::atomic<std::int64_t> now{kPinned};
  std::shared_ptr<data::HostCalls> calls = std::make_shared<data::HostCalls>();
  std::vector<data::HostCalls::Serving> served;
  WorkerOperations operations;
  ManagedStates states;
  HostContext host;
  BackupPipeline* pipeline = nullptr;
  std::unique_ptr<data::Worker> worker;
};

TEST_F(BackupPipelineTest, WritesAVerifiedBackupAndNumbersTakenNames) {
  BackupResult first = pipeline->makeBackupAndWait(request("manual"));
  EXPECT_EQ(first.name, kFirstName);
  EXPECT_EQ(first.path, (backups / kFirstName).string());
  EXPECT_FALSE(first.lowDisk);
  EXPECT_EQ(first.size, fs::file_size(backups / kFirstName));
  int dir = ::open(backups.c_str(), O_RDONLY | O_DIRECTORY);
  EXPECT_EQ(hashFile(dir, kFirstName).sha256, first.sha256);
  ::close(dir);
  // The pictures table makes the file differ from the data alone.
  EXPECT_NE(first.sha256, first.dataSha);
  EXPECT_EQ(first.counts["organization"], 1);
  EXPECT_GT(first.migration, 0);
  json rows = listed();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["name"], kFirstName);
  EXPECT_EQ(rows[0]["verified"], true) << rows[0].dump();

  // In the same second: "-2" comes next; with "-2" to "-29" taken as well, "-30" is the last.
  EXPECT_EQ(pipeline->makeBackupAndWait(request("manual")).name, numberedName(kFirstName, 2));
  for (int n = 3; n <= 29; ++n) spit(backups / numberedName(kFirstName, n), "taken");
  EXPECT_EQ(pipeline->makeBackupAndWait(request("manual")).name, numberedName(kFirstName, 30));
  EXPECT_EQ(failureOf(request("manual")), "backup.exists");
  EXPECT_FALSE(fs::exists(backups / (std::string(kFirstName) + ".part")));

  // A new second starts from the plain name again.
  now += 1000;
  EXPECT_EQ(pipeline->makeBackupAndWait(request("manual")).name,
            "Vorn-POS-Backup_Till 1_05Mar2026_143006.vbk");
}

TEST_F(BackupPipelineTest, DiskRulesFollowTheTargetAndTheReason) {
  // The size of the export, from a backup made with room to spare.
  const std::uint64_t size = pipeline->makeBackupAndWait(request("manual")).size;
  now += 1000;
  const fs::path temp = backupTempDir(app);
  fs::create_directories(temp);
  auto tempRequest = BackupRequest{"temp", "manual", temp.string()};
  // A copy for elsewhere needs its size and the margin.
  const std::uint64_t enough = diskShortage(0, size)->required;
  pretendFreeSpace(enough - 1);
  EXPECT_EQ(failureOf(tempRequest), "backup.disk_full");
  EXPECT_TRUE(fs::is_empty(temp));
  pretendFreeSpace(enough);
  EXPECT_EQ(failureOf(tempRequest), "");

  // A local backup is short below the default need: the scheduled ones stop, others go on.
  pretendFreeSpace(kDiskDefaultNeed - 1);
  now += 1000;
  EXPECT_EQ(failureOf(request("daily")), "backup.disk_low");
  EXPECT_EQ(failureOf(request("close")), "backup.disk_low");
  EXPECT_TRUE(pipeline->makeBackupAndWait(request("manual")).lowDisk);
  now += 1000;
  pretendFreeSpace(kDiskDefaultNeed);
  EXPECT_FALSE(pipeline->makeBackupAndWait(request("daily")).lowDisk);
}

TEST_F(BackupPipelineTest, WaitingRequestsOfOneReasonAreMergedOthersRunInTurn) {
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::vector<std::string> runs;
  pipeline->runStarting = [&](const BackupRequest& r) {
    std::unique_lock g(m);
    runs.push_back(r.reason);
    cv.notify_all();
    cv.wait(g, [&] { return release; });
  };
  std::vector<std::promise<BackupOutcome>> outcomes(5);
  auto submit = [&](int i, BackupRequest r) {
    pipeline->makeBackup(std::move(r),
                         [&outcomes, i](const BackupOutcome& o) { outcomes[i].set_value(o); });
  };
  submit(0, request("manual"));
  {
    // The first one runs (and waits) before the others come.
    std::unique_lock g(m);
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(30), [&] { return !runs.empty(); }));
  }
  submit(1, request("manual"));  // waits: a running request is never joined
  submit(2, request("manual"));  // joins 1
  submit(3, request("daily"));   // another reason: a run of its own
  submit(4, request("daily"));   // joins 3
  {
    std::lock_guard g(m);
    release = true;
  }
  cv.notify_all();
  std::vector<BackupOutcome> got;
  for (auto& p : outcomes) got.push_back(p.get_future().get());
  for (const auto& o : got) ASSERT_TRUE(o.result) << o.failure;
  EXPECT_EQ(runs, (std::vector<std::string>{"manual", "manual", "daily"}));
  EXPECT_EQ(got[0].result->name, kFirstName);
  EXPECT_EQ(got[1].result->name, numberedName(kFirstName, 2));
  EXPECT_EQ(got[2].result->path, got[1].result->path);
  EXPECT_EQ(got[3].result->name, numberedName(kFirstName, 3));
  EXPECT_EQ(got[4].result->path, got[3].result->path);
  EXPECT_EQ(listed().size(), 3u);
}

TEST_F(BackupPipelineTest, AFileChangedAfterItsWriteIsDeleted) {
  // A row taken away, and a part the app did not make: neither file is kept or listed.
  for (const char* tamper :
       {"DELETE FROM organization", "CREATE INDEX extra_org_name ON organization(name)"}) {
    pipeline->afterWrite = [tamper](const std::string& path) { runSql(path, tamper); };
    EXPECT_EQ(failureOf(request("manual")), "backup.verify_failed") << tamper;
    EXPECT_TRUE(listed().empty()) << tamper;
    EXPECT_TRUE(fs::is_empty(backups) ||
                fs::directory_iterator(backups)->path().filename() == kIndexName)
        << tamper;
  }
}

TEST_F(BackupPipelineTest, TheCheckOfAWrittenFileNamesAnExtraIndex) {
  BackupResult made = pipeline->makeBackupAndWait(request("manual"));
  const fs::path copy = backups / "copy.vbk";
  fs::copy_file(made.path, copy);
  runSql(copy.string(), "CREATE INDEX extra_org_name ON organization(name)");
  json answer = operations.ask(true, "verifyBackup", {{"path", copy.string()}});
  EXPECT_EQ(answer,
            (json{{"ok", false}, {"reason", "inspect"}, {"code", "backup.unexpected_schema"}}));
  // The file as written passes the same check; the worker's own index of stock movements
  // is part of the schema it expects.
  EXPECT_EQ(operations.ask(true, "verifyBackup", {{"path", made.path}}), (json{{"ok", true}}));
  // A path neither picked by the user nor in a trusted folder is refused.
  const fs::path outside = tmp.path() / "outside.vbk";
  fs::copy_file(made.path, outside);
  try {
    operations.ask(true, "verifyBackup", {{"path", outside.string()}});
    ADD_FAILURE() << "an untrusted path was read";
  } catch (const CommandFailure& e) {
    EXPECT_EQ(std::string(e.what()), "file.not_chosen");
  }
}

// The worker and the pipeline are made in a child process that is killed in the middle of a
// write; the parent then looks at what it left.
class BackupPipelineKillTest : public BackupPipelineTest {
 protected:
  bool wiresAtStart() const override { return false; }
};

// A backup file still under its ".part" name (the index's own writer keeps its temporary
// files apart: they are never backups).
bool holdsPart(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().filename().string().ends_with(".vbk.part")) return true;
  return false;
}

TEST_F(BackupPipelineKillTest, AKilledBackupLeavesNoHalfFileListed) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    wire();
    for (;;) {
      now += 1000;
      (void)failureOf(request("manual"));
    }
  }
  // Killed the moment a file is being written under its ".part" name.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!holdsPart(backups) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  const bool caught = holdsPart(backups);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(caught) << "no write was seen before the time ran out";
  ASSERT_TRUE(WIFSIGNALED(status));

  // Whatever is listed is whole; the half file is not among it.
  wire();
  auto checkListed = [&] {
    for (const json& row : listed()) {
      const std::string name = row["name"];
      EXPECT_FALSE(name.ends_with(".part")) << name;
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open_v2((backups / name).c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
                SQLITE_OK);
      sqlite3_stmt* check = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
      ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
      EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok") << name;
      sqlite3_finalize(check);
      sqlite3_close(db);
    }
  };
  checkListed();
  // The shop opens again and the next backup sweeps the leftover away.
  now += 3'600'000;
  BackupResult next = pipeline->makeBackupAndWait(request("manual"));
  EXPECT_FALSE(holdsPart(backups));
  checkListed();
  EXPECT_TRUE(fs::exists(next.path));
}

}  // namespace
}  // namespace vorn::host::pipeline_test
