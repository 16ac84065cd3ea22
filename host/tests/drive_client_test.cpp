// The cloud drive's connection, client and backup against the two stand-ins (the hosted API's
// drive paths and the drive itself): the consent in a browser the test plays, the access
// tokens' cache, the rerun after a refused token, the folder tree and the check after upload,
// and the download for a restore.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "account/sign_in_listener.hpp"
#include "account_standin.hpp"
#include "backup/backup_files.hpp"
#include "backup/drive_backup.hpp"
#include "backup/pipeline.hpp"
#include "backup/trusted_folders.hpp"
#include "core/call.hpp"
#include "drive_standin.hpp"
#include "online_standin.hpp"
#include "temp_dir.hpp"

namespace vorn::host::backup {
namespace {

// Turns an outcome into a string to compare: the key of the CommandFailure, or an empty string
// when f returns normally. An exception of another type is not caught and fails the test.
std::string clientFailure(const std::function<void()>& f) {
  try {
    f();
  } catch (const CommandFailure& e) {
    return e.what();
  }
  return "";
}

class DriveClientTest : public ::testing::Test {
 protected:
  // The account is signed in against api in the initialiser list, which works only because api is
  // declared before account.
  DriveClientTest() : account(testing::signIn(api, "owner@example.com")) {
    online.connect(testing::fillerFor(api, account));
    DriveConnection::Deps c;
    c.api = [this](const std::string& method, const std::string& path, const nlohmann::json* body) {
      return online.call(method, path, body);
    };
    c.apiOrigin = [this] { return api.origin(); };
    // A missing record is reported as nullopt, not as an empty token. The lock is needed because
    // one test asks for access tokens from two threads at once.
    c.readRefresh = [this]() -> std::optional<std::string> {
      std::lock_guard g(recordsLock);
      auto it = records.find(kDriveRefreshKey);
      return it == records.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    c.writeRefresh = [this](const std::string& v) {
      std::lock_guard g(recordsLock);
      records[kDriveRefreshKey] = v;
    };
    c.deleteRefresh = [this] {
      std::lock_guard g(recordsLock);
      records.erase(kDriveRefreshKey);
    };
    c.listen = [this](const std::string& token, std::function<void(const std::string&)> deliver) {
      return listener.listen(token, std::move(deliver));
    };
    // The test is the browser: it follows the consent page's redirects to the listener.
    c.openLink = [this](const std::string& url) {
      // Kept before browsing, so a test can still read the consent address once the redirects have
      // been followed.
      opened.push_back(url);
      (void)testing::browse(url);
    };
    // Time comes from the fixture's own counter, so a test ages a token by adding milliseconds to
    // now instead of sleeping.
    c.nowMs = [this] { return now.load(); };
    c.authUrl = api.origin() + "/oauth/drive/authorize";
    c.driveOrigin = drive.origin();
    c.consentWait = std::chrono::milliseconds(3000);
    // The connection takes the hooks by move, so each of them has to be set above this line.
    connection = std::make_unique<DriveConnection>(std::move(c));

    DriveTransport t;
    t.origin = drive.origin();
    t.appFolder = app.path();
    client = std::make_unique<DriveClient>(t);
    temp = backupTempDir(app.path());

    deps.connection = connection.get();
    deps.client = client.get();
    // Read through the fixture at call time, so a test may change pcName after construction and
    // the next backup uses the new name.
    deps.pcName = [this] { return pcName; };
    // The hash is taken through the trusted folder's descriptor and the checked file name, so a
    // path outside the trusted folders throws here instead of being read.
    deps.md5Of = [this](const std::string& path) {
      const TrustedFile f = requireTrustedFile(app.path(), path);
      return md5File(f.folder.dir.fd(), f.name);
    };
    // Nothing is written to disk: each save is appended, so the length of saved is the number of
    // saves and its last entry the newest config.
    deps.saveConfig = [this](const nlohmann::json& config) { saved.push_back(config); };
  }

  // Puts a minted refresh token straight into the records without a consent. Unlike connect(),
  // this leaves no access token in the cache, so the first action afterwards makes a token call
  // that tokenCalls() counts.
  void grant() {
    const nlohmann::json minted = api.control("POST", "drive", {{"mint", true}});
    std::lock_guard g(recordsLock);
    records[kDriveRefreshKey] = minted["refreshToken"];
  }

  // Writes into the backup temp folder, which the trusted folder rule accepts. The stream is a
  // temporary and closes at the end of the statement, so the bytes are on disk before the path is
  // used.
  std::string backupFile(const std::string& name, std::size_t size) {
    std::ofstream(temp / name, std::ios::binary) << std::string(size, 'b');
    return (temp / name).string();
  }

  // Runs one whole backup of a fresh file. The size serves both to fill the file and as the size
  // announced to driveBackup, so the two agree.
  DriveBackupDone backUp(const std::string& name, std::size_t size,
                         const nlohmann::json& config = emptyConfig()) {
    return driveBackup(deps, backupFile(name, size), name, size, config);
  }

  // Both folder ids are null, the state before a first backup: the folders have to be found or
  // made, and their ids handed to saveConfig.
  static nlohmann::json emptyConfig() {
    return {{"folder", nullptr},
            {"driveOn", true},
            {"driveEvery", 3},
            {"driveFolderIds", {{"top", nullptr}, {"pc", nullptr}}}};
  }

  // Counts calls to the token path only. The code exchange of a consent is not among them, which
  // is why the count is still 0 after connect().
  int tokenCalls() const { return api.count("POST /drive/desktop/token"); }
  std::vector<nlohmann::json> folders() const { return drive.control("state")["folders"]; }

  testing::StandinProcess api;
  testing::StandinAccount account;
  OnlineAccount online;
  testing::DriveStandin drive;
  OauthListenerState listener;
  vorn::testing::TempDir app;
  fs::path temp;
  std::mutex recordsLock;
  std::map<std::string, std::string> records;
  std::vector<std::string> opened;
  // Atomic because the two-thread test may read the clock from both threads. The starting value is
  // arbitrary; only the distance moved from it matters.
  std::atomic<std::int64_t> now{1'700'000'000'000};
  std::string pcName = "Front Till";
  std::unique_ptr<DriveConnection> connection;
  std::unique_ptr<DriveClient> client;
  DriveBackupDeps deps;
  std::vector<nlohmann::json> saved;
};

TEST_F(DriveClientTest, ConsentInTheBrowserLeavesARefreshTokenInTheStore) {
  EXPECT_FALSE(connection->connected());
  EXPECT_EQ(connection->connect("owner@example.com"),
            (nlohmann::json{{"email", "owner@example.com"}}));
  EXPECT_TRUE(connection->connected());
  const nlohmann::json consent = api.control("POST", "drive")["lastConsent"];
  // The origin ends with a slash, so the scope's path is appended without one.
  EXPECT_EQ(consent["scope"], drive.origin() + "auth/drive.file");
  // The consent returns to the API's callback, not to the local listener; the test browser reaches
  // the listener by following the redirects from there.
  EXPECT_EQ(consent["redirect_uri"], api.origin() + "/api/app/v1/oauth/google/callback");
  EXPECT_EQ(consent["login_hint"], "owner@example.com");
  EXPECT_EQ(consent["response_type"], "code");
  EXPECT_TRUE(consent["state"].get<std::string>().starts_with("vp1."));
  // The parameters go in their order, the state last.
  ASSERT_EQ(opened.size(), 1u);
  const std::string& url = opened[0];
  EXPECT_LT(url.find("client_id="), url.find("redirect_uri="));
  EXPECT_LT(url.find("prompt=consent"), url.find("login_hint="));
  EXPECT_LT(url.find("code_challenge_method=S256"), url.find("&state="));
  // The connect's access token is cached: no fetch before it runs low.
  EXPECT_FALSE(connection->accessToken().empty());
  EXPECT_EQ(tokenCalls(), 0);
}

TEST_F(DriveClientTest, AConsentThatEndsBadlyNamesWhy) {
  EXPECT_EQ(clientFailure([&] { connection->connect("deny@example.com"); }), "drive.cancelled");
  // The consent itself goes through but brings no refresh token. That has to fail, because access
  // would end with the first access token and nothing could renew it.
  api.control("POST", "drive", {{"noRefresh", true}});
  EXPECT_EQ(clientFailure([&] { connection->connect(std::nullopt); }), "drive.no_refresh");
  api.control("POST", "drive", {{"clientId", ""}});
  EXPECT_EQ(clientFailure([&] { connection->connect(std::nullopt); }), "drive.unavailable");
  // None of the three failed consents may leave a record behind, or later actions would take the
  // drive for connected.
  EXPECT_FALSE(connection->connected());
}

// The refresh token is looked up before anything else, so the backup and the restore both stop
// with the same key. The two checks at the end cover both servers: no token call to the API and no
// request to the drive.
TEST_F(DriveClientTest, WithoutARefreshTokenEveryActionAsksForConsentAndCallsNobody) {
  EXPECT_EQ(clientFailure([&] { backUp("a.vbk", 100); }), "drive.consent");
  EXPECT_EQ(clientFailure([&] { driveRestoreDownload(deps, temp.string(), "id", "a.vbk", 100); }),
            "drive.consent");
  EXPECT_EQ(tokenCalls(), 0);
  EXPECT_TRUE(drive.requests().empty());
}

TEST_F(DriveClientTest, TwoActionsNeedingATokenAtOnceShareOneFetch) {
  grant();
  // The delay keeps the first fetch open for 300 ms, long enough for the second thread to ask
  // while it is still running. Without sharing, that thread would find nothing cached and make a
  // second call.
  api.control("POST", "drive", {{"tokenDelayMs", 300}});
  std::string a, b;
  std::thread first([&] { a = connection->accessToken(); });
  std::thread second([&] { b = connection->accessToken(); });
  first.join();
  second.join();
  EXPECT_EQ(tokenCalls(), 1);
  EXPECT_EQ(a, b);
}

TEST_F(DriveClientTest, ATokenIsReusedOnlyWithMoreThanTwoMinutesLeft) {
  grant();
  // 90 s is below the two-minute margin from the start, so the token is never fit for reuse and
  // both calls fetch: 2 in all.
  api.control("POST", "drive", {{"tokenLife", 90}});
  connection->accessToken();
  connection->accessToken();
  EXPECT_EQ(tokenCalls(), 2);
  // The cached token still has its 90 s, so the next call fetches a third one with 180 s. It is
  // reused after 50 s, as 130 is above 120, and replaced after 70 s, as 110 is below: the fourth
  // fetch.
  api.control("POST", "drive", {{"tokenLife", 180}});
  const std::string kept = connection->accessToken();
  now += 50'000;  // 130 s left
  EXPECT_EQ(connection->accessToken(), kept);
  EXPECT_EQ(tokenCalls(), 3);
  now += 20'000;  // 110 s left
  EXPECT_NE(connection->accessToken(), kept);
  EXPECT_EQ(tokenCalls(), 4);
}

TEST_F(DriveClientTest, ARevokedGrantForgetsTheRefreshToken) {
  grant();
  connection->disconnect();
  EXPECT_FALSE(connection->connected());
  EXPECT_EQ(clientFailure([&] { connection->accessToken(); }), "drive.consent");
  // disconnect() erased the record, so a new grant is needed before the second way of losing it
  // can be tried.
  grant();
  api.control("POST", "drive", {{"revoke", true}});
  // Here the record exists and the API refuses it. The refusal also has to erase it, so the user
  // is asked for consent instead of the dead token being tried again and again.
  EXPECT_EQ(clientFailure([&] { connection->accessToken(); }), "drive.consent");
  EXPECT_FALSE(connection->connected());
}

TEST_F(DriveClientTest, UploadsIntoThePcFolderChecksItAndKeepsTheFolderIds) {
  grant();
  // None of these characters can stay in a folder name, so the folder falls back to "PC", as
  // checked below.
  pcName = "#/!";
  const DriveBackupDone done = backUp("first.vbk", 5000);
  EXPECT_EQ(done.file.size, 5000u);
  EXPECT_EQ(done.file.name, "first.vbk");
  EXPECT_FALSE(done.nearlyFull);
  const auto tree = folders();
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0]["name"], "VORN POS Backups (PC)");
  EXPECT_EQ(tree[1]["name"], "PC");
  // The PC's folder hangs under the top folder, so several PCs can share one account without
  // mixing their backups.
  EXPECT_EQ(tree[1]["parents"], nlohmann::json::array({done.topId}));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]["driveFolderIds"], (nlohmann::json{{"top", done.topId}, {"pc", done.pcId}}));
  // Saving the ids must carry the other settings along; a config with the ids alone would lose the
  // switch.
  EXPECT_EQ(saved[0]["driveOn"], true);

  // With the ids kept, nothing is saved again; a trashed top folder is made anew and saved.
  (void)backUp("second.vbk", 10, saved[0]);
  EXPECT_EQ(saved.size(), 1u);
  drive.control("trash", {{"id", done.topId}});
  const DriveBackupDone again = backUp("third.vbk", 10, saved[0]);
  // The kept id still names a folder, but a trashed one. Reusing it would put the backup in the
  // trash, so a new top folder is made and its id replaces the old one.
  EXPECT_NE(again.topId, done.topId);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[1]["driveFolderIds"]["top"], again.topId);

  // 950 of 1000 is 95 % used. The backup still succeeds; only the flag warns.
  drive.control("quota", {{"usage", "950"}, {"limit", "1000"}});
  EXPECT_TRUE(backUp("fourth.vbk", 10, saved[1]).nearlyFull);
}

