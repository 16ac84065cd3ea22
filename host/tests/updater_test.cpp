// The updater against a stand-in update endpoint: HTTPS from a throw-away CA, releases signed
// with minisign under key pairs made for the run, installed over a copy of a program in a
// temporary folder. Every refusal leaves the program's bytes as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <memory>
#include <random>

#include "core/bridge.hpp"
#include "core/call.hpp"
#include "core/states.hpp"
#include "core/process_restart.hpp"
#include "installed_host.hpp"
#include "recording_responder.hpp"
#include "temp_dir.hpp"
#include "updater/commands.generated.hpp"
#include "updater/manifest.hpp"
#include "updater/updater.hpp"
#include "updater_stand_in.hpp"

namespace vorn::host::updater {
namespace {

namespace fs = std::filesystem;
using testing::SigningKey;
using testing::StandInAnswer;
using testing::ThrowAwayCa;
using testing::UpdateStandIn;
using testing::readText;
using testing::writeText;

// SetUp writes these bytes as the installed program, and the refusal tests compare against them to
// show that nothing was replaced.
constexpr const char* kOldProgram = "#!/bin/sh\necho old program\n";

// Builds exactly 300 * 1024 = 307200 bytes, since the loop adds one byte at a time. The seed is
// fixed, so each run gets the same release, and the script's `exit 0` comes before the random tail
// so a shell would not run into it.
std::string releaseBytes() {
  std::string bytes = "#!/bin/sh\necho new release\nexit 0\n";
  std::mt19937 random(46);
  while (bytes.size() < 300 * 1024) bytes.push_back(static_cast<char>(random() & 0xff));
  return bytes;
}

nlohmann::json manifest(const std::string& version, const std::string& url, const std::string& signature,
                        const std::string& platform = std::string(platformKey())) {
  return {{"version", version},
          {"minimumVersion", "0.1.0"},
          {"notes", "Faster receipts."},
          {"pub_date", "2026-12-01T00:00:00Z"},
          {"platforms", {{platform, {{"url", url}, {"signature", signature}}}}}};
}

// Everything made once for the run: the CA, two key pairs, the releases and their manifests,
// one case per folder of the stand-in.
struct Endpoint {
  vorn::testing::TempDir folder;
  std::unique_ptr<ThrowAwayCa> ca;
  std::unique_ptr<SigningKey> key, foreignKey;
  // Filled before the constructor body runs, which writes it to disk for signing.
  std::string release = releaseBytes();
  std::string big;
  std::unique_ptr<UpdateStandIn> standIn;

