// backup_chosen_size: the size of a picked backup file, behind the same read gate as
// file_read.
#include "backup/commands.generated.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/chosen_paths.hpp"
#include "core/states.hpp"
#include "store_test_support.hpp"

namespace vorn::host {
namespace {

using namespace testing;
using namespace backup;

class BackupChosenSizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    states.manage<ChosenPaths>();
    host.states = &states;
  }
  std::shared_ptr<Recorder> size(nlohmann::json args) {
    Call call;
    call.name = "backup_chosen_size";
    call.args = std::move(args);
    auto r = std::make_shared<Recorder>();
    backupChosenSizeCommand(std::move(call), r, host);
    EXPECT_EQ(r->answers, 1);
    return r;
  }
  void pick(const fs::path& path) { states.state<ChosenPaths>().rememberFile(path.string()); }

  TempDir tmp;
  ManagedStates states;
  HostContext host;
};

TEST_F(BackupChosenSizeTest, AnswersThePickedFilesSize) {
  const fs::path backup = tmp.path() / "shop 2026-03-05.vbk";
  spit(backup, std::string(4096, 'x'));
  pick(backup);
  EXPECT_EQ(size({{"path", backup.string()}})->value, 4096);

  // Beyond 4 GiB the size is still exact (a sparse file).
  const fs::path huge = tmp.path() / "huge.vbk";
  {
    std::ofstream out(huge, std::ios::binary);
    out.seekp(static_cast<std::streamoff>(5'000'000'000LL));
    out.put('x');
  }
  pick(huge);
  EXPECT_EQ(size({{"path", huge.string()}})->value, 5'000'000'001ULL);
}

TEST_F(BackupChosenSizeTest, RefusesWhatTheReadGateRefuses) {
  const fs::path notPicked = tmp.path() / "other.vbk";
  spit(notPicked, "x");
  const fs::path gone = tmp.path() / "gone.vbk";
  spit(gone, "x");
  pick(gone);
  fs::remove(gone);
  const fs::path swapped = tmp.path() / "swapped.vbk";
  spit(swapped, "x");
  pick(swapped);
  fs::remove(swapped);
  fs::create_symlink(notPicked, swapped);
  const fs::path text = tmp.path() / "notes.txt";
  spit(text, "x");
  pick(text);

  struct Case {
    const char* id;
    nlohmann::json args;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"not picked", {{"path", notPicked.string()}}, "file.not_chosen"},
      {"picked, then removed", {{"path", gone.string()}}, "file.missing"},
      {"picked, then a link", {{"path", swapped.string()}}, "file.bad_path"},
      {"not a user-file type", {{"path", text.string()}}, "file.bad_type"},
      {"relative", {{"path", "shop.vbk"}}, "file.bad_path"},
      {"no path at all", nlohmann::json::object(), "ipc.bad_args: \"path\" is missing"},
      {"a path that is not text", {{"path", 7}}, "ipc.bad_args: \"path\" has the wrong type"},
  };
  for (const Case& c : cases) {
    auto r = size(c.args);
    EXPECT_EQ(r->failure, c.failure) << c.id;
    EXPECT_TRUE(r->value.is_null()) << c.id;
  }
}

}  // namespace
}  // namespace vorn::host
