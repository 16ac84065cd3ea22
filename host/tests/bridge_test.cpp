// The command bridge's dispatch and argument conventions, the device facts, the grant
// table, the internal schemes and the window rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "customer/promo_name.hpp"
#include "lib/bridge.hpp"
#include "lib/config.hpp"
#include "lib/device.hpp"
#include "lib/schemes.hpp"
#include "lib/window_rules.hpp"
#include "secure_store/secure_commands.hpp"

namespace vorn::host {
namespace {

class Recorder : public Responder {
 public:
  void json(nlohmann::json v) override { value = std::move(v); ++answers; }
  void bytes(std::string d, std::string) override { data = std::move(d); ++answers; }
  void fail(std::string t) override { failure = std::move(t); ++answers; }
  nlohmann::json value;
  std::string data, failure;
  int answers = 0;
};

TEST(BridgeDispatch, FindsOnlyExactNamesOfTheTable) {
  Bridge bridge(hostCommands(), {});
  struct Case {
    const char* name;
    bool found;
  } cases[] = {
      {"device_name", true},
      {"boot_elapsed_ms", true},
      {"Device_name", false},                    // case matters
      {"usb_lis", false},                        // 7 bytes: below the shortest name
      {"backup_before_restore_folder_", false},  // 29 bytes: above the longest
      {"device_nam", false},
      {"", false},
      {"mirror_list", true},
      {"mirror_lists", false},
  };
  for (const auto& c : cases) EXPECT_EQ(bridge.find(c.name) != nullptr, c.found) << c.name;
}

TEST(BridgeDispatch, AnswersDeviceFactsInline) {
  Bridge bridge(hostCommands(), {});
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
    EXPECT_STREQ(f.what(), "command file_read invalid value for key count");
  }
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

TEST(DeviceName, FollowsTheDisplayRules) {
  struct Case {
    const char* id;
    std::string raw, shown;
  } cases[] = {
      {"plain", "SHOP-PC", "SHOP-PC"},
      {"control characters dropped", "SHOP\t-\nPC\xC2\x85", "SHOP-PC"},
      {"only spaces", "    ", "Windows PC"},
      {"empty", "", "Windows PC"},
      {"trimmed", "  till 1  ", "till 1"},
      {"61 characters keep 60", std::string(61, 'a'), std::string(60, 'a')},
      {"spaces after the 60th", std::string(59, 'b') + "   c", std::string(59, 'b')},
      {"invalid utf-8 becomes U+FFFD", "PC\xFF", "PC\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(displayDeviceName(c.raw), c.shown) << c.id;
  std::string sixtyOneAccented;
  for (int i = 0; i < 61; ++i) sixtyOneAccented += "\xC3\xA9";
  EXPECT_EQ(displayDeviceName(sixtyOneAccented), sixtyOneAccented.substr(0, 120));
}

TEST(GrantTable, GivesEachWindowItsCommands) {
  AppConfig c = buildConfig();
  EXPECT_EQ(ownCommandNames().size(), 62u);
  for (const auto& name : ownCommandNames()) {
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
  int customerGrants = 0;
  for (const auto& g : c.grants) customerGrants += g.windows.count("customer");
  EXPECT_EQ(customerGrants, 3);
  // The app lock the host keeps adds its six commands, for the main window only.
  for (const auto& name : secure::appLockCommandNames()) {
    EXPECT_TRUE(c.allows("main", name)) << name;
    EXPECT_FALSE(c.allows("customer", name)) << name;
  }
#ifdef VORN_DEBUG_TOOLS
  EXPECT_EQ(c.grants.size(), 185u);
  EXPECT_TRUE(c.allows("main", "plugin:webview|internal_toggle_devtools"));
#else
  EXPECT_EQ(c.grants.size(), 184u);  // the developer tools only in debug builds
  EXPECT_FALSE(c.allows("main", "plugin:webview|internal_toggle_devtools"));
#endif
  EXPECT_EQ(c.contentSecurityPolicy(4321).find("connect-src 'self' ws://127.0.0.1:4321"),
            c.contentSecurityPolicy(4321).rfind("connect-src"));
}

TEST(WindowRules, RememberOnlyTheMainKindOfWindow) {
  EXPECT_TRUE(windowStateFilter("main"));
  EXPECT_FALSE(windowStateFilter("customer"));
  EXPECT_FALSE(windowStateFilter("print-job-3"));
  EXPECT_TRUE(windowStateFilter("print-job"));  // 9 bytes: not a print window's label
  EXPECT_TRUE(hasMinimizedFlag({"vorn-pos", "--minimized"}));
  EXPECT_TRUE(hasMinimizedFlag({"vorn-pos", "--other", "--minimized"}));
  EXPECT_FALSE(hasMinimizedFlag({"vorn-pos", "--MINIMIZED"}));
  EXPECT_FALSE(hasMinimizedFlag({"vorn-pos", "--minimized=1"}));
  EXPECT_FALSE(hasMinimizedFlag({"--minimized"}));  // the program path itself does not count
}

TEST(PromoName, FollowsTheNameRule) {
  for (const char* ok : {"promo-a-b.png", "promo-abc123-z9.jpg", "promo-aaaaaaaaaaaaaaaa-bbbbbbbbbbbbbbbb.webp"})
    EXPECT_TRUE(isPromoName(ok)) << ok;
  for (const char* bad : {"promo--b.png", "promo-a-.png", "promo-A-b.png", "promo-a-b.jpeg", "promo-a-b.png.png",
                          "promo-aaaaaaaaaaaaaaaaa-b.png", "promo-a-b.gif", "promo-a.png", "promo-a-b-c.png",
                          "../promo-a-b.png", "promo-a-b"})
    EXPECT_FALSE(isPromoName(bad)) << bad;
}

class SchemesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() / ("promo-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder / name, std::ios::binary) << bytes;
  }
  std::filesystem::path folder;
};

TEST_F(SchemesTest, PromoTakesTheTypeFromTheBytes) {
  const std::string png("\x89PNG\r\n\x1A\nrest", 12);
  const std::string jpeg("\xFF\xD8\xFF\xE0", 4);
  write("promo-a-b.png", png);
  auto r = servePromo(folder, "customer", "/promo-a-b.png");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body, png);
  EXPECT_EQ(r.headers, (decltype(r.headers){{"Content-Type", "image/png"}, {"Cache-Control", "no-store"}}));
  write("promo-a-b.png", jpeg);
  EXPECT_EQ(servePromo(folder, "main", "/promo-a-b.png").headers[0].second, "image/jpeg");
  write("promo-c-d.webp", std::string("RIFF\0\0\0\0WEBPVP8 ", 16));
  EXPECT_EQ(servePromo(folder, "main", "/promo-c-d.webp").headers[0].second, "image/webp");
}

TEST_F(SchemesTest, PromoRefusesWithAnEmpty404) {
  write("promo-a-b.png", std::string("\x89PNG\r\n\x1A\n", 8));
  write("promo-t-u.jpg", std::string("\xFF\xD8", 2));
  std::filesystem::create_directories(folder / "promo-d-e.png");
  std::filesystem::create_symlink(folder / "promo-a-b.png", folder / "promo-l-k.png");
  struct Case {
    const char* id;
    std::string label, path;
  } cases[] = {
      {"print window", "print-job-1", "/promo-a-b.png"},
      {"dot dot", "main", "/../promo-a-b.png"},
      {"capitals", "main", "/promo-A-b.png"},
      {"gif", "main", "/promo-a-b.gif"},
      {"missing", "main", "/promo-x-y.png"},
      {"two bytes of jpeg", "main", "/promo-t-u.jpg"},
      {"folder", "main", "/promo-d-e.png"},
      {"symlink", "main", "/promo-l-k.png"},
      {"root", "main", "/"},
      {"empty", "main", ""},
  };
  for (const auto& c : cases) {
    auto r = servePromo(folder, c.label, c.path);
    EXPECT_EQ(r.status, 404) << c.id;
    EXPECT_TRUE(r.headers.empty() && r.body.empty()) << c.id;
  }
  EXPECT_EQ(servePromo(std::nullopt, "main", "/promo-a-b.png").status, 404);
}

TEST(PrintScheme, ServesThePageOnlyToItsWindowAtTheRoot) {
  PrintPages pages;
  pages.page = PrintPages::Page{"print-job-7", std::make_shared<const std::string>("<p>bill</p>")};
  auto r = servePrintPage(pages, "print-job-7", "/");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "<p>bill</p>");
  EXPECT_EQ(r.headers[1].second, "default-src 'none'; img-src data: blob:; style-src 'unsafe-inline'; font-src data:");
  EXPECT_EQ(servePrintPage(pages, "print-job-7", "").status, 200);     // empty path counts as "/"
  EXPECT_EQ(servePrintPage(pages, "print-job-7", "/").status, 200);    // a reload is served again
  EXPECT_EQ(servePrintPage(pages, "print-job-7", "/x").status, 404);
  EXPECT_EQ(servePrintPage(pages, "print-job-8", "/").status, 404);
  EXPECT_EQ(servePrintPage(pages, "main", "/").status, 404);
  pages.page.reset();
  EXPECT_EQ(servePrintPage(pages, "print-job-7", "/").status, 404);
}

}  // namespace
}  // namespace vorn::host
