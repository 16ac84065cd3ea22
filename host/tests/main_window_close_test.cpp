// The main window's close: the page is asked first and destroys the window after its close
// tasks; the host destroys it itself when no page hears, when the page is gone, or when
// the page does not answer in time.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/bridge.hpp"
#include "core/config.hpp"
#include "core/states.hpp"
#include "installed_host.hpp"
#include "main_window/main_window_close.hpp"
#include "main_window/main_window_frame.hpp"

namespace vorn::host {
namespace {

// The window layer as the close sees it: pages that hear, destroys, and timers fired by hand.
struct FakeWindows {
  // What the first hook reports as the number of pages that heard the request; 0 makes the host
  // close at once.
  std::size_t listeningPages = 1;
  int told = 0;
  int destroyed = 0;
  // Timers stay in the list after they fire, so a test can run one again and check that a late one
  // does no harm.
  std::vector<std::pair<unsigned, std::function<void()>>> timers;

  // The hooks come in the order ask the pages, destroy, start a timer. They capture this object,
  // so it must stay where it is while a hook can still be called.
  MainWindowClose::Hooks hooks() {
    return {[this] {
              ++told;
              return listeningPages;
            },
            [this] { ++destroyed; },
            [this](unsigned ms, std::function<void()> fn) { timers.emplace_back(ms, std::move(fn)); }};
  }
};

TEST(MainWindowClose, ThePageClosesTheWindowAfterItsTasks) {
  FakeWindows windows;
  MainWindowClose close;
  close.attach(windows.hooks());
  close.requested();
  close.requested();  // a second request joins the first
  // Both requests ask the page, but they start one timer between them.
  EXPECT_EQ(windows.told, 2);
  EXPECT_EQ(windows.destroyed, 0);
  ASSERT_EQ(windows.timers.size(), 1u);
  EXPECT_EQ(windows.timers[0].first, 35'000u);

  EXPECT_TRUE(close.destroyFromPage());
  EXPECT_EQ(windows.destroyed, 1);
  windows.timers[0].second();  // the page's answer came first: the timer does nothing
  // The page still gets true after the window is gone, though nothing is destroyed a second time.
  EXPECT_TRUE(close.destroyFromPage());
  close.requested();
  EXPECT_EQ(windows.destroyed, 1);
}

TEST(MainWindowClose, TheHostClosesWhenThePageCannotOrDoesNot) {
  using Step = std::function<void(MainWindowClose&, FakeWindows&)>;
  const Step nothing = [](MainWindowClose&, FakeWindows&) {};
  struct Case {
    const char* id;
    std::size_t listening;
    // before runs ahead of the close request and after follows it, so a row can put the crash on
    // either side.
    Step before, after;
    // 0 where the page was asked and still has its chance, 1 where there was nobody to wait for.
    int destroyedAtRequest;
  };
  const std::vector<Case> cases = {
      {"no page listens", 0, nothing, nothing, 1},
      {"page crashed before the request", 1, [](MainWindowClose& c, FakeWindows&) { c.pageGone(); }, nothing, 1},
      {"page crashes while its tasks run", 1, nothing, [](MainWindowClose& c, FakeWindows&) { c.pageGone(); }, 0},
      {"page never answers", 1, nothing,
       [](MainWindowClose&, FakeWindows& w) {
         // ASSERT_EQ returns from this lambda alone; it keeps the next line from indexing an empty
         // list.
         ASSERT_EQ(w.timers.size(), 1u);
         w.timers[0].second();
       },
       0},
  };
  for (const Case& c : cases) {
    FakeWindows windows;
    windows.listeningPages = c.listening;
    MainWindowClose close;
    close.attach(windows.hooks());
    c.before(close, windows);
    close.requested();
    EXPECT_EQ(windows.destroyed, c.destroyedAtRequest) << c.id;
    c.after(close, windows);
    EXPECT_EQ(windows.destroyed, 1) << c.id;
    // Late timers, another request and the page's own destroy all follow a close that is already
    // done, including a timer that has run before, and the count must stay at 1.
    for (auto& t : windows.timers) t.second();
    close.requested();
    EXPECT_TRUE(close.destroyFromPage()) << c.id;
    EXPECT_EQ(windows.destroyed, 1) << c.id;  // once only
  }
  // With no hooks a request does nothing and destroyFromPage returns false. Its result thus tells
  // whether there are windows, not whether this call closed one.
  MainWindowClose headless;  // no windows attached
  headless.requested();
  EXPECT_FALSE(headless.destroyFromPage());
}

TEST(MainWindowClose, APageLoadedAgainIsAskedAgain) {
  FakeWindows windows;
  MainWindowClose close;
  close.attach(windows.hooks());
  close.pageGone();
  // Without this call the request would destroy the window at once, as in the row above where the
  // page crashed first; pageBack makes the host ask the page again.
  close.pageBack();
  close.requested();
  EXPECT_EQ(windows.told, 1);
  EXPECT_EQ(windows.destroyed, 0);
}

TEST(MainWindowClose, TheDestroyCommandActsOnlyForTheMainWindowOfAWindowedRun) {
  testing::InstalledHost host;
  ManagedStates& states = host.setup.states();
  HostContext ctx;
  ctx.states = &states;
  Bridge bridge(host.setup.commands(), ctx);
  const AppConfig& config = host.config;
  EXPECT_TRUE(config.allows("main", "plugin:window|destroy"));
  EXPECT_FALSE(config.allows("customer", "plugin:window|destroy"));

  // An answer of bytes or a failure fails the test on the spot, so the list holds JSON answers
  // alone.
  struct Recorder : Responder {
    void json(nlohmann::json v) override { values.push_back(std::move(v)); }
    void bytes(std::string, std::string) override { ADD_FAILURE(); }
    void fail(std::string t) override { ADD_FAILURE() << t; }
    std::vector<nlohmann::json> values;
  };
  auto r = std::make_shared<Recorder>();
  Call call;
  call.name = "plugin:window|destroy";
  call.label = "main";
  ASSERT_TRUE(bridge.invoke(call, r));  // without windows: nothing to destroy, still null

  FakeWindows windows;
  states.state<MainWindowClose>().attach(windows.hooks());
  // The call goes to the bridge directly, so the command itself must tell the labels apart,
  // besides the allow rule checked above. It still answers.
  call.label = "customer";
  ASSERT_TRUE(bridge.invoke(call, r));
  EXPECT_EQ(windows.destroyed, 0);
  call.label = "main";
  ASSERT_TRUE(bridge.invoke(call, r));
  EXPECT_EQ(windows.destroyed, 1);
  // Null comes back whether or not a window was destroyed, which is why the counter is checked as
  // well.
  EXPECT_EQ(r->values, (std::vector<nlohmann::json>{nullptr, nullptr, nullptr}));
}

// The title bar's window buttons: without windows they answer and do nothing; once the
// window's hooks are attached they act on the main window only, and "Maximize" follows the
// window's own state.
TEST(MainWindowFrame, TheTitleBarButtonsActOnTheMainWindowOnly) {
  testing::InstalledHost host;
  ManagedStates& states = host.setup.states();
  HostContext ctx;
  ctx.states = &states;
  ctx.config = &host.config;
  Bridge bridge(host.setup.commands(), ctx);
  for (const char* name : {"plugin:window|minimize", "plugin:window|toggle_maximize",
                           "plugin:window|is_maximized", "plugin:window|start_dragging",
                           "plugin:app|version"}) {
    EXPECT_TRUE(host.config.allows("main", name)) << name;
    EXPECT_FALSE(host.config.allows("customer", name)) << name;
  }

  struct Recorder : Responder {
    void json(nlohmann::json v) override { values.push_back(std::move(v)); }
    void bytes(std::string, std::string) override { ADD_FAILURE(); }
    void fail(std::string t) override { ADD_FAILURE() << t; }
    std::vector<nlohmann::json> values;
  };
  // Gives back the answer if there was exactly one. Otherwise the text "no answer" comes back,
  // which matches none of the nulls and booleans expected below.
  auto ask = [&](const char* name, const char* label) {
    auto r = std::make_shared<Recorder>();
    Call call;
    call.name = name;
    call.label = label;
    EXPECT_TRUE(bridge.invoke(call, r)) << name;
    return r->values.size() == 1 ? r->values[0] : nlohmann::json("no answer");
  };

  EXPECT_EQ(ask("plugin:app|version", "main"), host.config.identity.version);
  EXPECT_EQ(ask("plugin:window|minimize", "main"), nullptr);  // headless: nothing to do
  EXPECT_EQ(ask("plugin:window|toggle_maximize", "main"), nullptr);
  EXPECT_EQ(ask("plugin:window|is_maximized", "main"), false);
  EXPECT_EQ(ask("plugin:window|start_dragging", "main"), nullptr);

  int minimized = 0;
  int dragged = 0;
  // Three states: true, false, and no value for a window that no longer exists.
  std::optional<bool> maximized = false;
  states.state<MainWindowFrame>().attach({[&] { ++minimized; }, [&] { maximized = !*maximized; },
                                          [&] { return maximized; }, [&] { ++dragged; }});
  ask("plugin:window|minimize", "customer");
  ask("plugin:window|toggle_maximize", "customer");
  EXPECT_EQ(ask("plugin:window|start_dragging", "customer"), nullptr);
  EXPECT_EQ(minimized, 0);
  EXPECT_EQ(maximized, false);
  EXPECT_EQ(dragged, 0);
  EXPECT_EQ(ask("plugin:window|start_dragging", "main"), nullptr);
  EXPECT_EQ(dragged, 1);
  ask("plugin:window|minimize", "main");
  EXPECT_EQ(minimized, 1);
  ask("plugin:window|toggle_maximize", "main");
  EXPECT_EQ(ask("plugin:window|is_maximized", "main"), true);
  // The window is maximized at this point, yet another window's label gets false: the state is
  // told to the main window alone.
  EXPECT_EQ(ask("plugin:window|is_maximized", "customer"), false);
  ask("plugin:window|toggle_maximize", "main");
  EXPECT_EQ(ask("plugin:window|is_maximized", "main"), false);
  maximized = std::nullopt;  // the window is gone
  // No value is answered as false, so the page still gets a boolean.
  EXPECT_EQ(ask("plugin:window|is_maximized", "main"), false);
}

}  // namespace
}  // namespace vorn::host