  Endpoint() {
    ca = std::make_unique<ThrowAwayCa>(folder.path());
    key = std::make_unique<SigningKey>(folder.path(), "release");
    foreignKey = std::make_unique<SigningKey>(folder.path(), "foreign");
    const fs::path file = folder.path() / "vorn-pos";
    writeText(file, release);
    // The trusted comment is tab-separated fields and is covered by the signature. Its version has
    // to match the one the manifest announces, which the "older" and "unversioned" cases break in
    // turn.
    const std::string version = "timestamp:1765000000\tfile:vorn-pos\tversion:1.0.1";
    const std::string good = key->sign(file, version);
    const std::string foreign = foreignKey->sign(file, version);
    const std::string legacy = key->sign(file, version, /*legacy=*/true);
    const std::string older = key->sign(file, "timestamp:1765000000\tfile:vorn-pos\tversion:1.0.0");
    const std::string unversioned = key->sign(file, "timestamp:1765000000\tfile:vorn-pos");
    std::string flipped = release;
    // One bit changes at index 307200 / 2 = 153600. The length stays right, so only the signature
    // can tell this file from the release.
    flipped[flipped.size() / 2] ^= 0x01;

    std::map<std::string, StandInAnswer> answers;
    // Registers the two paths of a case, for example "/good/desktop/latest.json" for the manifest
    // and "/good/vorn-pos" for the program. The `url` in the manifest must name the second path.
    auto add = [&](const std::string& name, const nlohmann::json& m, const StandInAnswer& bin) {
      answers["/" + name + "/desktop/latest.json"] = {m.dump()};
      answers["/" + name + "/vorn-pos"] = bin;
    };
    const std::string url = "@ORIGIN@";
    add("good", manifest("1.0.1", url + "/good/vorn-pos", good), {release});
    add("flipped", manifest("1.0.1", url + "/flipped/vorn-pos", good), {flipped});
    // The signature is valid for these bytes but made with a key other than the one settingsFor
    // hands to the updater.
    add("foreign", manifest("1.0.1", url + "/foreign/vorn-pos", foreign), {release});
    add("legacy", manifest("1.0.1", url + "/legacy/vorn-pos", legacy), {release});
    add("older", manifest("1.0.1", url + "/older/vorn-pos", older), {release});
    add("unversioned", manifest("1.0.1", url + "/unversioned/vorn-pos", unversioned), {release});
    add("unsigned", manifest("1.0.1", url + "/unsigned/vorn-pos", ""), {release});
    // Sends the first 153600 bytes but announces 307200, so the connection ends in the middle of
    // the body.
    add("truncated", manifest("1.0.1", url + "/truncated/vorn-pos", good),
        {release.substr(0, release.size() / 2), release.size()});
    // The test relies on platformKey() being something other than this platform; on such a machine
    // the release would be found.
    add("elsewhere", manifest("1.0.1", url + "/elsewhere/vorn-pos", good, "linux-riscv64"), {release});
    // Announces the very version that settingsFor gives as the running one, so the check has to
    // treat equal as not newer.
    add("same", manifest("0.1.12", url + "/same/vorn-pos", good), {release});
    // A release large enough that writing it takes a while, for the install cut short.
    big = release;
    // Pads the release with 'x' to 8 << 20 = 8388608 bytes.
    big.resize(8u << 20, 'x');
    // Replaces the signed file in place, so the sign call in the next statement covers the big
    // release.
    writeText(file, big);
    add("big", manifest("1.0.1", url + "/big/vorn-pos", key->sign(file, version)), {big});
    // The JSON stops after a key, so it cannot be parsed at all, unlike "twoparts", which parses
    // but has a version of two parts.
    answers["/malformed/desktop/latest.json"] = {"{\"version\": \"1.0.1\", \"platforms\": "};
    answers["/twoparts/desktop/latest.json"] = {manifest("1.1", url + "/good/vorn-pos", good).dump()};
    standIn = std::make_unique<UpdateStandIn>(*ca, std::move(answers));
  }

  UpdaterSettings settingsFor(const std::string& name, const fs::path& program,
                              const fs::path& downloads) const {
    UpdaterSettings s;
    s.endpoint = standIn->origin() + "/" + name + "/desktop/latest.json";
    s.pubkey = key->pubkey;
    s.caFile = ca->caFile.string();
    s.currentVersion = "0.1.12";
    s.installedProgram = program;
    s.downloads = downloads;
    return s;
  }
};

class UpdaterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { endpoint_ = new Endpoint(); }
  static void TearDownTestSuite() {
    delete endpoint_;
    endpoint_ = nullptr;
  }

  void SetUp() override {
    fs::create_directories(programFolder());
    writeText(program(), kOldProgram);
    fs::permissions(program(), fs::perms(0755));
  }

  fs::path programFolder() const { return dir_.path() / "bin"; }
  fs::path program() const { return programFolder() / "vorn-pos"; }
  fs::path downloads() const { return dir_.path() / "updates"; }
  // The error_code form yields an empty range when the folder does not exist, so a test that never
  // downloaded gets an empty list instead of an exception.
  std::vector<fs::path> downloaded() const {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(downloads(), ec)) files.push_back(e.path());
    return files;
  }
  std::unique_ptr<Updater> updaterFor(const std::string& name) const {
    return std::make_unique<Updater>(endpoint_->settingsFor(name, program(), downloads()));
  }
  // Runs check, download and install as the page does, and answers the first refusal.
  std::string update(Updater& updater) const {
    // A refusal at any step jumps to the catch and skips close, so whatever a failed step wrote
    // must be gone without the handle being closed.
    try {
      nlohmann::json found = updater.check(kCheckTimeout);
      if (found.is_null()) return "up to date";
      const std::int64_t rid = found["rid"];
      updater.download(rid, kDownloadTimeout);
      updater.install(rid);
      updater.close(rid);
      return "installed";
    } catch (const CommandFailure& refused) {
      return refused.what();
    }
  }

