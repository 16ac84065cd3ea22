// The command bridge's dispatch and argument conventions, and the command table the
// features install: one row per command feeds the dispatch and the grants, and the names
// not built yet keep their grants apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "core/bridge.hpp"
#include "core/config.hpp"
#include "core/host_setup.hpp"
#include "core/staff_rules.hpp"
#include "core/states.hpp"
#include "device/device_facts.hpp"
#include "installed_host.hpp"
#include "recording_responder.hpp"

namespace vorn::host {
namespace {

using testing::InstalledHost;

using Recorder = testing::RecordingResponder;

TEST(BridgeDispatch, FindsOnlyExactNamesOfTheTable) {
  InstalledHost host;
  Bridge bridge(host.setup.commands(), {});
  struct Case {
    const char* name;
    bool found;
  } cases[] = {
      {"device_name", true},
      {"boot_elapsed_ms", true},
      {"Device_name", false},                    // case matters
      {"usb_lis", false},                        // 7 bytes: below the shortest name
      {"backup_before_restore_folder_", false},  // 29 bytes: above the longest own name
      {"plugin:updater|download_and_install", true},   // 35 bytes: the longest platform name
      {"plugin:updater|download_and_install_", false},  // 36 bytes: above every name
      {"device_nam", false},
      {"", false},
      {"mirror_list", true},
      {"mirror_lists", false},
  };
  for (const auto& c : cases) EXPECT_EQ(bridge.find(c.name) != nullptr, c.found) << c.name;
}

TEST(BridgeDispatch, AnswersDeviceFactsInline) {
  InstalledHost host;
  Bridge bridge(host.setup.commands(), {});
  auto r = std::make_shared<Recorder>();
  Call call;
  call.name = "boot_elapsed_ms";
  ASSERT_TRUE(bridge.invoke(call, r));
  ASSERT_EQ(r->answers, 1);
  ASSERT_TRUE(r->value.is_number_unsigned());
  auto first = r->value.get<std::uint64_t>();
  EXPECT_GT(first, 0u);
  EXPECT_GE(bootElapsedMs(), first);  // never goes backwards

  call.name = "device_name";
  ASSERT_TRUE(bridge.invoke(call, r));
  EXPECT_TRUE(r->value.is_string());
  Call unknown;
  unknown.name = "not_a_command";
  EXPECT_FALSE(bridge.invoke(unknown, r));
}

TEST(BridgeDispatch, RunsOtherCommandsAsTasksAndTurnsThrowsIntoFailures) {
  std::vector<std::function<void()>> queued;
  HostContext ctx;
  ctx.spawnTask = [&](std::function<void()> job) { queued.push_back(std::move(job)); };
  std::vector<CommandEntry> commands = {
      {"test_fails", [](Call c, std::shared_ptr<Responder>, HostContext&) { (void)c.arg<std::string>("path"); },
       false, 1024}};
  Bridge bridge(commands, ctx);
  auto r = std::make_shared<Recorder>();
  Call call;
  call.name = "test_fails";
  ASSERT_TRUE(bridge.invoke(call, r));
  EXPECT_EQ(r->answers, 0);  // nothing runs on the calling thread
  ASSERT_EQ(queued.size(), 1u);
  queued[0]();
  EXPECT_EQ(r->failure, "command test_fails missing required key path");
}

// A command its row keeps from some staff runs only when the worker's staff rules allow the
// page's session: the question is asked on the blocking pool, a refusal runs nothing, and
// with no worker to ask nothing runs either.
TEST(BridgeDispatch, AsksTheStaffRulesBeforeACommandKeptFromSomeStaff) {
  ManagedStates states;
  StaffRules& rules = states.manage<StaffRules>();
  std::vector<std::function<void()>> blocking;
  HostContext ctx;
  ctx.states = &states;
  ctx.spawnBlocking = [&](std::function<void()> job) { blocking.push_back(std::move(job)); };
  std::vector<CommandEntry> commands = {
      {"test_owner_only", [](Call, std::shared_ptr<Responder> r, HostContext&) { r->json(true); }, false, 1024,
       false, "owner"},
      {"test_settings", [](Call, std::shared_ptr<Responder> r, HostContext&) { r->json(true); }, false, 1024, false,
       "settings.manage"},
  };
  Bridge bridge(commands, ctx);
  std::vector<std::string> asked;
  std::set<std::string> granted;
  struct Case {
    const char* id;
    const char* command;
    bool connected;
    std::set<std::string> granted;
    bool runs;
  } cases[] = {
      {"the owner", "test_owner_only", true, {"owner"}, true},
      {"a cashier", "test_owner_only", true, {}, false},
      {"a manager with the permission", "test_settings", true, {"settings.manage"}, true},
      {"a manager is not the owner", "test_owner_only", true, {"settings.manage"}, false},
      {"no worker", "test_owner_only", false, {"owner"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    granted = c.granted;
    asked.clear();
    if (c.connected) {
      rules.connect([&](std::string need, std::function<void(bool)> answered) {
        asked.push_back(need);
        answered(granted.count(need) > 0);
      });
    } else {
      rules.disconnect();
    }
    auto r = std::make_shared<Recorder>();
    Call call;
    call.name = c.command;
    ASSERT_TRUE(bridge.invoke(call, r));
    EXPECT_EQ(r->answers, 0) << "answered on the server's thread";
    ASSERT_EQ(blocking.size(), 1u);
    blocking.front()();
    blocking.clear();
    EXPECT_EQ(r->answers, 1);
    if (c.runs) {
      EXPECT_EQ(r->value, true);
    } else {
      EXPECT_EQ(r->failure, "permission.denied");
    }
    if (c.connected) {
      EXPECT_EQ(asked, std::vector<std::string>{std::string(bridge.find(c.command)->staffNeed)});
    }
  }
}

// Every command that reads, writes, lists or deletes the shop's backups, safety copies or
// backup drives is the owner's; the app lock's changes need the settings permission; what
// the shell sends for every user (the scheduler's start, activity and close) is open.
TEST(CommandTable, KeepsTheBackupsAndTheLockFromStaff) {
  InstalledHost host;
  Bridge bridge(host.setup.commands(), {});
  const std::set<std::string> open = {"backup_start", "backup_stop", "backup_activity", "backup_close_task",
                                      "backup_state", "app_lock_state", "app_lock_verify", "app_lock_engage",
                                      "secure_get", "secure_set", "secure_delete"};
  for (const CommandEntry& entry : host.setup.commands()) {
    const std::string name(entry.name);
    SCOPED_TRACE(name);
    const bool backupFiles = name.starts_with("backup_") || name.starts_with("usb_") || name.starts_with("mirror_") ||
                             name == "disk_free" || name.starts_with("plugin:autostart");
    if (open.count(name)) {
      EXPECT_EQ(entry.staffNeed, "");
    } else if (backupFiles) {
      EXPECT_EQ(entry.staffNeed, "owner");
    } else if (name.starts_with("app_lock_")) {
      EXPECT_EQ(entry.staffNeed, "settings.manage");
    }
  }
}

TEST(CallArguments, GiveTheBridgeTexts) {
  Call named;
  named.name = "file_read";
  named.args = {{"path", "/tmp/a"}, {"count", "x"}};
  EXPECT_EQ(named.arg<std::string>("path"), "/tmp/a");
  EXPECT_EQ(named.optionalArg<std::string>("absent"), std::nullopt);
  try {
    named.arg<std::string>("filter");
    FAIL();
  } catch (const CommandFailure& f) {
    EXPECT_STREQ(f.what(), "command file_read missing required key filter");
  }
  try {
    named.arg<int>("count");
    FAIL();
  } catch (const CommandFailure& f) {
    EXPECT_STREQ(f.what(), "ipc.bad_args");
  }
  // What the JSON library throws past a command reaches the page as the same key.
  try {
    (void)named.args.at("path").get<int>();
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_EQ(failureText(e), "ipc.bad_args");
  }
  EXPECT_EQ(failureText(CommandFailure("print.no_printer")), "print.no_printer");
  try {
    named.rawBody();
    FAIL();
  } catch (const CommandFailure& f) {
    EXPECT_STREQ(f.what(), "ipc.not_raw");
  }

  Call raw;
  raw.name = "image_read";
  raw.raw = true;
  raw.body = "bytes";
  EXPECT_EQ(raw.rawBody(), "bytes");
  try {
    raw.arg<std::string>("name");
    FAIL();
  } catch (const CommandFailure& f) {
    EXPECT_STREQ(f.what(), "command image_read expected a value for key name but the IPC call used a bytes payload");
  }
}

TEST(CallHeaders, DecodeByTheHeaderRule) {
  struct Case {
    const char* id;
    std::string wire;
    std::optional<std::string> decoded;  // none: "ipc.bad_header"
  } cases[] = {
      {"plain", "EPSON-TM", "EPSON-TM"},
      {"printer with space hash brackets", "Shop%20Printer%20%231%20%5Bfront%5D", "Shop Printer #1 [front]"},
      {"utf-8 after decoding", "Caf%C3%A9", "Café"},
      {"tab allowed", "a\tb", "a\tb"},
      {"lower-case hex", "%c3%a9", "é"},
      {"raw non-ascii byte", "Caf\xC3\xA9", std::nullopt},
      {"control byte", "a\x01", std::nullopt},
      {"broken escape", "100%", std::nullopt},
      {"broken escape one digit", "%4", std::nullopt},
      {"non-hex escape", "%zz", std::nullopt},
      {"not utf-8 after decoding", "%FF%FE", std::nullopt},
      {"overlong utf-8", "%C0%AF", std::nullopt},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    Call call;
    call.name = "print_raw_printer";
    call.raw = true;
    call.headers["x-printer"] = c.wire;
    if (c.decoded) {
      EXPECT_EQ(call.header("x-printer"), c.decoded) << c.id;
    } else {
      EXPECT_THROW(call.header("x-printer"), CommandFailure) << c.id;
    }
  }
  Call none;
  EXPECT_EQ(none.header("x-printer"), std::nullopt);
  Call plain;
  plain.headers["x-sha256"] = "ab%20";
  plain.headers["x-bad"] = "\xC3\xA9";
  EXPECT_EQ(plain.plainHeader("x-sha256"), "ab%20");  // read as is, not decoded
  EXPECT_EQ(plain.plainHeader("x-bad"), std::nullopt);
}

// The typed readers of raw-body commands. HTTP trims blanks around header values on the
// wire, so the cases with blanks are read here, on the reader itself.
TEST(CallHeaders, TypedReadersGiveTheirOwnFailures) {
  auto with = [](std::optional<std::string> wire) {
    Call call;
    call.raw = true;
    if (wire) call.headers["x-h"] = *wire;
    return call;
  };
  auto failure = [](const std::function<void()>& fn) -> std::string {
    try {
      fn();
    } catch (const CommandFailure& e) {
      return e.what();
    }
    return "";
  };
  struct Number {
    const char* id;
    std::optional<std::string> wire;
    std::optional<std::uint64_t> value;  // none: the failure below
    std::string failure;
  } numbers[] = {
      {"lowest", "1", 1, ""},
      {"highest", "65535", 65535, ""},
      {"plus sign", "+9600", 9600, ""},
      {"escaped digit", "%39600", 9600, ""},
      {"leading zero", "0042", 42, ""},
      {"below the range", "0", std::nullopt, "bad.range"},
      {"above the range", "65536", std::nullopt, "bad.range"},
      {"blank before", " 9600", std::nullopt, "bad.range"},
      {"blank after", "9600 ", std::nullopt, "bad.range"},
      {"minus", "-1", std::nullopt, "bad.range"},
      {"plus alone", "+", std::nullopt, "bad.range"},
      {"two signs", "++1", std::nullopt, "bad.range"},
      {"empty", "", std::nullopt, "bad.range"},
      {"fraction", "12.0", std::nullopt, "bad.range"},
      {"beyond 64 bits", "18446744073709551616", std::nullopt, "bad.range"},
      {"missing", std::nullopt, std::nullopt, "ipc.bad_header"},
      {"broken escape", "%4", std::nullopt, "ipc.bad_header"},
  };
  for (const auto& c : numbers) {
    Call call = with(c.wire);
    if (c.value) {
      EXPECT_EQ(call.unsignedHeader("x-h", 1, 65535, "bad.range"), *c.value) << c.id;
    } else {
      EXPECT_EQ(failure([&] { call.unsignedHeader("x-h", 1, 65535, "bad.range"); }), c.failure) << c.id;
    }
  }
  EXPECT_EQ(parseUnsignedDecimal("18446744073709551615"), UINT64_MAX);

  struct Flag {
    const char* id;
    std::optional<std::string> wire;
    std::optional<bool> value;  // none: "ipc.bad_header"
  } flags[] = {
      {"absent", std::nullopt, false}, {"zero", "0", false}, {"one", "1", true},
      {"yes", "yes", std::nullopt},    {"empty", "", std::nullopt}, {"two", "2", std::nullopt},
      {"escaped one", "%31", true},    {"padded", "01", std::nullopt},
  };
  for (const auto& c : flags) {
    Call call = with(c.wire);
    if (c.value) {
      EXPECT_EQ(call.flagHeader("x-h"), *c.value) << c.id;
    } else {
      EXPECT_EQ(failure([&] { call.flagHeader("x-h"); }), "ipc.bad_header") << c.id;
    }
  }

  EXPECT_EQ(with("Front%20%26%20%E0%B6%9A").requiredHeader("x-h"), "Front & \xE0\xB6\x9A");
  EXPECT_EQ(with("").requiredHeader("x-h"), "");  // present and empty: the command decides
  EXPECT_EQ(failure([&] { with(std::nullopt).requiredHeader("x-h"); }), "ipc.bad_header");
}

TEST(GrantTable, GivesEachWindowItsCommands) {
  InstalledHost host;
  ASSERT_EQ(host.setup.faults(), std::vector<std::string>{});
  const AppConfig& c = host.config;
  // The own commands: the built ones from the features' tables and the ones not built yet
  // from the configuration, each name once. 72 are the configuration's, among them the
  // backup feature's safety copy before a clear or a restore (take, prune), its stop with the
  // page's data client, the choice of a backup on a USB drive and the backup before joining a
  // shop; the app lock the
  // host keeps adds its six, and the receipt commands (the four that make bytes, the preview
  // and the receipt-printer guess) their six.
  std::set<std::string> own;
  for (const CommandEntry& e : host.setup.commands())
    if (!e.name.starts_with("plugin:")) {
      EXPECT_TRUE(own.insert(std::string(e.name)).second) << e.name;
    }
  for (const std::string& name : commandsNotBuiltYet()) EXPECT_TRUE(own.insert(name).second) << name;
  const auto appLock = std::count_if(own.begin(), own.end(), [](const std::string& n) { return n.starts_with("app_lock_"); });
  EXPECT_EQ(appLock, 6);
  const auto receiptBytes = std::count_if(own.begin(), own.end(), [](const std::string& n) { return n.starts_with("receipt_"); });
  EXPECT_EQ(receiptBytes, 6);
  // The account's session, sign-in, team and integrations run in the host, so that no token
  // reaches a page: its commands add twenty-one.
  const auto account = std::count_if(own.begin(), own.end(), [](const std::string& n) {
    return n.starts_with("account_") || n.starts_with("team_") || n.starts_with("integration") ||
           n == "owner_pin_flush";
  });
  EXPECT_EQ(account, 21);
  EXPECT_EQ(own.size() - appLock - receiptBytes - account, 72u);
  for (const auto& name : own) {
    EXPECT_TRUE(c.allows("main", name)) << name;
    EXPECT_FALSE(c.allows("customer", name)) << name;
    EXPECT_FALSE(c.allows("print-job-1", name)) << name;
  }
  EXPECT_TRUE(c.allows("customer", "plugin:event|emit_to"));
  EXPECT_TRUE(c.allows("customer", "plugin:event|listen"));
  EXPECT_TRUE(c.allows("customer", "plugin:event|unlisten"));
  EXPECT_FALSE(c.allows("customer", "plugin:event|emit"));
  EXPECT_FALSE(c.allows("main", "plugin:dialog|open"));
  EXPECT_FALSE(c.allows("main", "plugin:window|set_size"));
  EXPECT_FALSE(c.allows("main", "plugin:process|exit"));
  EXPECT_TRUE(c.allows("main", "plugin:window|minimize"));
  EXPECT_TRUE(c.allows("main", "plugin:window|destroy"));
  EXPECT_FALSE(c.allows("customer", "plugin:window|destroy"));
  int customerGrants = 0;
  for (const auto& g : c.grants) customerGrants += g.windows.count("customer");
  EXPECT_EQ(customerGrants, 3);
#ifdef VORN_DEBUG_TOOLS
  EXPECT_EQ(c.grants.size(), 222u);
  EXPECT_TRUE(c.allows("main", "plugin:webview|internal_toggle_devtools"));
#else
  EXPECT_EQ(c.grants.size(), 221u);  // the developer tools only in debug builds
  EXPECT_FALSE(c.allows("main", "plugin:webview|internal_toggle_devtools"));
#endif
  EXPECT_EQ(c.contentSecurityPolicy(4321).find("connect-src 'self' ws://127.0.0.1:4321"),
            c.contentSecurityPolicy(4321).rfind("connect-src"));
}

// Every command of the assembled host runs with the states its feature installed: called
// without arguments, each answers once (most with the failure of a missing argument); a
// state nobody installed would end the process instead.
TEST(GrantTable, EveryInstalledCommandFindsItsStates) {
  InstalledHost host;
  HostContext ctx;
  ctx.states = &host.setup.states();
  ctx.config = &host.config;
  ctx.spawnTask = [](std::function<void()> job) { job(); };
  ctx.spawnBlocking = [](std::function<void()> job) { job(); };
  Bridge bridge(host.setup.commands(), ctx);
  for (const CommandEntry& entry : host.setup.commands()) {
    auto r = std::make_shared<Recorder>();
    Call call;
    call.name = std::string(entry.name);
    call.label = "main";
    ASSERT_TRUE(bridge.invoke(call, r)) << entry.name;
    EXPECT_EQ(r->answers, 1) << entry.name;
  }
}

void answerNull(Call, std::shared_ptr<Responder> r, HostContext&) { r->json(nullptr); }

TEST(CommandTable, ANameDeclaredTwiceOrNotDispatchableIsAFault) {
  vorn::testing::TempDir folder;
  AppConfig config = buildConfig();
  // A name the configuration grants before any feature builds it.
  config.notBuiltYet.push_back("test_listed");
  config.grants.push_back({"test_listed", {"main"}, 0});
  HostSetup setup(config, folder.path());
  static constexpr std::string_view kMain[] = {"main"};
  static constexpr std::string_view kBoth[] = {"main", "customer"};
  const CommandRow rows[] = {
      {{"test_listed", answerNull, false, 1024}, kMain},  // listed as not built yet
      {{"test_shown", answerNull, false, 1024}, kBoth},
      {{"test_shown", answerNull, false, 1024}, kMain},
      {{"plugin:window|close", answerNull, false, 1024}, kMain},  // a platform grant
      {{"short", answerNull, false, 1024}, kMain},
  };
  setup.addCommands(rows);
  EXPECT_EQ(setup.faults(),
            (std::vector<std::string>{
                "command test_listed is built and still listed among the configuration's commands not built yet",
                "command test_shown is already granted", "command plugin:window|close is already granted",
                "command short cannot be dispatched: a name is 8 to 35 bytes long"}));
  // Only the sound row joins the table, granted to its windows.
  ASSERT_EQ(setup.commands().size(), 1u);
  EXPECT_EQ(setup.commands()[0].name, "test_shown");
  EXPECT_TRUE(config.allows("customer", "test_shown"));
  EXPECT_FALSE(config.allows("print-job-1", "test_shown"));
}

}  // namespace
}  // namespace vorn::host
