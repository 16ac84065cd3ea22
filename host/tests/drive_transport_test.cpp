// The cloud drive's transport against the drive's stand-in: the address rule, chunked and
// resumed uploads, probes and their limit, scrubbed replies, whole-or-nothing downloads and
// the connect and stall time-outs.
#include "backup/drive_transport.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "backup/drive_backup.hpp"
#include "backup/trusted_folders.hpp"
#include "core/bridge.hpp"
#include "core/call.hpp"
#include "drive_standin.hpp"
#include "installed_host.hpp"
#include "recording_responder.hpp"
#include "temp_dir.hpp"

namespace vorn::host::backup {
namespace {

using testing::DriveStandin;

// Gives the failure's key, or an empty string when f completes. Only CommandFailure is caught, so
// another exception still ends the test with an error.
std::string transportFailure(const std::function<void()>& f) {
  try {
    f();
  } catch (const CommandFailure& e) {
    return e.what();
  }
  return "";
}

class DriveTransportTest : public ::testing::Test {
 protected:
  DriveTransportTest() {
    t.origin = drive.origin();
    t.appFolder = app.path();
    // Each report is kept as a pair of bytes sent and total, in order, so a test can compare the
    // whole sequence.
    t.progress = [this](std::uint64_t sent, std::uint64_t total) {
      progress.emplace_back(sent, total);
    };
    temp = backupTempDir(app.path());
  }

  // Files go into the backup temp folder because the transport reads only from trusted folders;
  // the app folder above it is not one.
  std::string file(const std::string& name, std::size_t size, char fill = 'v') {
    const fs::path p = temp / name;
    std::ofstream(p, std::ios::binary) << std::string(size, fill);
    return p.string();
  }

  // Opens a resumable upload as the drive client does; answers its address.
  std::string openUpload(std::uint64_t size, const std::string& name = "b.vbk") {
    DriveCall call;
    call.method = "POST";
    // The fields parameter names what the final reply should contain, so the reply to the last
    // chunk carries the size and the id the tests read.
    call.url =
        t.origin +
        "upload/drive/v3/files?uploadType=resumable&fields=id,name,size,createdTime,md5Checksum";
    call.token = "tok";
    // Tells the drive the full size before the first chunk, so it can know when the upload is
    // complete.
    call.headers =
        std::vector<std::vector<std::string>>{{"Content-Type", "application/json; charset=UTF-8"},
                                              {"X-Upload-Content-Length", std::to_string(size)}};
    call.body =
        nlohmann::json{
            {"name", name}, {"parents", {"root"}}, {"mimeType", "application/octet-stream"}}
            .dump();
    const DriveReply r = driveRequest(t, call);
    // EXPECT rather than ASSERT, because gtest's fatal checks need a function returning void. A
    // failed opening therefore carries on, and a missing location gives an empty address.
    EXPECT_EQ(r.status, 200) << r.text;
    return r.header("location").value_or("");
  }

  DriveReply put(const std::string& url, const std::string& path) {
    return drivePutFile(t, DrivePut{url, path, "tok", "application/octet-stream"});
  }

  // A line reads "PUT path bytes 0-999/1000". The last space stands right after "bytes", so
  // stepping back five characters keeps "bytes 0-999/1000". This counts on the PUT having carried
  // a range.
  std::vector<std::string> puts() {
    std::vector<std::string> out;
    for (const std::string& r : drive.requests())
      if (r.rfind("PUT ", 0) == 0) out.push_back(r.substr(r.rfind(' ') - 5));
    return out;
  }