  // The same through the bridge by the commands' names, the release fetched and put in place
  // by plugin:updater|download_and_install in one call.
  std::string updateInOneCall(const std::string& name) const {
    // Declared before the bridge because the bridge's context points to it, so it has to be
    // destroyed after the bridge.
    ManagedStates states;
    states.manage<Updater>(endpoint_->settingsFor(name, program(), downloads()));
    std::vector<CommandEntry> entries;
    for (const CommandRow& row : commands()) entries.push_back(row.entry);
    Bridge bridge(std::move(entries), HostContext{&states, nullptr, {}, {}});
    // The responder is read as soon as invoke returns, so a command must have answered by then,
    // and exactly once.
    auto call = [&](const char* command, nlohmann::json args) {
      Call c;
      c.name = command;
      c.label = "main";
      c.args = std::move(args);
      auto r = std::make_shared<testing::RecordingResponder>();
      EXPECT_TRUE(bridge.invoke(std::move(c), r)) << command << " is not dispatched";
      EXPECT_EQ(r->answers, 1) << command;
      return r;
    };
    auto found = call("plugin:updater|check", nlohmann::json::object());
    if (!found->failure.empty()) return found->failure;
    if (found->value.is_null()) return "up to date";
    const std::int64_t rid = found->value["rid"];
    auto installed = call("plugin:updater|download_and_install", {{"rid", rid}});
    // Runs after a refused install as well, unlike the close in update. The result reported below
    // is still that of the install.
    call("plugin:resources|close", {{"rid", rid}});
    return installed->failure.empty() ? "installed" : installed->failure;
  }

  // Owned by SetUpTestSuite and TearDownTestSuite. It is static because gtest makes a new fixture
  // object for each test.
  static Endpoint* endpoint_;
  vorn::testing::TempDir dir_;
};

Endpoint* UpdaterTest::endpoint_ = nullptr;

