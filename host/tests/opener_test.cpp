/*
 * Runs open_url through the bridge of an assembled host and records what would have reached the
 * platform's opener. Each address is sent as a call from "main" and must be answered once, with an
 * empty failure or the refusal text. At the end the recorded list must equal the allowed addresses
 * in their order, so a refused one that was opened anyway would show.
 */
#include <gtest/gtest.h>

#include "core/bridge.hpp"
#include "installed_host.hpp"

namespace vorn::host {
namespace {

using testing::InstalledHost;
using testing::Recorder;

// open_url as the assembled host serves it: the allow-list of the configuration, https only,
// and the platform's opener reached only for an allowed address.
TEST(OpenUrl, OpensOnlyHttpsAddressesOfItsAllowList) {
  InstalledHost host;
  std::vector<std::string> opened;
  DesktopServices services;
  services.openLink = [&opened](const std::string& url) { opened.push_back(url); };
  host.setup.desktopReady(services);
  HostContext ctx;
  ctx.states = &host.setup.states();
  ctx.config = &host.config;
  // Jobs run on the spot, so the answer is there as soon as invoke returns.
  ctx.spawnTask = [](std::function<void()> job) { job(); };
  ctx.spawnBlocking = [](std::function<void()> job) { job(); };
  Bridge bridge(host.setup.commands(), ctx);

  struct Case {
    const char* url;
    bool opens;
  };
  const Case cases[] = {
      {"https://wa.me/94771234567?text=*Shop*%0AHi", true},
      {"https://wa.me/?text=Hi", true},
      {"https://accounts.google.com/o/oauth2/v2/auth", true},
      {"http://wa.me/94771234567?text=Hi", false},
      {"https://wa.me.example.com/94771234567", false},
      {"https://example.com/?next=https://wa.me/", false},
      {"https://wa.me", false},
      {"https://wa.me/94771234567?text=two words", false},
      {"mailto:shop@example.com", false},
      {"javascript:alert(1)//https://wa.me/", false},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    auto r = std::make_shared<Recorder>();
    Call call;
    call.name = "plugin:opener|open_url";
    call.label = "main";
    call.args = {{"url", c.url}};
    ASSERT_TRUE(bridge.invoke(call, r)) << c.url;
    EXPECT_EQ(r->answers, 1) << c.url;
    EXPECT_EQ(r->failure, c.opens ? "" : std::string("Not allowed to open url ") + c.url) << c.url;
    if (c.opens) expected.push_back(c.url);
  }
  EXPECT_EQ(opened, expected);
  EXPECT_FALSE(host.config.allows("customer", "plugin:opener|open_url"));
}

}  // namespace
}  // namespace vorn::host
