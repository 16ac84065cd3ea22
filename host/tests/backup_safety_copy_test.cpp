// The safety copy before a clear or a restore, against a real data worker over a real shop
// file: written by the pipeline into "Before restore", accepted by the worker for a clear
// (which is refused without it), the folder kept to its newest 5 copies, and every failure
// answered as "backup.safety_copy_failed" with nothing left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "areas/all_areas.hpp"
#include "backup/backup_files.hpp"
#include "backup/backup_service.hpp"
#include "backup/pipeline.hpp"
#include "backup/safety_copy.hpp"
#include "backup/trusted_folders.hpp"
#include "core/call.hpp"
#include "core/chosen_paths.hpp"
#include "core/states.hpp"
#include "core/worker_operations.hpp"
#include "data/worker.hpp"
#include "store_test_support.hpp"

namespace vorn::host::safety_copy_test {
namespace {

using namespace vorn::host::testing;
using namespace backup;
using nlohmann::json;

// The expected lists also fix the order of the answer, oldest first, since vectors are compared
// element by element. In the second case the suffixes rank as numbers: 11, 10, 9, 4 and 3 stay,
// while the plain name and "-2" go. Sorted as text, "-10" would come before "-2" and be dropped.
// In the last case the name from 2020 is neither counted nor returned, so seven names compete for
// five places, and the one without a readable time goes first.
TEST(SafetyCopyPrune, KeepsTheNewestFiveByTimeThenSuffix) {
  struct Case {
    const char* id;
    std::vector<std::string> names;
    std::vector<std::string> gone;
  } cases[] = {
      {"five stay", {"Before-restore_20260301-100000.vbk", "Before-restore_20260302-100000.vbk"}, {}},
      {"a suffix of two digits is newer than one of one digit",
       {"Before-restore_20260305-143005-10.vbk", "Before-restore_20260305-143005-9.vbk",
        "Before-restore_20260305-143005.vbk", "Before-restore_20260305-143005-2.vbk",
        "Before-restore_20260305-143005-3.vbk", "Before-restore_20260305-143005-4.vbk",
        "Before-restore_20260305-143005-11.vbk"},
       {"Before-restore_20260305-143005.vbk", "Before-restore_20260305-143005-2.vbk"}},
      {"the time before the suffix, other backups untouched, odd names oldest",
       {"Before-restore_20260101-000000-30.vbk", "Before-restore_20260102-000000.vbk",
        "Vorn-POS-Backup_PC_01Jan2020_000000.vbk", "Before-restore_x.vbk",
        "Before-restore_20260103-000000.vbk", "Before-restore_20260104-000000.vbk",
        "Before-restore_20260105-000000.vbk", "Before-restore_20260106-000000.vbk"},
       {"Before-restore_x.vbk", "Before-restore_20260101-000000-30.vbk"}},
  };
  for (const Case& c : cases) EXPECT_EQ(safetyCopiesToPrune(c.names, 5), c.gone) << c.id;
}

// Runs the pipeline and a worker wired both ways: the pipeline reaches the worker through
// `operations`, and the worker asks the host back through `calls`, whose handlers find the
// pipeline and the folders through `host.states`.
class SafetyCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only variables that were set are saved, so a name missing from `saved` tells TearDown to
    // unset it again instead of leaving the test's value behind.
    for (const char* name : {"HOME", "TZ"})
      if (const char* old = std::getenv(name)) saved[name] = old;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // Only the parent folder is made here. "Before restore" is left out on purpose of the setup,
    // so a test that expects a copy in it also shows that the folder gets created.
    fs::create_directories(backups);
    states.manage<ChosenPaths>();
    states.manage<BackupFolders>(app);
    BackupPipeline::Deps deps;
    deps.appFolder = app;
    deps.worker = &operations;
    // The pinned clock decides the copy's file name, Before-restore_20260305-143005.vbk, so tests
    // can compare whole names.
    deps.nowMs = [] { return std::int64_t{1'772'721'005'000}; };  // 5 March 2026, 14:30:05 UTC
    deps.pcName = [] { return std::string("Till 1"); };
    pipeline = &states.manage<BackupPipeline>(std::move(deps));
    host.states = &states;
    // The handlers are in place before the worker is built and started, so none of its calls can
    // come too early to be answered.
    served = serveChosenBackupPath(*calls, host);
    for (auto& s : serveImageHandover(*calls, host)) served.push_back(std::move(s));
    served.push_back(calls->serve("mirror.list", [](json, data::HostReply r) { r.resolve(json::array()); }));
    served.push_back(calls->serve("pictures.read", [](json, data::HostReply r) { r.resolve(json::array()); }));
    // The clear's forced mirror copy: accepted as written.
    served.push_back(calls->serve("mirror.write", [](json, data::HostReply r) { r.resolve(json{{"name", "copy-1"}}); }));
    data::WorkerOptions options;
    options.databasePath = tmp.path() / "db" / "vorn.db";
    fs::create_directories(options.databasePath.parent_path());
    options.areas = areas::allAreas();
    options.hostCalls = calls;
    options.log = [](std::string_view) {};
    options.sink = [](json) {};
    worker = std::make_unique<data::Worker>(std::move(options));
    // Posted before `operations` is connected, so the start message is ahead of every operation a
    // test asks for.
    worker->post({{"kind", "start"}});
    // The lambda holds a bare pointer to the worker, so the link must be cut before the worker is
    // destroyed; TearDown does that.
    operations.connect([w = worker.get()](bool command, std::string name, json args,
                                          std::function<void(const json&)> answered) {
      w->ask(command, std::move(name), std::move(args), std::move(answered));
    });
  }
  void TearDown() override {
    // The failure test has disconnected already, so this call must also be harmless the second
    // time.
    operations.disconnect();
    for (const char* name : {"HOME", "TZ"}) {
      if (saved.count(name))
        ::setenv(name, saved[name].c_str(), 1);
      else
        ::unsetenv(name);
    }
    ::tzset();
  }