TEST_F(UpdaterTest, AGoodReleaseReplacesTheProgramWithItsBytesAndTheProgramStaysRunnable) {
  auto updater = updaterFor("good");
  std::vector<nlohmann::json> events;
  // Set before the download so that the Started event is caught too.
  updater->setEvents([&](const nlohmann::json& e) { events.push_back(e); });

  nlohmann::json found = updater->check(kCheckTimeout);
  ASSERT_TRUE(found.is_object());
  EXPECT_EQ(found["version"], "1.0.1");
  EXPECT_EQ(found["currentVersion"], "0.1.12");
  EXPECT_EQ(found["body"], "Faster receipts.");
  // The page reads the minimum version from the manifest as it was sent, unknown keys and all.
  EXPECT_EQ(found["rawJson"]["minimumVersion"], "0.1.0");
  EXPECT_EQ(found["rawJson"]["pub_date"], "2026-12-01T00:00:00Z");

  const std::int64_t rid = found["rid"];
  updater->download(rid, kDownloadTimeout);
  // The file waiting for the install is private to the user.
  ASSERT_EQ(downloaded().size(), 1u);
  // The mask keeps the nine read, write and execute bits and leaves out set-id and sticky bits.
  EXPECT_EQ(fs::status(downloaded()[0]).permissions() & fs::perms::all, fs::perms(0600));
  EXPECT_EQ(readText(program()), kOldProgram) << "nothing is installed before it is asked for";

  updater->install(rid);
  EXPECT_EQ(readText(program()), endpoint_->release);
  // The installed program must be executable again, although the downloaded file it came from was
  // 0600.
  EXPECT_EQ(fs::status(program()).permissions() & fs::perms::all, fs::perms(0755));
  // Only the program is in its folder: no new file was left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(programFolder()), fs::directory_iterator()), 1);

  // Started with the announced length, then progress adding up to it, then Finished.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front()["event"], "Started");
  EXPECT_EQ(events.front()["data"]["contentLength"], endpoint_->release.size());
  std::uint64_t progressed = 0;
  for (const auto& e : events) {
    EXPECT_EQ(e["rid"], rid);
    if (e["event"] == "Progress") progressed += e["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(progressed, endpoint_->release.size());
  EXPECT_EQ(events.back()["event"], "Finished");

  updater->close(rid);
  EXPECT_TRUE(downloaded().empty()) << "closing the handle deletes its file";
}

TEST_F(UpdaterTest, EveryReleaseThatDoesNotVerifyIsRefusedWithItsTextAndNothingIsInstalled) {
  struct Case {
    const char* endpoint;
    std::string refusal;
  };
  // Between them the cases fail at different points: "missing" and "malformed" give the check
  // nothing to work with, "truncated" breaks the transfer, and "flipped" arrives complete but with
  // wrong bytes. The "older" text names both versions, so a properly signed old release cannot
  // pass as the announced one.
  const Case cases[] = {
      {"flipped", "updater.bad_signature"},
      {"foreign", "updater.other_key"},
      {"legacy", "updater.legacy_signature"},
      {"older", R"(updater.signed_other_version {"announced":"1.0.1","signed":"1.0.0"})"},
      {"unversioned", "updater.unsigned_version"},
      {"unsigned", "updater.bad_manifest"},
      {"truncated", "updater.download_failed"},
      {"elsewhere", "updater.no_platform"},
      {"malformed", "updater.bad_manifest"},
      {"twoparts", "updater.bad_manifest"},
      {"missing", "updater.check_failed"},
  };
  for (const Case& c : cases) {
    // Both routes must give the same text. SetUp runs once for the whole table, so each round
    // starts from the program the previous one left, and a wrong install would show in later
    // rounds too.
    for (const bool oneCall : {false, true}) {
      SCOPED_TRACE(std::string(c.endpoint) + (oneCall ? " (download_and_install)" : " (download, install)"));
      EXPECT_EQ(oneCall ? updateInOneCall(c.endpoint) : update(*updaterFor(c.endpoint)), c.refusal);
      EXPECT_EQ(readText(program()), kOldProgram);
      EXPECT_TRUE(downloaded().empty()) << "a refused download keeps no bytes";
      EXPECT_EQ(std::distance(fs::directory_iterator(programFolder()), fs::directory_iterator()), 1);
    }
  }
}

TEST_F(UpdaterTest, DownloadAndInstallInOneCallPutsTheVerifiedReleaseInPlace) {
  EXPECT_EQ(updateInOneCall("good"), "installed");
  EXPECT_EQ(readText(program()), endpoint_->release);
  EXPECT_EQ(fs::status(program()).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_TRUE(downloaded().empty()) << "closing the handle deletes its file";
  EXPECT_EQ(std::distance(fs::directory_iterator(programFolder()), fs::directory_iterator()), 1);
}

TEST_F(UpdaterTest, AReleaseNoNewerThanTheRunningVersionIsNoUpdate) {
  auto updater = updaterFor("same");
  EXPECT_TRUE(updater->check(kCheckTimeout).is_null());
}

TEST_F(UpdaterTest, AnEndpointOtherThanHttpsOrABuildWithoutAKeySendsNoRequest) {
  const int before = endpoint_->standIn->accepted();
  {
    UpdaterSettings s = endpoint_->settingsFor("good", program(), downloads());
    s.endpoint = "http" + s.endpoint.substr(5);
    Updater plain(s);
    EXPECT_EQ(update(plain), "updater.insecure_endpoint");
  }
  {
    UpdaterSettings s = endpoint_->settingsFor("good", program(), downloads());
    s.pubkey.clear();
    Updater off(s);
    EXPECT_EQ(update(off), "updater.off");
  }
  EXPECT_EQ(endpoint_->standIn->accepted(), before);
}

TEST_F(UpdaterTest, AFolderTheUserCannotWriteFailsTheInstallAndKeepsTheProgram) {
  auto updater = updaterFor("good");
  nlohmann::json found = updater->check(kCheckTimeout);
  const std::int64_t rid = found["rid"];
  updater->download(rid, kDownloadTimeout);
  // mkdtemp creates the folder with mode 0700, which another user could not even enter; the
  // install would then fail for a reason other than the read-only program folder.
  fs::permissions(dir_.path(), fs::perms(0755));
  // Read and enter, but no write: no file can be created, renamed or removed in the folder.
  fs::permissions(programFolder(), fs::perms(0555));
  // The install runs as a user who cannot write the folder (root writes anywhere, so a test
  // run as root installs as nobody), in a child so that the test keeps its own user.
  const pid_t child = ::fork();
  // The child leaves only through _exit, with its outcome as the exit code. A normal return would
  // run the fixture's destructors in the child and delete the folder the parent is still using.
  if (child == 0) {
    // The group is changed first, because after setuid the process no longer has the right to
    // change it.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    try {
      updater->install(rid);
      ::_exit(0);
    } catch (const CommandFailure& refused) {
      ::_exit(std::string(refused.what()) == "updater.install_failed" ? 1 : 2);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Restored before the next assertion can end the test, so that TempDir is able to empty the
  // folder.
  fs::permissions(programFolder(), fs::perms(0755));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "0: installed; 2: another refusal; 3: no other user";
  EXPECT_EQ(readText(program()), kOldProgram);
  EXPECT_EQ(std::distance(fs::directory_iterator(programFolder()), fs::directory_iterator()), 1);
}

TEST_F(UpdaterTest, AnInstallKilledAtAnyMomentLeavesTheOldOrTheNewProgramWhole) {
  auto updater = updaterFor("big");
  const std::int64_t rid = updater->check(kCheckTimeout)["rid"];
  // One download serves all the installs below. Each child works on its own copy of the updater's
  // memory, so the handle in the parent stays as it is here.
  updater->download(rid, kDownloadTimeout);
  // Installs in a child, killed after `delay` (none: left to finish); answers how long it ran.
  auto installKilledAfter = [&](std::optional<std::chrono::microseconds> delay) {
    // Puts the old program back, so each attempt again has two possible outcomes to tell apart.
    writeText(program(), kOldProgram);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
      updater->install(rid);
      ::_exit(0);
    }
    if (delay) {
      std::this_thread::sleep_for(*delay);
      ::kill(child, SIGKILL);
    }
    ::waitpid(child, nullptr, 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  };
  // The kills are spread over the time a whole install takes on this machine.
  const auto whole = installKilledAfter(std::nullopt);
  // If an undisturbed install does not give the new bytes, the measured time and the comparisons
  // below mean nothing, so the test stops.
  ASSERT_EQ(readText(program()), endpoint_->big);
  int oldSeen = 0, newSeen = 0;
  constexpr int kAttempts = 16;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    SCOPED_TRACE(attempt);
    // The delays rise in sixteenths of the whole time: if that was 80000 microseconds, attempt 0
    // is killed at once, attempt 1 after 5000 and attempt 15 after 75000.
    installKilledAfter(whole * attempt / kAttempts);
    const std::string now = readText(program());
    if (now == kOldProgram)
      ++oldSeen;
    else if (now == endpoint_->big)
      ++newSeen;
    else
      ADD_FAILURE() << "the program is neither the old one nor the new one (" << now.size() << " bytes)";
  }
  // Without an early kill the loop would only have seen finished installs and shown nothing about
  // interrupted ones.
  EXPECT_GT(oldSeen, 0) << "no kill came before the rename";
  // What the killed installs left beside the program goes at the next start.
  updater->removeLeftovers();
  EXPECT_EQ(std::distance(fs::directory_iterator(programFolder()), fs::directory_iterator()), 1);
}

TEST_F(UpdaterTest, AnInstallBeforeTheDownloadVerifiedOrOfAClosedHandleIsRefused) {
  auto updater = updaterFor("good");
  const std::int64_t rid = updater->check(kCheckTimeout)["rid"];
  // The release is known from the check, but no verified file exists for it yet.
  EXPECT_THROW(updater->install(rid), CommandFailure);
  updater->close(rid);
  // Written out instead of EXPECT_THROW because the text matters: a closed handle must be reported
  // as unknown, not as a failed download.
  try {
    updater->download(rid, kDownloadTimeout);
    ADD_FAILURE() << "a closed handle downloaded";
  } catch (const CommandFailure& refused) {
    EXPECT_STREQ(refused.what(), "updater.unknown_release");
  }
  EXPECT_EQ(readText(program()), kOldProgram);
}

TEST_F(UpdaterTest, WhatAnEarlierRunLeftIsDeletedAtStart) {
  fs::create_directories(downloads());
  writeText(downloads() / "release-0123.part", "half a release");
  writeText(programFolder() / ".vorn-pos.update-0123", "half a program");
  writeText(programFolder() / "notes.txt", "kept");
  // No check or download comes first: the clean-up works from the configured folders alone, as it
  // must in a new process that holds no handles.
  updaterFor("good")->removeLeftovers();
  EXPECT_TRUE(downloaded().empty());
  EXPECT_FALSE(fs::exists(programFolder() / ".vorn-pos.update-0123"));
  // The program's folder can hold files of others, so only the updater's own leftovers may go.
  EXPECT_TRUE(fs::exists(programFolder() / "notes.txt"));
  EXPECT_EQ(readText(program()), kOldProgram);
}

TEST(UpdaterVersions, OnlyThreeDecimalPartsAreReadable) {
  const std::pair<const char*, bool> cases[] = {
      {"1.2.3", true}, {"0.1.12", true}, {"1.2", false}, {"1.2.3-beta", false},
      {"1.2.3.4", false}, {"v1.2.3", false}, {"1..3", false}, {"", false}};
  for (const auto& [text, readable] : cases) EXPECT_EQ(readVersion(text).has_value(), readable) << text;
}

// A call as the main window would send it, for handlers that are run directly and not through a
// bridge.
Call mainCall(const char* name) {
  Call call;
  call.name = name;
  call.label = "main";
  return call;
}

TEST(UpdaterCommands, TheBuildsUpdaterIsOffWithoutAKeyAndARestartNeedsStartUp) {
  ::setenv("VORN_UPDATE_PUBKEY", "", 1);
  // The variable is set only while the host is constructed, so the key has to be read during
  // construction.
  testing::InstalledHost host;
  ::unsetenv("VORN_UPDATE_PUBKEY");
  HostContext context{&host.setup.states(), &host.config, {}, {}};
  // Each command is granted to the main window by its own row, and only to it.
  for (const char* name : {"plugin:updater|check", "plugin:updater|download", "plugin:updater|install",
                           "plugin:updater|download_and_install", "plugin:resources|close",
                           "plugin:process|restart"}) {
    EXPECT_TRUE(host.config.allows("main", name)) << name;
    // The second window must be refused each command, which a grant by a shared pattern would
    // break.
    EXPECT_FALSE(host.config.allows("customer", name)) << name;
  }

  auto checked = std::make_shared<testing::RecordingResponder>();
  pluginUpdaterCheckCommand(mainCall("plugin:updater|check"), checked, context);
  EXPECT_EQ(checked->failure, "updater.off");

  auto restarted = std::make_shared<testing::RecordingResponder>();
  pluginProcessRestartCommand(mainCall("plugin:process|restart"), restarted, context);
  // Nothing is connected to ProcessRestart yet, so the command has to refuse instead of promising
  // a restart that would not happen.
  EXPECT_EQ(restarted->failure, "updater.restart_unavailable");

  // Once start-up connects its closing, a restart answers first and then closes.
  int closes = 0;
  host.setup.states().state<ProcessRestart>().connect([&] { ++closes; });
  // A new responder, so that the count of answers belongs to the second call alone.
  restarted = std::make_shared<testing::RecordingResponder>();
  pluginProcessRestartCommand(mainCall("plugin:process|restart"), restarted, context);
  EXPECT_EQ(restarted->answers, 1);
  EXPECT_TRUE(restarted->failure.empty());
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(host.setup.states().state<ProcessRestart>().asked());
}

}  // namespace
}  // namespace vorn::host::updater