  vorn::testing::TempDir app;
  DriveStandin drive;
  DriveTransport t;
  fs::path temp;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
};

TEST(DriveAddress, OnlyItsOwnPrefixAndNoSpaceControlOrBackslash) {
  const std::string files = "https://www.googleapis.com/drive/v3/files/";
  // The rows with U+3000, U+00A0 and U+0085 hold multi-byte UTF-8, so the check has to look at
  // characters, not only at ASCII. Their literals are split before the "b" because a hex escape
  // would otherwise swallow it as one more digit.
  struct Case {
    const char* id;
    std::string url;
    std::string prefix;
    bool allowed;
  } cases[] = {
      {"plain", files + "abc?alt=media", files, true},
      {"percent-encoded space", files + "a%20b", files, true},
      {"space", files + "a b", files, false},
      {"tab", files + "a\tb", files, false},
      {"backslash", files + "a\\b", files, false},
      {"ideographic space U+3000",
       files + "a\xE3\x80\x80"
               "b",
       files, false},
      {"no-break space",
       files + "a\xC2\xA0"
               "b",
       files, false},
      {"C1 control U+0085",
       files + "a\xC2\x85"
               "b",
       files, false},
      {"line feed", files + "a\n", files, false},
      {"upload address to the download", "https://www.googleapis.com/upload/drive/v3/files?x",
       files, false},
      {"prefix is case-sensitive", "https://www.googleapis.com/Drive/v3/files/a", files, false},
      {"another host", "https://www.googleapis.com.evil/drive/v3/files/a", files, false},
  };
  // The prefix is compared as a whole, host and path included. That refuses a host that merely
  // begins with the right name, and also the drive's own upload path when a download is wanted.
  for (const Case& c : cases) EXPECT_EQ(driveAddressAllowed(c.url, c.prefix), c.allowed) << c.id;
}

TEST(DriveScrub, TokensSecretsAndQueriesAreRedacted) {
  // Scrubbing works on plain text, not on parsed JSON, since a reply may be cut short: an unclosed
  // token value is blanked to the end of the text. A numeric "code" stays, as it is an error
  // status and not a secret.
  struct Case {
    const char* id;
    std::string in, out;
  } cases[] = {
      {"json member", R"({"access_token": "ya29.abc", "n": 1})",
       R"({"access_token": "[redacted]", "n": 1})"},
      {"escaped quote inside", R"({"refresh_token":"a\"b"})", R"({"refresh_token":"[redacted]"})"},
      {"colons and line breaks", "{\"code\" :\n \"4/xyz\"}", "{\"code\" :\n \"[redacted]\"}"},
      {"not a string is kept", R"({"code": 403})", R"({"code": 403})"},
      {"unclosed value runs to the end", R"({"id_token": "abc)", R"({"id_token": "[redacted])"},
      {"bearer", "got Bearer ya29.tok rest", "got Bearer [redacted] rest"},
      {"query in an address", "see https://x/y?key=1&b=2 now", "see https://x/y?[redacted] now"},
      {"query ends at a quote", "\"u?a=b\"", "\"u?[redacted]\""},
      {"lone question mark", "why? because", "why? because"},
  };
  for (const Case& c : cases) EXPECT_EQ(scrubDriveText(c.in), c.out) << c.id;
}

// The header names the last byte kept, while the result is the next byte to send: 0-8388607 gives
// 8388608. Whatever cannot be read gives 0, meaning nothing is confirmed and the upload starts
// over.
TEST(DriveRange, EndOfTheConfirmedRange) {
  EXPECT_EQ(driveRangeEnd("bytes=0-8388607"), 8388608u);
  // A plus sign and a trailing space are tolerated: 41 + 1 = 42.
  EXPECT_EQ(driveRangeEnd("bytes=0-+41 "), 42u);
  EXPECT_EQ(driveRangeEnd(std::nullopt), 0u);
  EXPECT_EQ(driveRangeEnd("bytes=0-x"), 0u);
  // This is 2 to the power of 64, one more than 64 bits hold. It counts as unreadable and must not
  // wrap round to a small offset.
  EXPECT_EQ(driveRangeEnd("bytes=0-18446744073709551616"), 0u);
  EXPECT_EQ(driveRangeEnd("bytes=0-1\x01"), 0u);
}

TEST_F(DriveTransportTest, RequestRefusesBadMethodsAddressesAndHeadersBeforeSending) {
  // Each row breaks one rule and all share one key. PUT is refused because uploads have their own
  // call, drivePutFile. A line break in a header value would otherwise start a second header on
  // the wire.
  struct Case {
    const char* id;
    std::string method, url;
    std::vector<std::vector<std::string>> headers;
  } cases[] = {
      {"PUT", "PUT", t.origin + "drive/v3/about", {}},
      {"lower-case get", "get", t.origin + "drive/v3/about", {}},
      {"space in the address", "GET", t.origin + "drive/v3/files?q=a b", {}},
      {"outside the origin", "GET", "http://127.0.0.1:1/drive/v3/about", {}},
      {"bad header name", "GET", t.origin + "drive/v3/about", {{"X Bad", "1"}}},
      {"header value with a line break",
       "GET",
       t.origin + "drive/v3/about",
       {{"X-A", "1\r\nX-B: 2"}}},
      {"not a pair", "GET", t.origin + "drive/v3/about", {{"X-A"}}},
  };
  for (const Case& c : cases) {
    // Filled by position: method, address, token, headers, body. The order must follow DriveCall's
    // fields.
    DriveCall call{c.method, c.url, "tok", c.headers, std::nullopt};
    EXPECT_EQ(transportFailure([&] { driveRequest(t, call); }), "drive.bad_url") << c.id;
  }
  // Checked once after the loop: a single request from one of the rows would show up here.
  EXPECT_TRUE(drive.requests().empty());
}

TEST_F(DriveTransportTest, FailedRepliesComeBackScrubbedAndGoodOnesUnchanged) {
  const std::string secret = R"({"access_token": "ya29.secret", "next": "https://x/?code=1"})";
  // This answer sends the request's own body back with status 403, so the test decides exactly
  // which secrets the reply contains.
  drive.fail("echo:403", "POST");
  DriveCall call{"POST", t.origin + "drive/v3/files", "tok", std::nullopt, secret};
  const DriveReply refused = driveRequest(t, call);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.text, R"({"access_token": "[redacted]", "next": "https://x/?[redacted]"})");
  // The same body with status 200 must arrive untouched, since a caller parses good replies and
  // would lose real values to the scrubbing.
  drive.fail("echo:200", "POST");
  EXPECT_EQ(driveRequest(t, call).text, secret);
  // Every request carried the token as a bearer.
  const nlohmann::json state = drive.control("state");
  for (const auto& r : state["requests"]) EXPECT_EQ(r["auth"], "Bearer tok");
}

TEST_F(DriveTransportTest, EightMebibytesAndOneByteGoAsTwoChunks) {
  // One byte more than a chunk is the smallest file that needs two: 8388608 + 1 = 8388609.
  const std::uint64_t n = kDriveChunkBytes + 1;
  const std::string path = file("two.vbk", n);
  const DriveReply r = put(openUpload(n), path);
  ASSERT_EQ(r.status, 200) << r.text;
  // The drive reports the size as a JSON string, so the comparison is with text, not with a
  // number.
  EXPECT_EQ(nlohmann::json::parse(r.text)["size"], std::to_string(n));
  // Both ends of a range are inclusive, so the last byte is n - 1 and the second chunk, one byte
  // long, starts and ends at 8388608.
  EXPECT_EQ(puts(),
            (std::vector<std::string>{"bytes 0-8388607/8388609", "bytes 8388608-8388608/8388609"}));
  // Progress counts bytes, not positions: 8388608 after the first chunk, then the full 8388609.
  EXPECT_EQ(progress, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{8388608, n}, {n, n}}));
  const auto types = drive.control("state")["requests"];
  EXPECT_EQ(types.back()["type"], "application/octet-stream");
}