  // Gives the failure key, or "" when `run` returns normally, so an unexpected success also fails
  // a comparison with a key. Other exceptions pass through and fail the test.
  std::string failureOf(const std::function<void()>& run) {
    try {
      run();
      return "";
    } catch (const CommandFailure& e) {
      return e.what();
    }
  }
  // Throws when the folder does not exist, so callers must know that it does. Files with another
  // ending, such as ".vbk.part", are not counted.
  std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".vbk") names.push_back(entry.path().filename().string());
    // Directory order is unspecified. Sorting by bytes puts "-" before ".", so "090000-2.vbk"
    // comes ahead of "090000.vbk" although it is the newer copy.
    std::sort(names.begin(), names.end());
    return names;
  }
  json clearShop() {
    return operations.ask(true, "clearShopData", json{{"confirm", "CLEAR"}, {"onlyCopy", true}});
  }

  std::map<std::string, std::string> saved;
  TempDir tmp;
  fs::path app = tmp.path() / "app";
  fs::path home = tmp.path() / "home";
  fs::path backups = home / "VORN POS Backups";
  fs::path before = backups / "Before restore";
  std::shared_ptr<data::HostCalls> calls = std::make_shared<data::HostCalls>();
  std::vector<data::HostCalls::Serving> served;
  // Declared before `states`, so it is destroyed after the pipeline that `states` owns and that
  // keeps a pointer to it.
  WorkerOperations operations;
  ManagedStates states;
  HostContext host;
  BackupPipeline* pipeline = nullptr;
  std::unique_ptr<data::Worker> worker;
};

TEST_F(SafetyCopyTest, AClearNeedsTheAcceptedCopyAndTheFolderKeepsFive) {
  EXPECT_EQ(failureOf([&] { clearShop(); }), "clear.safety_copy_needed");

  // Five older copies lie in the folder already.
  fs::create_directories(before);
  // The contents are no real backups: the folder is thinned out by name, so these count as copies
  // all the same.
  for (const char* name : {"Before-restore_20260301-090000.vbk", "Before-restore_20260302-090000.vbk",
                           "Before-restore_20260303-090000.vbk", "Before-restore_20260304-090000.vbk",
                           "Before-restore_20260304-090000-2.vbk"})
    std::ofstream(before / name) << "old";

  SafetyCopy copy = takeSafetyCopy(app, *pipeline, operations, backups.string(), true);
  EXPECT_EQ(copy.name, "Before-restore_20260305-143005.vbk");
  EXPECT_EQ(fs::path(copy.path), fs::canonical(before) / copy.name);
  // Stops the test here when the time is missing, because the next line dereferences it.
  ASSERT_TRUE(copy.madeAt.has_value());
  EXPECT_GT(*copy.madeAt, 0);
  // Five old copies and the new one make six, so exactly the oldest, 20260301-090000, is gone.
  EXPECT_EQ(namesIn(before), (std::vector<std::string>{
                                 "Before-restore_20260302-090000.vbk", "Before-restore_20260303-090000.vbk",
                                 "Before-restore_20260304-090000-2.vbk", "Before-restore_20260304-090000.vbk",
                                 "Before-restore_20260305-143005.vbk"}));

  EXPECT_EQ(clearShop().value("cleared", false), true);
  // A clear forgets the copy: the next one needs a new copy.
  EXPECT_EQ(failureOf([&] { clearShop(); }), "clear.safety_copy_needed");
}

TEST_F(SafetyCopyTest, ARestoresCopyIsWrittenButNotAcceptedForAClear) {
  // The last argument is the only difference from the clear's copy: with false no `madeAt` comes
  // back, and the worker still refuses to clear.
  SafetyCopy copy = takeSafetyCopy(app, *pipeline, operations, backups.string(), false);
  EXPECT_FALSE(copy.madeAt.has_value());
  EXPECT_EQ(namesIn(before), std::vector<std::string>{copy.name});
  // Listed as verified, like every backup the pipeline writes.
  json listed = listFolder(requireTrustedFolder(app, before.string()), false);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["verified"], true);
  EXPECT_EQ(failureOf([&] { clearShop(); }), "clear.safety_copy_needed");
}

TEST_F(SafetyCopyTest, FailuresAnswerOneKeyAndLeaveNoFile) {
  const fs::path stranger = tmp.path() / "not trusted";
  fs::create_directories(stranger);
  EXPECT_EQ(failureOf([&] { takeSafetyCopy(app, *pipeline, operations, stranger.string(), true); }),
            "backup.safety_copy_failed");
  EXPECT_FALSE(fs::exists(stranger / "Before restore"));

  // The worker gone: the export fails, nothing is written.
  operations.disconnect();
  EXPECT_EQ(failureOf([&] { takeSafetyCopy(app, *pipeline, operations, backups.string(), true); }),
            "backup.safety_copy_failed");
  // The folder may be missing or hold no backup; testing for existence first keeps `namesIn` from
  // throwing.
  EXPECT_TRUE(!fs::exists(before) || namesIn(before).empty());
}

}  // namespace
}  // namespace vorn::host::safety_copy_test