TEST_F(DriveClientTest, ARefusedTokenRerunsTheWholeActionOnce) {
  grant();
  // One 401 hits the chunk of the first run. The refused token is dropped although its time is not
  // up, a second one is fetched and the action starts over, which gives the two token calls below.
  drive.fail("401", "PUT");
  EXPECT_EQ(backUp("retry.vbk", 100).file.size, 100u);
  EXPECT_EQ(tokenCalls(), 2);
  int opens = 0;
  for (const std::string& r : drive.requests())
    opens += r.rfind("POST /upload/drive/v3/files", 0) == 0;
  // The rerun opens a new upload instead of continuing the first, hence two opening POSTs for one
  // backup.
  EXPECT_EQ(opens, 2);

  // Two refusals use up the first run and its one rerun, so the failure reaches the caller instead
  // of looping.
  drive.fail("401", "PUT", "", 2);
  EXPECT_EQ(clientFailure([&] { backUp("twice.vbk", 100); }), "drive.auth");
}

TEST_F(DriveClientTest, TheDrivesRefusalsBecomeTheirKeys) {
  grant();
  struct Case {
    const char* id;
    std::string failure, method, md5;
    std::string key;
  } cases[] = {
      {"storage quota", "quota", "PUT", "right", "drive.full"},
      {"forbidden otherwise", "403", "PUT", "right", "drive.failed"},
      {"another MD5", "", "", "wrong", "drive.verify"},
      {"no MD5: the size alone", "", "", "none", ""},
  };
  for (const Case& c : cases) {
    drive.control("md5", {{"mode", c.md5}});
    if (!c.failure.empty()) drive.fail(c.failure, c.method);
    EXPECT_EQ(clientFailure([&] { backUp("k.vbk", 100); }), c.key) << c.id;
  }
  // A host failure keeps its own key: it is not the drive being offline.
  EXPECT_EQ(clientFailure([&] {
              driveBackup(deps, (app.path() / "x.vbk").string(), "x.vbk", 1, emptyConfig());
            }),
            "backup.folder_not_trusted");
}

