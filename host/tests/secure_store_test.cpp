/*
 * Tests the sealed key-value store, the PIN lock that keeps its record there, and the staff path
 * that remembers the last user. Each test that needs a disk works in its own temporary folder and
 * imitates a restart by building new objects over that folder, so what carries over must come from
 * its files. The lock test moves time by hand instead of waiting. Damage is made by editing,
 * cutting or removing the files behind the store's back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "core/call.hpp"
#include "secure_store/app_lock.hpp"
#include "secure_store/secure_commands.hpp"
#include "secure_store/secure_store.hpp"

namespace vorn::host::secure_store {
namespace {

using nlohmann::json;

// A fresh directory per instance, deleted with it. Declare it before the stores that use it, so
// that it is destroyed after them. The process id separates test processes running side by side,
// the counter separates folders within one process.
class Folder {
 public:
  Folder() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::path(::testing::TempDir()) /
            ("vorn-secure-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids are reused, and leftovers of an earlier run would break the checks for absent
    // records.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~Folder() {
    // The overload with an error code keeps a failed clean-up from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Gives the text of the CommandFailure that `fn` throws, or "" when it returns normally. Other
// exceptions pass through and fail the test.
std::string failure(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const CommandFailure& e) {
    return e.what();
  }
  return "";
}

TEST(SecureStore, KeyRule) {
  // "com10" and "console.v1" pass while "com1.v1" and "con" below do not: a device name counts
  // only as the whole part before the first dot.
  for (const char* good : {"vorn.account.session.v1", "a-b_c.1", "com10", "console.v1", "0"}) {
    EXPECT_TRUE(validSecureKey(good)) << good;
  }
  for (const char* bad : {"Account.v1", ".hidden", "a..b", "name.", "con", "com1.v1", "lpt9", "", "a/b",
                          "-a"}) {
    EXPECT_FALSE(validSecureKey(bad)) << bad;
  }
  EXPECT_TRUE(validSecureKey(std::string(100, 'a')));
  EXPECT_FALSE(validSecureKey(std::string(101, 'a')));
  Folder folder;
  SecureStore store(folder.path());
  // Both writing and reading check the key and throw, so a bad key is not mistaken for an absent
  // record.
  EXPECT_EQ(failure([&] { store.set("Bad.Key", "x"); }), "Invalid secure storage key.");
  EXPECT_EQ(failure([&] { store.get("a..b"); }), "Invalid secure storage key.");
}

TEST(SecureStore, ValuesSurviveARestartAndTamperedFilesReadAsAbsent) {
  Folder folder;
  {
    SecureStore store(folder.path());
    EXPECT_EQ(store.get("never.written"), std::nullopt);
    // Removing what was never written must not throw.
    store.remove("never.written");
    store.set("vorn.account.device.v1", "héllo ✓");
    store.set("empty", "");
  }
  SecureStore store(folder.path());
  EXPECT_EQ(store.get("vorn.account.device.v1"), "héllo ✓");
  EXPECT_EQ(store.get("empty"), "");  // the empty text, not absent

  const auto record = folder.path() / "secure" / "vorn.account.device.v1.dat";
  struct stat keyInfo {};
  ASSERT_EQ(::stat((folder.path() / "secure.key").c_str(), &keyInfo), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(keyInfo.st_mode & 0777, 0600u);
  std::string bytes;
  {
    std::ifstream in(record, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ(bytes.find("llo"), std::string::npos);  // sealed, not plain text
  // One flipped bit leaves the length as it was, so only a check of the content can notice it.
  bytes[bytes.size() - 1] ^= 1;
  std::ofstream(record, std::ios::binary | std::ios::trunc) << bytes;
  // read() tells a damaged record from an absent one, while get() answers nullopt for both.
  EXPECT_EQ(store.read("vorn.account.device.v1").state, SecureStore::State::kUnreadable);
  EXPECT_EQ(store.get("vorn.account.device.v1"), std::nullopt);
  std::filesystem::resize_file(record, 10);
  EXPECT_EQ(store.get("vorn.account.device.v1"), std::nullopt);
  store.set("vorn.account.device.v1", "again");  // a damaged record is replaced by the next write
  EXPECT_EQ(store.get("vorn.account.device.v1"), "again");

  // Another user's key opens nothing.
  std::filesystem::remove(folder.path() / "secure.key");
  EXPECT_EQ(SecureStore(folder.path()).get("vorn.account.device.v1"), std::nullopt);
}

// Time in milliseconds. The lambda handed to the locks holds a reference, so moving `now` reaches
// each of them at once.
struct Clock {
  std::int64_t now = 1767225600000;
};

TEST(AppLock, FiveWrongPinsLockAndTheCountSurvivesARestart) {
  Folder folder;
  Clock clock;
  auto now = [&clock] { return clock.now; };
  {
    AppLock lock(SecureStore(folder.path()), now);
    EXPECT_FALSE(lock.gate()->locked());
    EXPECT_EQ(failure([&] { lock.enable("12", ""); }), "lock.pin_length");
    // The hint loses its outer blanks and keeps the inner ones.
    lock.enable("123", "  my   hint ");
    EXPECT_EQ(lock.state(), json({{"enabled", true}, {"hint", "my   hint"}, {"pinLength", 3}, {"locked", false}}));
    // Once a PIN is set, enable() may not replace it. The refused call changes nothing: "123"
    // still opens the lock further down.
    EXPECT_EQ(failure([&] { lock.enable("4567", ""); }), "lock.old_required");
    lock.engage();
    EXPECT_TRUE(lock.gate()->locked());
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(lock.verify("999"), json({{"ok", false}, {"reason", "wrong"}, {"attemptsLeft", 5 - i}}));
    }
  }
  // A restart: the lock is engaged at once and the three wrong PINs still count.
  AppLock lock(SecureStore(folder.path()), now);
  EXPECT_TRUE(lock.gate()->locked());
  // The fourth wrong PIN in total: 5 - 4 = 1 left. The fifth starts the wait of 300000 ms.
  EXPECT_EQ(lock.verify("999")["attemptsLeft"], 1);
  EXPECT_EQ(lock.verify("999"), json({{"ok", false}, {"reason", "locked"}, {"retryInMs", 300000}}));
  clock.now += 1000;
  // Even the right PIN is refused during the wait, and the rest is counted from the clock: 300000
  // - 1000 = 299000.
  EXPECT_EQ(lock.verify("123"), json({{"ok", false}, {"reason", "locked"}, {"retryInMs", 299000}}));
  EXPECT_TRUE(lock.gate()->locked());
  AppLock restarted(SecureStore(folder.path()), now);
  EXPECT_EQ(restarted.verify("123")["reason"], "locked");
  // 1000 + 299000 reaches the end of the wait exactly, and at that moment the PIN is taken again.
  clock.now += 299000;
  EXPECT_EQ(restarted.verify("123"), json({{"ok", true}}));
  EXPECT_FALSE(restarted.gate()->locked());
  EXPECT_EQ(failure([&] { restarted.change("000", "4567", ""); }), "lock.wrong_pin");
  restarted.change("123", "4567", "");
  EXPECT_EQ(failure([&] { restarted.disable("123"); }), "lock.wrong_pin");
  restarted.disable("4567");
  EXPECT_EQ(restarted.state()["enabled"], false);
  // Disabling must delete the record, since one that is present but unusable counts as a lock.
  EXPECT_EQ(SecureStore(folder.path()).read(kAppLockKey).state, SecureStore::State::kAbsent);
}

TEST(AppLock, ADamagedRecordLocks) {
  Folder folder;
  // Text that is no JSON, an object with a malformed hash, and JSON of the wrong type. Each must
  // lock; otherwise damaging the record would switch the lock off.
  for (const char* text : {"not json", R"({"pinHash": "no-dollar"})", "[]"}) {
    SecureStore(folder.path()).set(kAppLockKey, text);
    AppLock lock(SecureStore(folder.path()));
    EXPECT_TRUE(lock.gate()->locked()) << text;
    EXPECT_EQ(lock.state()["enabled"], true) << text;
    EXPECT_EQ(lock.verify("123")["ok"], false) << text;
    // Setting a new PIN over a damaged record would be a way round the lock.
    EXPECT_EQ(failure([&] { lock.enable("123", ""); }), "lock.old_required") << text;
  }
  // A record sealed under another key cannot be read: it locks too.
  std::filesystem::remove(folder.path() / "secure.key");
  SecureStore(folder.path()).set("other", "x");
  SecureStore(folder.path()).set(kAppLockKey, "x");
  // Takes away the key the record was just sealed under, leaving a record that exists but cannot
  // be opened.
  std::filesystem::remove(folder.path() / "secure.key");
  EXPECT_TRUE(AppLock(SecureStore(folder.path())).gate()->locked());
}

// Runs a host path and answers its outcome (the handlers answer at once).
data::HostOutcome callPath(data::HostCalls& calls, const std::string& path, json args) {
  data::HostOutcome outcome;
  // The callback writes to a local by reference, so this helper suits only handlers that answer
  // before call() returns.
  calls.call(path, std::move(args), [&outcome](data::HostOutcome o) { outcome = std::move(o); });
  return outcome;
}

TEST(StaffPaths, TheLastUserIsKeptInTheSecureStoreAcrossARestart) {
  Folder folder;
  {
    SecureServices services(folder.path());
    data::HostCalls calls;
    auto served = serveStaffPaths(calls, services);
    EXPECT_EQ(services.store.get(kLastUserKey), std::nullopt);
    EXPECT_TRUE(callPath(calls, "staff.lastUser", {{"id", "st-42"}}).ok);
  }
  // A new process over the same folder reads the same person, and the record is sealed like
  // every other record of the store.
  SecureServices services(folder.path());
  data::HostCalls calls;
  auto served = serveStaffPaths(calls, services);
  EXPECT_EQ(services.store.get(kLastUserKey), "st-42");
  std::ifstream in(folder.path() / "secure" / (std::string(kLastUserKey) + ".dat"), std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(bytes.find("st-42"), std::string::npos);

  // A null id removes the record instead of storing an empty text, which the store would report as
  // present.
  EXPECT_TRUE(callPath(calls, "staff.lastUser", {{"id", nullptr}}).ok);
  EXPECT_EQ(services.store.read(kLastUserKey).state, SecureStore::State::kAbsent);
}

}  // namespace
}  // namespace vorn::host::secure_store
