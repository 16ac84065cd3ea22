// The backup folders and files on real files: the gates, the listing against the index, the
// writers with their read-back check, the state file and the disk check.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "backup/backup_files.hpp"
#include "backup/backup_service.hpp"
#include "backup/commands.generated.hpp"
#include "core/chosen_paths.hpp"
#include "core/states.hpp"
#include "store_test_support.hpp"

namespace vorn::host {
namespace {

using namespace testing;
using namespace backup;
using nlohmann::json;

// Sets an environment variable for the life of the object.
class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvVar() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string database(std::size_t size, char fill = 'x') {
  std::string bytes("SQLite format 3\0", 16);
  bytes.resize(size, fill);
  return bytes;
}

std::string sha256Of(const fs::path& p) {
  int fd = ::open(p.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  auto h = hashFile(fd, p.filename().string());
  ::close(fd);
  return h.sha256;
}

void setTime(const fs::path& p, time_t seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class BackupFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(app);
    states.manage<ChosenPaths>();
    states.manage<BackupFolders>(app);
    host.states = &states;
  }
  void TearDown() override {
    simulateRenameRefusals(0);
    pretendFreeSpace(std::nullopt);
  }

  std::shared_ptr<Recorder> call(CommandFn fn, json args) {
    Call c;
    c.args = std::move(args);
    auto r = std::make_shared<Recorder>();
    fn(std::move(c), r, host);
    EXPECT_EQ(r->answers, 1);
    return r;
  }
  std::shared_ptr<Recorder> write(const fs::path& folder, const std::string& name, const std::string& body,
                                  std::optional<std::string> sha = std::nullopt) {
    Call c;
    c.raw = true;
    c.body = body;
    c.headers["x-folder"] = folder.string();
    c.headers["x-name"] = name;
    if (!sha) {
      // The hash the page would send: that of the body it holds.
      spit(tmp.path() / "body.tmp", body);
      sha = sha256Of(tmp.path() / "body.tmp");
    }
    c.headers["x-sha256"] = *sha;
    auto r = std::make_shared<Recorder>();
    backupWriteCommand(std::move(c), r, host);
    EXPECT_EQ(r->answers, 1);
    return r;
  }

  TempDir tmp;
  fs::path app = tmp.path() / "app";
  fs::path home = tmp.path() / "home";
  EnvVar homeVar{"HOME", home.string()};
  EnvVar dataVar{"XDG_DATA_HOME", (home / ".local/share").string()};
  fs::path backups = home / "VORN POS Backups";
  ManagedStates states;
  HostContext host;
};

TEST_F(BackupFilesTest, ListsTheFolderAgainstItsIndex) {
  fs::create_directories(backups);
  spit(backups / "a.vbk", database(600));
  spit(backups / "b.vbk", database(700));
  spit(backups / "c.vbk.part", database(800));
  fs::create_directory(backups / "d.vbk");
  spit(backups / "e.VBK", database(900));
  spit(backups / "f.vbk", database(1000));
  spit(tmp.path() / "elsewhere.vbk", database(1100));
  fs::create_symlink(tmp.path() / "elsewhere.vbk", backups / "g.vbk");
  const std::string fSha = sha256Of(backups / "f.vbk");
  // a: recorded with another size (damaged); e: recorded under another letter case (no
  // entry); f: recorded as it is, and later changed in place with its size kept.
  json index = {{"entries",
                 {{{"name", "a.vbk"}, {"size", 601}, {"sha256", std::string(64, '0')}, {"migration", 3},
                   {"counts", "{}"}, {"madeAt", 1}, {"dataSha", "d"}},
                  {{"name", "e.vbk"}, {"size", 900}, {"sha256", std::string(64, '0')}, {"migration", 3},
                   {"counts", "{}"}, {"madeAt", 1}, {"dataSha", "d"}},
                  {{"name", "f.vbk"}, {"size", 1000}, {"sha256", fSha}, {"migration", 7},
                   {"counts", "{\"party\":2}"}, {"madeAt", 1}, {"dataSha", "d"}}}}};
  spit(backups / "backup-index.json", index.dump());
  setTime(backups / "a.vbk", 1'700'000'300);
  setTime(backups / "b.vbk", 1'700'000'100);
  setTime(backups / "e.VBK", 1'700'000'200);
  setTime(backups / "f.vbk", 1'700'000'200);

  auto shallow = call(backupListCommand, {{"folder", backups.string()}, {"deep", false}});
  ASSERT_EQ(shallow->failure, "");
  auto row = [&](const json& list, std::size_t i) {
    const json& e = list.at(i);
    return e["name"].get<std::string>() + " verified=" + (e["verified"].get<bool>() ? "1" : "0") +
           " damaged=" + (e["damaged"].get<bool>() ? "1" : "0") + " sha=" + (e["sha256"].is_null() ? "null" : "set") +
           " migration=" + e["migration"].dump() + " time=" + e["time"].dump();
  };
  ASSERT_EQ(shallow->value.size(), 4u) << shallow->value.dump();
  // Newest first; equal times by name descending ("f.vbk" > "e.VBK").
  EXPECT_EQ(row(shallow->value, 0), "a.vbk verified=0 damaged=1 sha=set migration=3 time=1700000300000");
  EXPECT_EQ(row(shallow->value, 1), "f.vbk verified=1 damaged=0 sha=set migration=7 time=1700000200000");
  EXPECT_EQ(row(shallow->value, 2), "e.VBK verified=0 damaged=0 sha=null migration=null time=1700000200000");
  EXPECT_EQ(row(shallow->value, 3), "b.vbk verified=0 damaged=0 sha=null migration=null time=1700000100000");
  EXPECT_EQ(shallow->value[1]["path"], (backups / "f.vbk").string());
  EXPECT_EQ(shallow->value[1]["counts"], "{\"party\":2}");

  // A deep listing hashes f and finds it changed.
  spit(backups / "f.vbk", database(1000, 'y'));
  setTime(backups / "f.vbk", 1'700'000'200);
  auto deep = call(backupListCommand, {{"folder", backups.string()}, {"deep", true}});
  EXPECT_EQ(row(deep->value, 1), "f.vbk verified=0 damaged=1 sha=set migration=7 time=1700000200000");

  // An index with one entry lacking a field reads as no index at all.
  index["entries"][2].erase("dataSha");
  spit(backups / "backup-index.json", index.dump());
  auto broken = call(backupListCommand, {{"folder", backups.string()}, {"deep", false}});
  for (const auto& e : broken->value) EXPECT_FALSE(e["verified"].get<bool>() || e["damaged"].get<bool>()) << e;
}

TEST_F(BackupFilesTest, WriteRefusesWhatIsNotADatabaseAndLeavesNothing) {
  fs::create_directories(backups);
  struct Case {
    const char* id;
    std::string name, body;
    std::optional<std::string> sha;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"15 bytes of the header", "a.vbk", std::string("SQLite format 3"), std::nullopt, "backup.not_sqlite"},
      {"100 bytes without the header", "a.vbk", std::string(100, 'x'), std::nullopt, "backup.not_sqlite"},
      {"a wrong hash", "a.vbk", database(4096), std::string(64, 'a'), "backup.hash_mismatch"},
      {"another extension", "a.zip", database(4096), std::nullopt, "file.bad_type"},
      {"a device name", "con.vbk", database(4096), std::nullopt, "file.bad_name"},
  };
  for (const Case& c : cases) {
    auto r = write(backups, c.name, c.body, c.sha);
    EXPECT_EQ(r->failure, c.failure) << c.id;
    EXPECT_TRUE(fs::is_empty(backups)) << c.id;
  }
}

TEST_F(BackupFilesTest, WriteReadsBackAndNeverReplaces) {
  fs::create_directories(backups);
  spit(backups / "old.VBK.PART", "left by a crash");
  const std::string body = database(70'000);
  spit(tmp.path() / "body", body);
  std::string sha = sha256Of(tmp.path() / "body");
  std::string upper = sha;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

  auto r = write(backups, "Shop.vbk", body, upper);
  ASSERT_EQ(r->failure, "");
  EXPECT_EQ(r->value, json({{"path", (backups / "Shop.vbk").string()}, {"size", 70'000}, {"sha256", sha}}));
  EXPECT_EQ(slurp(backups / "Shop.vbk"), body);
  EXPECT_EQ(namesIn(backups), std::vector<std::string>{"Shop.vbk"});  // the leftover swept

  // The name taken: refused, on every rename the file systems offer.
  for (int refusals : {0, 1, 2}) {
    simulateRenameRefusals(refusals);
    EXPECT_EQ(write(backups, "Shop.vbk", database(100))->failure, "backup.exists") << refusals;
    EXPECT_EQ(slurp(backups / "Shop.vbk"), body) << refusals;
    // A name taken between the check and the move (another program) is never replaced either.
    spit(backups / "race.vbk", "theirs");
    int dir = ::open(backups.c_str(), O_RDONLY | O_DIRECTORY);
    spit(backups / "race.vbk.part", "ours");
    EXPECT_EQ(renameNoReplace(dir, "race.vbk.part", "race.vbk"), EEXIST) << refusals;
    EXPECT_EQ(slurp(backups / "race.vbk"), "theirs");
    ::unlinkat(dir, "race.vbk.part", 0);
    ::unlinkat(dir, "race.vbk", 0);
    // And a free name is taken.
    auto fresh = write(backups, "n" + std::to_string(refusals) + ".vbk", database(200));
    EXPECT_EQ(fresh->failure, "") << refusals;
    ::close(dir);
  }
  EXPECT_EQ(namesIn(backups), (std::vector<std::string>{"Shop.vbk", "n0.vbk", "n1.vbk", "n2.vbk"}));
}

TEST_F(BackupFilesTest, AWriterKilledMidWayLeavesNoBackupListed) {
  fs::create_directories(backups);
  const std::string body = database(256u << 20);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      writeBackup(requireTrustedFolder(app, backups.string()), "big.vbk", body, std::string(64, '0'));
    } catch (...) {
    }
    ::_exit(0);
  }
  // Killed once its ".part" file holds some of the bytes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto written = [&] {
    std::error_code ec;
    auto size = fs::file_size(backups / "big.vbk.part", ec);
    return ec ? 0 : size;
  };
  while (written() < (1u << 20) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer finished before it was killed";
  ASSERT_TRUE(fs::exists(backups / "big.vbk.part"));

  EXPECT_TRUE(call(backupListCommand, {{"folder", backups.string()}, {"deep", true}})->value.empty());
  // The next write into the folder sweeps the leftover away.
  ASSERT_EQ(write(backups, "small.vbk", database(100))->failure, "");
  EXPECT_EQ(namesIn(backups), std::vector<std::string>{"small.vbk"});
}

TEST_F(BackupFilesTest, RecordsDeletesCopiesAndHashes) {
  fs::create_directories(backups);
  ASSERT_EQ(write(backups, "one.vbk", database(5000))->failure, "");
  ASSERT_EQ(write(backups, "two.vbk", database(6000))->failure, "");
  const std::string one = (backups / "one.vbk").string(), two = (backups / "two.vbk").string();
  json meta = {{"migration", 12}, {"counts", "{\"party\":1}"}, {"madeAt", 99}, {"dataSha", "abc"}};
  for (const auto& p : {one, two, one})
    EXPECT_EQ(call(backupMarkVerifiedCommand, {{"path", p}, {"meta", meta}})->failure, "");
  auto index = json::parse(slurp(backups / "backup-index.json"));
  ASSERT_EQ(index["entries"].size(), 2u);
  EXPECT_EQ(index["entries"][1]["name"], "one.vbk");  // recorded again: moved to the end
  EXPECT_EQ(index["entries"][1]["sha256"], sha256Of(one));
  EXPECT_EQ(index["entries"][1]["size"], 5000);

  auto copy = call(backupCopyCommand, {{"fromPath", one}, {"toFolder", backups.string()}, {"name", "three.vbk"}});
  ASSERT_EQ(copy->failure, "");
  EXPECT_EQ(copy->value["sha256"], sha256Of(one));
  EXPECT_EQ(slurp(backups / "three.vbk"), slurp(one));
  EXPECT_EQ(call(backupCopyCommand, {{"fromPath", one}, {"toFolder", backups.string()}, {"name", "two.vbk"}})->failure,
            "backup.exists");

  auto read = call(backupReadCommand, {{"path", two}});
  EXPECT_EQ(read->data, slurp(two));

  spit(backups / "empty.vbk", "");
  EXPECT_EQ(call(backupMd5Command, {{"path", (backups / "empty.vbk").string()}})->value,
            "d41d8cd98f00b204e9800998ecf8427e");

  EXPECT_EQ(call(backupDeleteCommand, {{"path", two}})->failure, "");
  EXPECT_FALSE(fs::exists(two));
  index = json::parse(slurp(backups / "backup-index.json"));
  ASSERT_EQ(index["entries"].size(), 1u);
  // Removed behind the host's back: refused, and its entry kept.
  fs::remove(one);
  EXPECT_EQ(call(backupDeleteCommand, {{"path", one}})->failure, "backup.delete_failed");
  EXPECT_EQ(json::parse(slurp(backups / "backup-index.json"))["entries"].size(), 1u);
  EXPECT_EQ(call(backupMd5Command, {{"path", one}})->failure, "backup.read_failed");
}

TEST_F(BackupFilesTest, GatesTrustOnlyTheirFoldersOnResolvedPaths) {
  fs::create_directories(backups / "sub" / "Before restore");
  fs::create_directories(backups / "BEFORE RESTORE");
  fs::create_directories(tmp.path() / "outside");
  spit(tmp.path() / "outside" / "secret.vbk", database(600));
  // Links planted in the trusted folder: a file link, and a "Before restore" leading out.
  fs::create_symlink(tmp.path() / "outside" / "secret.vbk", backups / "planted.vbk");
  fs::create_directories(tmp.path() / "restore-elsewhere" / "x");
  fs::create_symlink(tmp.path() / "outside", tmp.path() / "restore-elsewhere" / "x" / "Before restore");
  fs::create_directories(home / "picked");
  fs::create_symlink(home / "picked", home / "picked-link");

  auto listFailure = [&](const fs::path& folder) {
    return call(backupListCommand, {{"folder", folder.string()}, {"deep", false}})->failure;
  };
  // Only the default folder is trusted before anything is trusted.
  struct Case {
    const char* id;
    fs::path folder;
    std::string failure;
  };
  const std::vector<Case> before = {
      {"the default folder", backups, ""},
      {"with a trailing slash", backups.string() + "/", ""},
      {"its Before restore in capitals", backups / "BEFORE RESTORE", ""},
      {"another sub-folder", backups / "sub", "backup.folder_not_trusted"},
      {"Before restore of that", backups / "sub" / "Before restore", "backup.folder_not_trusted"},
      {"the temporary folder", app / "backup-temp", ""},
      {"a picked folder not yet trusted", home / "picked", "backup.folder_not_trusted"},
      {"an unlisted missing folder", home / "gone", "backup.folder_not_trusted"},
      {"a relative path", fs::path("VORN POS Backups"), "backup.folder_not_trusted"},
      {"a .. step", backups / ".." / "VORN POS Backups", "backup.folder_not_trusted"},
  };
  for (const Case& c : before) EXPECT_EQ(listFailure(c.folder), c.failure) << c.id;

  // The planted link: never listed, never read, never hashed.
  auto listed = call(backupListCommand, {{"folder", backups.string()}, {"deep", true}})->value;
  EXPECT_TRUE(listed.empty()) << listed;
  EXPECT_EQ(call(backupReadCommand, {{"path", (backups / "planted.vbk").string()}})->failure, "backup.read_failed");
  EXPECT_EQ(call(backupMd5Command, {{"path", (backups / "planted.vbk").string()}})->failure, "backup.read_failed");

  // Trusting: only what the user picked, never below the app's own or the system's folders.
  ChosenPaths& chosen = states.state<ChosenPaths>();
  auto trust = [&](const std::string& path) { return call(backupFolderTrustCommand, {{"path", path}}); };
  EXPECT_EQ(trust((home / "picked").string())->failure, "backup.folder_not_chosen");
  chosen.rememberFolder((home / "picked").string());
  chosen.rememberFolder((home / "picked-link").string());
  fs::create_directories(home / ".local/share/mine");
  chosen.rememberFolder((home / ".local/share/mine").string());
  chosen.rememberFolder((app / "mine").string());
  EXPECT_EQ(trust((home / ".local/share/mine").string())->failure, "backup.folder_not_allowed");
  EXPECT_EQ(trust((app / "mine").string())->failure, "backup.folder_not_allowed");
  EXPECT_EQ(trust((home / "picked-link").string())->failure, "backup.folder_missing");  // a link is no folder
  auto first = trust((home / "picked").string());
  ASSERT_EQ(first->failure, "");
  EXPECT_EQ(first->value, json({{"path", (home / "picked").string()}, {"onOneDrive", false}}));
  chosen.rememberFolder((home / "picked").string() + "//");
  EXPECT_EQ(trust((home / "picked").string() + "//")->failure, "");
  EXPECT_EQ(json::parse(slurp(app / "backup-folders.json")), json::array({(home / "picked").string()}));
  EXPECT_TRUE(namesIn(home / "picked").empty());  // the probe was removed

  const std::vector<Case> after = {
      {"the trusted folder", home / "picked", ""},
      {"reached through a link", home / "picked-link", ""},
      {"a Before restore leading out", tmp.path() / "restore-elsewhere" / "x" / "Before restore",
       "backup.folder_not_trusted"},
  };
  for (const Case& c : after) EXPECT_EQ(listFailure(c.folder), c.failure) << c.id;
  fs::remove(home / "picked-link");
  fs::remove(home / "picked");
  EXPECT_EQ(listFailure(home / "picked"), "backup.folder_missing");  // unplugged

  auto br = call(backupBeforeRestoreFolderCommand, {{"folder", backups.string()}});
  EXPECT_EQ(br->value, (backups / "Before restore").string());
  EXPECT_TRUE(fs::is_directory(backups / "Before restore"));
}

TEST_F(BackupFilesTest, TemporaryFolderIsSweptOfDayOldFiles) {
  auto temp = call(backupTempFolderCommand, json::object());
  ASSERT_EQ(temp->value, (app / "backup-temp").string());
  spit(app / "backup-temp" / "old.vbk", "x");
  spit(app / "backup-temp" / "young.vbk", "x");
  setTime(app / "backup-temp" / "old.vbk", std::time(nullptr) - 25 * 3600);
  setTime(app / "backup-temp" / "young.vbk", std::time(nullptr) - 23 * 3600);
  call(backupTempFolderCommand, json::object());
  EXPECT_EQ(namesIn(app / "backup-temp"), std::vector<std::string>{"young.vbk"});
}

TEST_F(BackupFilesTest, StateFileAndDiskCheck) {
  EXPECT_TRUE(call(backupStateGetCommand, json::object())->value.is_null());
  std::string exact = "\"" + std::string(65'534, 'a') + "\"";
  struct Case {
    const char* id;
    std::string text;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"65,536 bytes", exact, ""},
      {"65,537 bytes", exact + " ", "backup.state_invalid"},
      {"a number", "42", ""},
      {"empty", "", "backup.state_invalid"},
      {"text after the value", "{} x", "backup.state_invalid"},
      {"128 levels", std::string(128, '[') + std::string(128, ']'), ""},
      {"129 levels", std::string(129, '[') + std::string(129, ']'), "backup.state_invalid"},
  };
  for (const Case& c : cases) EXPECT_EQ(call(backupStateSetCommand, {{"text", c.text}})->failure, c.failure) << c.id;
  EXPECT_EQ(call(backupStateGetCommand, json::object())->value, std::string(128, '[') + std::string(128, ']'));

  fs::create_directories(backups);
  const std::uint64_t gib = 1ull << 30, need = 300ull << 20;
  struct Disk {
    std::uint64_t free, need;
    json answer;
  };
  const std::vector<Disk> disks = {
      {5 * gib, 0, nullptr},
      {5 * gib - 1, 0, {{"free", 5 * gib - 1}, {"required", 5 * gib}}},
      {need + gib, need, {{"free", need + gib}, {"required", need + gib + 1}}},
      {need + gib + 1, need, nullptr},
  };
  for (const Disk& d : disks) {
    pretendFreeSpace(d.free);
    auto r = call(backupDiskCheckCommand, {{"folder", backups.string()}, {"need", d.need}});
    EXPECT_EQ(r->value, d.answer) << d.free;
  }
  EXPECT_EQ(diskShortage(0, ~0ull)->required, ~0ull);  // held at the largest value
  pretendFreeSpace(std::nullopt);
  auto real = call(diskFreeCommand, {{"folder", backups.string()}});
  EXPECT_GT(real->value["total"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(call(diskFreeCommand, {{"folder", (home / "nope").string()}})->failure, "backup.folder_not_trusted");
}

TEST_F(BackupFilesTest, TheWorkerReadsAPickedBackupThroughTheReadGate) {
  data::HostCalls calls;
  auto served = serveChosenBackupPath(calls, host);
  auto read = [&](const fs::path& path) {
    data::HostOutcome outcome;
    int settled = 0;
    calls.call("backup.readChosen", {{"path", path.string()}}, [&](data::HostOutcome o) {
      outcome = std::move(o);
      ++settled;
    });
    EXPECT_EQ(settled, 1);
    return outcome;
  };
  const fs::path picked = tmp.path() / "picked.vbk";
  spit(picked, database(3000));
  states.state<ChosenPaths>().rememberFile(picked.string());
  data::HostOutcome good = read(picked);
  ASSERT_TRUE(good.ok) << good.error;
  ASSERT_TRUE(good.value.is_binary());
  EXPECT_EQ(std::string(good.value.get_binary().begin(), good.value.get_binary().end()), database(3000));

  const fs::path other = tmp.path() / "other.vbk";
  spit(other, database(3000));
  data::HostOutcome refused = read(other);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error["code"], "file.not_chosen");  // the key reaches the page as it is

  // The check's own read: the same gates, the file handed over opened instead of read.
  auto open = [&](const fs::path& path) {
    data::HostOutcome outcome;
    calls.call("backup.openChosen", {{"path", path.string()}}, [&](data::HostOutcome o) { outcome = std::move(o); });
    return outcome;
  };
  auto content = [](const data::HostOutcome& opened) {
    const int fd = opened.value["fd"].get<int>();
    std::string text(16384, '\0');
    const ssize_t got = ::pread(fd, text.data(), text.size(), 0);
    ::close(fd);
    text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return text;
  };
  data::HostOutcome opened = open(picked);
  ASSERT_TRUE(opened.ok) << opened.error;
  EXPECT_EQ(content(opened), database(3000));
  const fs::path kept = backups / "kept.vbk";
  spit(kept, database(3000));
  data::HostOutcome trusted = open(kept);  // a backup the pipeline wrote: not picked, trusted
  ASSERT_TRUE(trusted.ok) << trusted.error;
  EXPECT_EQ(content(trusted), database(3000));
  EXPECT_EQ(open(other).error["code"], "file.not_chosen");
}

}  // namespace
}  // namespace vorn::host
