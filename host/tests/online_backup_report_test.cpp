// Backup reports as the installed host sends them: a manual backup through the real
// scheduler and pipeline over a real data worker, its outcome posted to the stand-in's
// /backup/report as the signed-in account; a report that fails (refused, or nobody signed
// in) changes nothing of the backup.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "areas/all_areas.hpp"
#include "backup/backup_service.hpp"
#include "backup/scheduler_service.hpp"
#include "core/atomic_file.hpp"
#include "core/online_account.hpp"
#include "core/worker_operations.hpp"
#include "data/worker.hpp"
#include "installed_host.hpp"
#include "online_standin.hpp"

namespace vorn::host::online_backup_report_test {
namespace {

using namespace vorn::host::testing;
using nlohmann::json;
namespace fs = std::filesystem;

// Sets one variable for the object's lifetime, then puts back the earlier value, or unsets the
// name if there was none. tzset follows each change because the C library's local time conversion
// works from TZ settings it has already read.
class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv, which may overwrite or invalidate the memory getenv
    // points to.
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
  // Kept as a pointer, so the name must outlive the object; the fixture passes string literals.
  const char* name_;
  // Empty means the name was unset, which differs from set to an empty string.
  std::optional<std::string> old_;
};

class OnlineBackupReportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { standin = new StandinProcess(); }
  static void TearDownTestSuite() {
    delete standin;
    standin = nullptr;
  }
  void SetUp() override {
    standin->control("POST", "reset");
    // Pretends 1 TiB free (2 to the 40th bytes), so the disk of the test machine has no say;
    // TearDown takes it back. The shift needs the 64-bit type, as 40 is beyond the width of an
    // int.
    backup::pretendFreeSpace(std::uint64_t{1} << 40);
    fs::create_directories(tmp.path() / "home" / "VORN POS Backups");
    context.states = &host.setup.states();
    context.config = &host.config;
    // The host registers its handlers on the same `calls` object that the worker gets below, which
    // is how the two sides meet.
    served = host.setup.serveWorker(*calls, context);
    data::WorkerOptions options;
    options.databasePath = host.folder.path() / "db" / "vorn.db";
    fs::create_directories(options.databasePath.parent_path());
    options.areas = areas::allAreas();
    options.hostCalls = calls;
    options.log = [](std::string_view) {};
    options.sink = [](json) {};
    worker = std::make_unique<data::Worker>(std::move(options));
    worker->post({{"kind", "start"}});
    // The lambda holds a bare pointer to the worker, so this connection must be cut before the
    // worker is destroyed.
    operations().connect([w = worker.get()](bool command, std::string name, json args,
                                            std::function<void(const json&)> answered) {
      w->ask(command, std::move(name), std::move(args), std::move(answered));
    });
  }
  // The order matters: running backups finish first, then the routes to the worker and the account
  // are cut, and the worker goes last.
  void TearDown() override {
    scheduler().waitIdle();
    operations().disconnect();
    account().disconnect();
    worker.reset();
    backup::pretendFreeSpace(std::nullopt);
  }
  WorkerOperations& operations() { return host.setup.states().state<WorkerOperations>(); }
  OnlineAccount& account() { return host.setup.states().state<OnlineAccount>(); }
  backup::BackupScheduler& scheduler() {
    return host.setup.states().state<backup::SchedulerService>().scheduler();
  }
  // Waits at most 60 s and then returns a marker object, where a plain get() could block without
  // end.
  json backupNow() {
    auto f = scheduler().backupNow();
    if (f.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
      return json{{"test", "timeout"}};
    return f.get();
  }
  json reports() { return standin->control("GET", "shop/state")["reports"]; }

  static inline StandinProcess* standin = nullptr;
  vorn::testing::TempDir tmp;
  // Members are built in declaration order, so the folder exists and these three variables are set
  // before InstalledHost is constructed; they are restored after it is destroyed.
  EnvVar homeVar{"HOME", (tmp.path() / "home").string()};
  EnvVar dataVar{"XDG_DATA_HOME", (tmp.path() / "home/.local/share").string()};
  EnvVar zone{"TZ", "UTC"};
  InstalledHost host;
  HostContext context;
  std::shared_ptr<data::HostCalls> calls = std::make_shared<data::HostCalls>();
  std::vector<data::HostCalls::Serving> served;
  std::unique_ptr<data::Worker> worker;
};

TEST_F(OnlineBackupReportTest, ASavedBackupIsReportedAsTheAccount) {
  const StandinAccount owner = signIn(*standin, "owner@shop.test");
  account().connect(fillerFor(*standin, owner));
  const json outcome = backupNow();
  ASSERT_EQ(outcome["local"]["status"], "saved") << outcome.dump();
  // Read without waiting, so the report must have arrived by the time the backup's future is
  // ready.
  const json sent = reports();
  ASSERT_EQ(sent.size(), 1u) << sent.dump();
  EXPECT_EQ(sent[0]["accountId"], standin->control("GET", "state")["accounts"][0]["id"]);
  const json body = sent[0]["body"];
  EXPECT_EQ(body["ok"], true);
  EXPECT_EQ(body["target"], "local");
  // rfind with position 0 can match at the start alone, so this is a prefix test.
  EXPECT_TRUE(body["fileName"].get<std::string>().rfind("Vorn-POS-Backup_", 0) == 0) << body.dump();
  EXPECT_GT(body["size"].get<std::uint64_t>(), 0u);
  EXPECT_FALSE(body.contains("error"));
}

TEST_F(OnlineBackupReportTest, AReportThatFailsNeverFailsTheBackup) {
  // Refused by the service, then with nobody signed in: the backup is saved each time.
  const StandinAccount owner = signIn(*standin, "owner@shop.test");
  account().connect(fillerFor(*standin, owner));
  standin->control("POST", "next",
                   {{"path", "/backup/report"},
                    {"answer", {{"status", 500}, {"body", {{"error", {{"code", "internal"}}}}}}}});
  EXPECT_EQ(backupNow()["local"]["status"], "saved");
  // One request for one backup: the refusal is not followed by a second try here.
  EXPECT_EQ(standin->count("POST /backup/report"), 1);
  account().disconnect();
  EXPECT_EQ(backupNow()["local"]["status"], "saved");
  // Still 1, as no request goes out without an account.
  EXPECT_EQ(standin->count("POST /backup/report"), 1);
  // The refused request was counted above but is not listed among the reports.
  EXPECT_EQ(reports(), json::array());

  // A backup that fails (its folder is a file now) is reported with its text, once within
  // the quiet hours.
  account().connect(fillerFor(*standin, owner));
  const fs::path folder = tmp.path() / "home" / "VORN POS Backups";
  fs::remove_all(folder);
  // A false result means the write succeeded.
  ASSERT_FALSE(writeFileAtomic(folder, "in the way"));
  const json failed = backupNow()["local"];
  EXPECT_EQ(failed["status"], "failed") << failed.dump();
  // The second run fails with the same whole outcome, yet the list below holds one report, so the
  // repeat stayed silent.
  EXPECT_EQ(backupNow()["local"], failed);
  const json sent = reports();
  ASSERT_EQ(sent.size(), 1u) << sent.dump();
  EXPECT_EQ(sent[0]["body"]["ok"], false);
  EXPECT_EQ(sent[0]["body"]["target"], "local");
  EXPECT_TRUE(sent[0]["body"]["error"].is_string());
  EXPECT_FALSE(sent[0]["body"].contains("fileName"));
}

}  // namespace
}  // namespace vorn::host::online_backup_report_test