TEST_F(DriveTransportTest, AShortConfirmationResendsFromTheByteAfterIt) {
  const std::uint64_t n = kDriveChunkBytes + 1;
  const std::string path = file("short.vbk", n);
  const std::string url = openUpload(n);
  drive.fail("keep:4194304", "PUT");
  ASSERT_EQ(put(url, path).status, 200);
  EXPECT_EQ(puts(),
            (std::vector<std::string>{"bytes 0-8388607/8388609", "bytes 4194304-8388608/8388609"}));
}

TEST_F(DriveTransportTest, FailuresAreProbedAndTheThirdInARowEndsTheUpload) {
  const std::string path = file("busy.vbk", 1000);
  const std::string url = openUpload(1000);
  // Five failures cover chunk, probe, chunk, probe, chunk. The third failed chunk ends the upload
  // at once, without another probe. The failed probes do not count towards the three, or the list
  // below would be shorter.
  drive.fail("503", "PUT", "", 5);
  EXPECT_EQ(transportFailure([&] { put(url, path); }), "drive.offline");
  EXPECT_EQ(puts(),
            (std::vector<std::string>{"bytes 0-999/1000", "bytes */1000", "bytes 0-999/1000",
                                      "bytes */1000", "bytes 0-999/1000"}));

  // Two failures, then the drive answers: the upload carries on to its end.
  const std::string fresh = openUpload(1000);
  drive.fail("503", "PUT", "", 4);  // two chunks and their two probes
  // The fifth PUT meets no queued failure and completes the file, since two failed chunks stay
  // under the limit of three.
  EXPECT_EQ(put(fresh, path).status, 200);
}