TEST_F(DriveClientTest, ABackupNamedAfterASinhalaPcComesBackForARestore) {
  grant();
  // The name holds a zero-width joiner (the bytes E2 80 8D), which the letters need to join. It
  // must come through the file name, the name check and the folder name unharmed.
  pcName = "\xE0\xB7\x81\xE0\xB7\x8A\xE2\x80\x8D\xE0\xB6\xBB\xE0\xB7\x93 PC";  // ශ්‍රී PC
  std::tm at{};
  // tm_year counts from 1900 and tm_mon from 0, so 11 is December.
  at.tm_year = 126;
  at.tm_mon = 11;
  at.tm_mday = 18;
  const std::string name = backupFileName(at, pcPart(pcName), "manual");
  // The check answers with a value only when the name is refused, so false means the generated
  // name is accepted.
  ASSERT_FALSE(checkBackupName(name)) << name;
  const DriveBackupDone done = backUp(name, 4096);
  EXPECT_EQ(folders()[1]["name"], pcPart(pcName));

  // The local copy is removed first, so the file found afterwards can only have come from the
  // download.
  fs::remove(temp / name);
  const std::string path =
      driveRestoreDownload(deps, temp.string(), done.file.id, name, done.file.size);
  EXPECT_EQ(path, (temp / name).string());
  EXPECT_EQ(fs::file_size(path), 4096u);

  // The three calls below are refused on the name or the announced size alone. The request count
  // staying the same shows that the drive was not asked; control calls such as this one are not
  // counted.
  const std::size_t before = drive.requests().size();
  EXPECT_EQ(clientFailure([&] { driveRestoreDownload(deps, temp.string(), "id", "../x.vbk", 1); }),
            "file.bad_name");
  EXPECT_EQ(clientFailure([&] { driveRestoreDownload(deps, temp.string(), "id", "x.txt", 1); }),
            "file.bad_type");
  EXPECT_EQ(clientFailure([&] {
              driveRestoreDownload(deps, temp.string(), "id", "x.vbk", kReadMaxBytes + 1);
            }),
            "file.too_large");
  EXPECT_EQ(drive.requests().size(), before);
}

}  // namespace
}  // namespace vorn::host::backup