TEST_F(DriveTransportTest, AProbeWithoutARangeRestartsTheUploadFromTheStart) {
  const std::uint64_t n = kDriveChunkBytes + 1;
  const std::string path = file("restart.vbk", n);
  const std::string url = openUpload(n);
  drive.fail("pass", "PUT");     // the first chunk goes through
  drive.fail("503", "PUT");      // the second fails
  drive.fail("norange", "PUT");  // and the probe says nothing is kept
  ASSERT_EQ(put(url, path).status, 200);
  // The first chunk had been confirmed, but the probe's answer outweighs it: without a range the
  // offset falls back to 0 and both chunks go again. Carrying on from 8388608 would leave the
  // drive without the first 8 MiB.
  EXPECT_EQ(puts(),
            (std::vector<std::string>{"bytes 0-8388607/8388609", "bytes 8388608-8388608/8388609",
                                      "bytes */8388609", "bytes 0-8388607/8388609",
                                      "bytes 8388608-8388608/8388609"}));
}

TEST_F(DriveTransportTest, FinalRepliesAndOtherStatusesEndTheCall) {
  const std::string path = file("end.vbk", 1000);
  // A chunk answered 404 comes back as the reply: the caller judges it.
  std::string url = openUpload(1000);
  drive.fail("404", "PUT");
  // No exception and no retry here, unlike a 503, which is probed. The caller has to look at the
  // status itself.
  EXPECT_EQ(put(url, path).status, 404);
  // A 308 without a range resends the same chunk.
  url = openUpload(1000);
  drive.fail("norange", "PUT");
  EXPECT_EQ(put(url, path).status, 200);
  // The whole range confirmed by a 308 but no file: the final reply is asked for once.
  drive.control("reset");
  url = openUpload(1000);
  drive.fail("complete308", "PUT");
  EXPECT_EQ(put(url, path).status, 200);
  // All 1000 bytes are confirmed, so no chunk is left to send; the probe only fetches the reply
  // that describes the finished file.
  EXPECT_EQ(puts(), (std::vector<std::string>{"bytes 0-999/1000", "bytes */1000"}));
}

TEST_F(DriveTransportTest, UploadsOnlyNonEmptyFilesOfTrustedFolders) {
  // A valid upload address, so the refusals that follow come from the file and not from the
  // address.
  const std::string url = openUpload(10);
  // An empty file has no last byte, so no content range can be written for it; it is refused as
  // unreadable.
  EXPECT_EQ(transportFailure([&] { put(url, file("empty.vbk", 0)); }), "drive.read_failed");
  EXPECT_EQ(transportFailure([&] { put(url, (app.path() / "elsewhere.vbk").string()); }),
            "backup.folder_not_trusted");
  EXPECT_EQ(transportFailure([&] { put(url, temp.string() + "/missing.vbk"); }),
            "drive.read_failed");
  // A link in place of the file is not followed.
  fs::create_symlink(file("real.vbk", 10), temp / "link.vbk");
  // The link's target is a good file in the same trusted folder, so it is the link itself that is
  // refused.
  EXPECT_EQ(transportFailure([&] { put(url, (temp / "link.vbk").string()); }), "drive.read_failed");
  // The reverse case: the file is fine and the address lies within the origin, but not on the
  // upload path.
  EXPECT_EQ(transportFailure([&] { put(t.origin + "drive/v3/files/x", file("ok.vbk", 10)); }),
            "drive.bad_url");
  // Only PUTs are counted, so the POST that opened the upload does not disturb the check.
  EXPECT_TRUE(puts().empty());
}

TEST_F(DriveTransportTest, DownloadsWholeOrLeavesNothing) {
  const std::string content(300'000, 'd');
  { std::ofstream(temp / "up.vbk", std::ios::binary) << content; }
  // The block above closes its stream before this line, so the whole content is on disk when the
  // upload reads it.
  const DriveReply up = put(openUpload(content.size()), (temp / "up.vbk").string());
  const std::string id = nlohmann::json::parse(up.text)["id"];
  const std::string media = t.origin + "drive/v3/files/" + id + "?alt=media";
  const fs::path target = temp / "down.vbk";

  driveDownload(t, DriveGet{media, "tok", target.string()});
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);

  // 401 and 403 both mean that the sign-in no longer gives access, so they share a key. A transfer
  // cut off midway counts as offline, while a missing file is a failure of its own.
  struct Case {
    const char* id;
    std::string failure;
    std::string key;
  } cases[] = {
      {"broken off", "cut", "drive.offline"},
      {"refused sign-in", "401", "drive.auth"},
      {"forbidden", "403", "drive.auth"},
      {"gone", "404", "drive.download_failed"},
  };
  for (const Case& c : cases) {
    // The target starts each row with known content. A failed download must leave it exactly so,
    // because a restore may not lose a good older copy to a broken new one.
    std::ofstream(target, std::ios::binary) << "old";
    drive.fail(c.failure, "GET");
    EXPECT_EQ(transportFailure([&] {
                driveDownload(t, DriveGet{media, "tok", target.string()});
              }),
              c.key)
        << c.id;
    std::ifstream kept(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old") << c.id;
    // No partial file may stay beside the target either; left-over pieces would fill the folder.
    EXPECT_FALSE(fs::exists(temp / "down.vbk.part")) << c.id;
  }
  // An upload address is refused for a download even within the same origin, just as a download
  // address is for an upload.
  const std::string upload = t.origin + "upload/drive/v3/files?upload_id=x";
  EXPECT_EQ(transportFailure([&] {
              driveDownload(t, DriveGet{upload, "tok", target.string()});
            }),
            "drive.bad_url");
  // The address is good here and only the target is wrong: the app folder itself is not trusted,
  // though its backup temp folder is.
  EXPECT_EQ(transportFailure([&] {
              driveDownload(t, DriveGet{media, "tok", (app.path() / "x.vbk").string()});
            }),
            "backup.folder_not_trusted");
}

TEST_F(DriveTransportTest, ASlowTransferThatMovesOutlastsTheStallWindowAndASilentOneFails) {
  const std::string content(6000, 's');
  { std::ofstream(temp / "slow.vbk", std::ios::binary) << content; }
  // The file is uploaded before the time-outs are shortened, so only the downloads run against the
  // one-second limits.
  const std::string id = nlohmann::json::parse(
      put(openUpload(content.size()), (temp / "slow.vbk").string()).text)["id"];
  const std::string media = t.origin + "drive/v3/files/" + id + "?alt=media";
  t.stallWindow = std::chrono::milliseconds(1000);
  t.connectTimeout = std::chrono::milliseconds(1000);

  // 512 bytes every 150 ms: about 1.8 s in all, never a second without a kilobyte.
  drive.fail("slow", "GET");
  const auto started = std::chrono::steady_clock::now();
  driveDownload(t, DriveGet{media, "tok", (temp / "slow-copy.vbk").string()});
  // Taking longer than the window and still succeeding proves that the window measures silence,
  // not the whole transfer. At about 3 KB a second, 6000 bytes need some 12 pieces.
  EXPECT_GT(std::chrono::steady_clock::now() - started, t.stallWindow);
  EXPECT_EQ(fs::file_size(temp / "slow-copy.vbk"), content.size());

  // This time the drive answers but stops sending, so the stall window has to end the call;
  // otherwise the test would hang.
  drive.fail("stall", "GET");
  EXPECT_EQ(transportFailure([&] {
              driveDownload(t, DriveGet{media, "tok", (temp / "stalled.vbk").string()});
            }),
            "drive.offline");
  // The target did not exist before, so a failure must leave neither it nor a partial file.
  EXPECT_FALSE(fs::exists(temp / "stalled.vbk"));
  EXPECT_FALSE(fs::exists(temp / "stalled.vbk.part"));
}

// The transport as the page reaches it: the commands are installed and refuse before sending,
// and the drive's refresh token is one of the records only the host reads.
TEST(DriveCommands, AreInstalledAndTheRefreshTokenIsKeptFromThePage) {
  testing::InstalledHost host;
  EXPECT_FALSE(host.config.driveBackups);
  HostContext ctx;
  ctx.states = &host.setup.states();
  ctx.config = &host.config;
  // Both spawners run their job at once on this thread, so the responder already holds its answer
  // when a call returns and no waiting is needed.
  ctx.spawnTask = [](std::function<void()> job) { job(); };
  ctx.spawnBlocking = [](std::function<void()> job) { job(); };
  Bridge bridge(host.setup.commands(), ctx);
  // Takes the path a page's call takes, through the bridge and its rules. The true result means
  // only that the call was taken up: the secure_* calls below return true and still record a
  // failure.
  const auto run = [&](const std::string& name, nlohmann::json args) {
    auto r = std::make_shared<testing::RecordingResponder>();
    Call call;
    call.name = name;
    call.label = "main";
    call.args = std::move(args);
    EXPECT_TRUE(bridge.invoke(call, r)) << name;
    return r;
  };
  // The drive's commands are the owner's: run here as their handlers, past the staff rules.
  const auto direct = [&](CommandFn handler, nlohmann::json args) {
    auto r = std::make_shared<testing::RecordingResponder>();
    Call call;
    call.label = "main";
    call.args = std::move(args);
    handler(call, r, ctx);
    return r;
  };
  // The direct calls skip the bridge, so the permission of the main window is checked separately
  // here.
  for (const char* name : {"drive_request", "drive_put_file", "drive_download"})
    EXPECT_TRUE(host.config.allows("main", name)) << name;
  const nlohmann::json outside{
      {"call", {{"method", "GET"}, {"url", "https://example.com/"}, {"token", "t"}}}};
  EXPECT_EQ(direct(driveRequestCommand, outside)->failure, "drive.bad_url");
  // The path is outside the trusted folders, and that is the refusal reported.
  const nlohmann::json put{{"call",
                            {{"url", "https://www.googleapis.com/upload/x"},
                             {"path", "/etc/passwd"},
                             {"token", "t"},
                             {"contentType", "x"}}}};
  EXPECT_EQ(direct(drivePutFileCommand, put)->failure, "backup.folder_not_trusted");
  for (const char* command : {"secure_get", "secure_set", "secure_delete"}) {
    nlohmann::json args{{"key", "vorn.drive.refresh.v1"}};
    // secure_set gets a value so that its refusal is about the key and not about a missing
    // argument. All three commands must answer alike: reading, replacing and deleting the token
    // are equally closed to the page.
    if (std::string(command) == "secure_set") args["value"] = "x";
    EXPECT_EQ(run(command, args)->failure, "This record is kept by the host.") << command;
  }
}

// Switched on (tests only: every build we ship has it off), the host makes the drive's
// service from the secure store, the account and the consent listener it installs; without a
// stored refresh token it asks for consent before any network call.
TEST(DriveCommands, SwitchedOnTheHostWiresTheDriveToItsOwnRecords) {
  // Declared first so that the folder outlives the home and the setup that use it.
  vorn::testing::TempDir folder;
  testing::AppHome home(folder.path());
  AppConfig config = buildConfig();
  // The switch has to be on before the setup is built from this config; installAllFeatures then
  // makes the DriveService looked up below.
  config.driveBackups = true;
  HostSetup setup(config, folder.path());
  installAllFeatures(setup);
  // Fatal on purpose: after a faulty installation the service may not exist, and the lookup in the
  // next line would only hide the cause.
  ASSERT_EQ(setup.faults(), std::vector<std::string>{});
  DriveService& drive = setup.states().state<DriveService>();
  EXPECT_FALSE(drive.connection.connected());
  std::string failure;
  try {
    (void)drive.connection.accessToken();
  } catch (const CommandFailure& e) {
    failure = e.what();
  }
  // The empty secure store gives the same key as the fixture's empty records do, which shows that
  // the installed connection reads its token from there.
  EXPECT_EQ(failure, "drive.consent");
  EXPECT_EQ(drive.client.transport().origin, driveOrigin());
}

}  // namespace
}  // namespace vorn::host::backup
