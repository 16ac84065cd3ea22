// Tests of the desktop layer: single instance across threads and processes, the window-state
// file, and real GTK/WebKitGTK windows (run under xvfb-run; the windowed tests skip without a
// display). The windowed tests drive the GTK main loop on the test's own thread.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include "temp_dir.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop.hpp"
#include "platform/window_state.hpp"
#include "platform_http_server.hpp"

namespace vorn::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::TestHttpServer;
using testsupport::TestPage;
using testsupport::TestPages;

// Set in a copy of this test binary started as "another launch of the program".
constexpr const char* kChildRole = "VORN_PLATFORM_TEST_CHILD";

// The child roles run before any test, then the child exits with 0 when its check held.
const int kChildStatus = [] {
  // This runs while the program's globals are initialised, before main. Without the variable it
  // answers 0 and the tests run as usual; with it, each branch leaves through _Exit and no test
  // starts.
  const char* role = std::getenv(kChildRole);
  if (!role) return 0;
  std::string r = role;
  // The prefix is 14 characters long, so substr(14) is the folder whose instance the parent test
  // already owns.
  if (r.rfind("second-launch:", 0) == 0) {
    // A null owner means that the launch was handed to the running instance, which is what the
    // parent test wants to see as status 0.
    auto owner = SingleInstance::acquire(r.substr(14), {"--minimized", "from child"});
    std::_Exit(owner == nullptr ? 0 : 1);
  }
  if (r == "no-display") {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    std::_Exit(Desktop::create("/nonexistent/state.json", nullptr) == nullptr ? 0 : 1);
  }
  // An unknown role has its own status, apart from 1 for a failed check and from 3 and 4, which
  // runChild uses when the child could not be started.
  std::_Exit(2);
}();

using vorn::testing::TempDir;

// Runs this test binary again with one child role; answers its exit status.
int runChild(const std::string& role, const fs::path& cwd) {
  std::string variable = std::string(kChildRole) + "=" + role;
  // The list is complete before the fork, so the child has nothing left to do but change folder
  // and execute. It holds pointers into variable and into this process's environment, and ends
  // with the null that execve requires.
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(variable.data());
  env.push_back(nullptr);
  char exe[] = "/proc/self/exe";
  char* argv[] = {exe, nullptr};
  pid_t pid = ::fork();
  if (pid == 0) {
    // The folder is changed in the child alone, so the test process keeps its own. The program
    // path is absolute and still resolves afterwards.
    if (::chdir(cwd.c_str()) != 0) ::_exit(3);
    ::execve("/proc/self/exe", argv, env.data());
    ::_exit(4);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status; -1 keeps it from passing for the 0 that the
  // tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What the running instance's listener received.
class Launches {
 public:
  std::function<void(std::vector<std::string>, std::string)> callback() {
    return [this](std::vector<std::string> args, std::string cwd) {
      // The lock covers the list because the listener may call from a thread other than the one
      // that waits in the test.
      std::lock_guard lock(mutex_);
      received_.push_back({std::move(args), std::move(cwd)});
      changed_.notify_all();
    };
  }
  // The n-th launch (from 1), waiting for it up to five seconds.
  std::optional<std::pair<std::vector<std::string>, std::string>> wait(size_t n) {
    std::unique_lock lock(mutex_);
    // The condition looks at the number received, so a launch that came before this call is found
    // at once. Nothing is taken off the list, and the same n can be asked for again.
    changed_.wait_for(lock, 5s, [&] { return received_.size() >= n; });
    if (received_.size() < n) return std::nullopt;
    return received_[n - 1];
  }
  size_t count() {
    std::lock_guard lock(mutex_);
    return received_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::vector<std::string>, std::string>> received_;
};

// ---------------------------------------------------------------------------------------------
// Single instance

TEST(SingleInstance, SecondLaunchInSameProcessIsHandedToTheFirst) {
  TempDir dir;
  auto owner = SingleInstance::acquire(dir.path(), {"first"});
  ASSERT_NE(owner, nullptr);
  Launches launches;
  owner->listen(launches.callback());

  struct stat info {};
  ASSERT_EQ(::stat((dir.path() / ".instance.sock").c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  // Only the user who runs the instance may connect to its socket.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The second call finds the folder taken, passes its arguments and current folder to the owner
  // and answers null, which tells the caller to end.
  EXPECT_EQ(SingleInstance::acquire(dir.path(), {"--minimized", "two words"}), nullptr);
  auto got = launches.wait(1);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->first, (std::vector<std::string>{"--minimized", "two words"}));
  EXPECT_EQ(got->second, fs::current_path().string());
}

TEST(SingleInstance, SecondLaunchInAnotherProcessSendsItsArgsAndFolder) {
  TempDir dir, elsewhere;
  auto owner = SingleInstance::acquire(dir.path(), {});
  ASSERT_NE(owner, nullptr);
  Launches launches;
  owner->listen(launches.callback());

  // The child starts in another folder than the one it acquires, so the folder received below can
  // only be the child's working folder. Status 0 says that its acquire answered null.
  EXPECT_EQ(runChild("second-launch:" + dir.path().string(), elsewhere.path()), 0);
  auto got = launches.wait(1);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->first, (std::vector<std::string>{"--minimized", "from child"}));
  // Both sides are made canonical because the temporary path may lead through links, while a
  // process reads its working folder with the links resolved.
  EXPECT_EQ(fs::canonical(got->second), fs::canonical(elsewhere.path()));
}

TEST(SingleInstance, LaunchesBeforeListenWaitAndGarbageIsIgnored) {
  TempDir dir;
  auto owner = SingleInstance::acquire(dir.path(), {});
  ASSERT_NE(owner, nullptr);
  // A launch while the owner is still starting (no listener yet) is queued, not lost.
  EXPECT_EQ(SingleInstance::acquire(dir.path(), {"early"}), nullptr);
  // Clients that are not a launch: an oversized length, a truncated body, JSON of the
  // wrong shape. None of them may stop the listener.
  for (std::string junk : {std::string("\xff\xff\xff\xff", 4), std::string("\0\0\0\x10{\"ar", 8),
                           std::string("\0\0\0\x0e{\"args\":[1]}x", 18)}) {
    // The first four bytes are a big-endian length. The first client announces far too much, the
    // second announces 16 bytes and sends 4, and the third announces 14 and sends 14, so it has to
    // be refused for its content.
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The copy has no bound, so this path must fit the 108 bytes of sun_path; the temporary folder
    // is short enough for that.
    std::strcpy(addr.sun_path, (dir.path() / ".instance.sock").c_str());
    ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::send(s, junk.data(), junk.size(), MSG_NOSIGNAL), static_cast<ssize_t>(junk.size()));
    ::close(s);
  }
  // Sent after the garbage, so its arrival shows that the listener got past all three clients.
  EXPECT_EQ(SingleInstance::acquire(dir.path(), {"late"}), nullptr);

  Launches launches;
  owner->listen(launches.callback());
  // Waiting for the second launch first guarantees that both are there, so the two lookups below
  // can be dereferenced.
  ASSERT_TRUE(launches.wait(2));
  EXPECT_EQ(launches.wait(1)->first, std::vector<std::string>{"early"});
  EXPECT_EQ(launches.wait(2)->first, std::vector<std::string>{"late"});
  // Exactly two: none of the garbage reached the callback as a launch.
  EXPECT_EQ(launches.count(), 2u);
}

TEST(SingleInstance, StaleSocketIsReplacedAndEndingReleasesTheFolder) {
  TempDir dir;
  // A crashed instance leaves its socket file behind.
  {
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, (dir.path() / ".instance.sock").c_str());
    // Binding creates the socket file and closing does not remove it, so a file remains that
    // nobody listens on.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(s);
  }
  // The leftover socket file does not count as a running instance, since no process holds the
  // lock; the new owner puts its own socket in its place.
  auto owner = SingleInstance::acquire(dir.path(), {});
  ASSERT_NE(owner, nullptr);
  Launches launches;
  owner->listen(launches.callback());
  EXPECT_EQ(SingleInstance::acquire(dir.path(), {"x"}), nullptr);
  EXPECT_TRUE(launches.wait(1));

  // Ending the owner must take away the socket file and free the lock; the last check acquires the
  // folder again to show the second half.
  owner.reset();
  EXPECT_FALSE(fs::exists(dir.path() / ".instance.sock"));
  EXPECT_NE(SingleInstance::acquire(dir.path(), {}), nullptr);
}

TEST(SingleInstance, LockHeldWithoutSocketGivesUpQuietly) {
  TempDir dir;
  // Another process took the lock but has not opened its socket yet.
  int lock = ::open((dir.path() / ".instance.lock").c_str(), O_RDWR | O_CREAT, 0600);
  // A flock lock belongs to the open file, not to the process, so the separate open inside acquire
  // meets it here just as it would from another program.
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  // With the lock taken and no socket to talk to, acquire stops trying after a while and answers
  // null; it must not create a socket for an instance it does not own.
  EXPECT_EQ(SingleInstance::acquire(dir.path(), {}), nullptr);
  EXPECT_FALSE(fs::exists(dir.path() / ".instance.sock"));

  // When the holder ends while a launch is still retrying, that launch becomes the owner.
  std::thread release([&] {
    // The pause lets the acquire below start while the lock is still held, so it has to get the
    // lock on a later try. The time acquire keeps trying must therefore stay longer than these 200
    // ms.
    std::this_thread::sleep_for(200ms);
    ::close(lock);
  });
  auto owner = SingleInstance::acquire(dir.path(), {});
  release.join();
  EXPECT_NE(owner, nullptr);
}

TEST(SingleInstance, DeepFolderStillGetsASocket) {
  TempDir dir;
  // The two names and their slashes add 122 characters to the temporary path, more than the 108
  // bytes a Unix socket address can hold. Both the owner and the second launch must still arrive
  // at the same socket.
  fs::path deep = dir.path() / std::string(60, 'a') / std::string(60, 'b');
  auto owner = SingleInstance::acquire(deep, {});
  ASSERT_NE(owner, nullptr);
  Launches launches;
  owner->listen(launches.callback());
  EXPECT_EQ(SingleInstance::acquire(deep, {"deep"}), nullptr);
  EXPECT_TRUE(launches.wait(1));
}

// ---------------------------------------------------------------------------------------------
// Window-state file

TEST(WindowStateFile, KeepsEveryLabelAcrossRewrites) {
  TempDir dir;
  // The "sub" folder does not exist yet, so the first put has to create it.
  fs::path file = dir.path() / "sub" / ".window-state.json";
  {
    WindowStateFile states(file);
    EXPECT_FALSE(states.get("main"));
    EXPECT_TRUE(states.put("main", {10, 20, 1300, 900, true}));
    EXPECT_TRUE(states.put("other", {-5, 0, 400, 300, false}));
    // The same label again replaces its entry and leaves "other" alone.
    EXPECT_TRUE(states.put("main", {11, 21, 1301, 901, false}));
  }
  // A new object has no memory of the puts above, so what it answers was read from the disk.
  WindowStateFile again(file);
  EXPECT_EQ(again.get("main"), (WindowState{11, 21, 1301, 901, false}));
  EXPECT_EQ(again.get("other"), (WindowState{-5, 0, 400, 300, false}));
  // Only the file itself: no temporary left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST(WindowStateFile, DropsWhatIsNotAWindowState) {
  struct Case {
    const char* id;
    const char* text;
    // An empty value means that the entry must be dropped as a whole. Each entry is judged by
    // itself: in "bad-neighbour" the stray "x":5 is ignored and "main" is still read.
    std::optional<WindowState> main;
  };
  const Case cases[] = {
      {"good", R"({"main":{"x":1,"y":2,"width":3,"height":4,"maximized":true}})",
       WindowState{1, 2, 3, 4, true}},
      {"not-json", "{\"main\":", std::nullopt},
      {"array", "[1,2]", std::nullopt},
      {"zero-width", R"({"main":{"x":1,"y":2,"width":0,"height":4,"maximized":false}})",
       std::nullopt},
      {"huge", R"({"main":{"x":99999,"y":2,"width":3,"height":4,"maximized":false}})",
       std::nullopt},
      {"string-size", R"({"main":{"x":1,"y":2,"width":"3","height":4,"maximized":false}})",
       std::nullopt},
      {"no-maximized", R"({"main":{"x":1,"y":2,"width":3,"height":4}})", std::nullopt},
      {"bad-neighbour", R"({"x":5,"main":{"x":1,"y":2,"width":3,"height":4,"maximized":false}})",
       WindowState{1, 2, 3, 4, false}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    fs::path file = dir.path() / ".window-state.json";
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the file is read.
    std::ofstream(file) << c.text;
    EXPECT_EQ(WindowStateFile(file).get("main"), c.main) << c.id;
  }
}

// ---------------------------------------------------------------------------------------------
// Windows (GTK + WebKitGTK under Xvfb)

// Turns the main loop until done() holds or the time is up; answers done().
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // Wakes the loop now and then so the deadline is seen even when nothing happens.
  guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    // TRUE lets the iteration sleep until some event arrives; the 20 ms tick limits that sleep, so
    // the deadline is looked at about fifty times a second.
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  // Asked once more, so a condition that came true in the last turn still counts. The condition
  // may therefore run many times and must not change what it checks.
  return done();
}

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) {
      // Skipping in SetUp keeps the test body from running, so the tests may use desktop_ without
      // a null check.
      GTEST_SKIP() << "needs a display (run under xvfb-run)";
    }
    desktop_ = makeDesktop();
    ASSERT_NE(desktop_, nullptr);
  }

  std::unique_ptr<Desktop> makeDesktop() {
    // The filter answers false for "customer", whose window state is then neither restored nor
    // saved. The second callback collects the addresses meant for the system, so no browser or
    // mail program is started.
    return Desktop::create(
        stateFile(), [](const std::string& label) { return label != "customer"; },
        [this](const std::string& url) { opened_.push_back(url); });
  }

  fs::path stateFile() const { return dir_.path() / ".window-state.json"; }

  // Opens a window and waits until its page has loaded and the window is on screen.
  void openAndLoad(WindowOptions options) {
    // The counter is shared between loads_ and the page-load callback, so it lives as long as
    // either of them needs it.
    auto loads = std::make_shared<int>(0);
    loads_[options.label] = loads;
    options.onPageLoad = [loads](PageLoad e) {
      if (e == PageLoad::Finished) ++*loads;
    };
    // Both values are copied here because the options are moved into open() below.
    bool visible = options.visible;
    std::string label = options.label;
    desktop_->open(std::move(options));
    ASSERT_TRUE(pumpUntil([&] { return *loads > 0; })) << label << " did not load";
    // A hidden window is never mapped, and waiting for it would run into the time limit.
    if (visible) {
      ASSERT_TRUE(pumpUntil([&] { return mapped(label); }));
    }
  }

  // Loads a URL into the window, optionally past its navigation guard, and waits for it.
  void loadDirectly(const std::string& label, const std::string& url, bool bypassGuard) {
    // The window must already have a counter in loads_, from openAndLoad or put there by the test.
    // Comparing with the earlier count keeps the previous page from being taken for this one.
    int before = *loads_[label];
    desktop_->withNative(label, [&](GtkWindow*, WebKitWebView* view) {
      if (bypassGuard) {
        guint signal = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
        // The search asks for handlers that are not blocked. Blocking the one it found takes it
        // out of the next search, so the loop moves on and ends with id 0.
        while (gulong id = g_signal_handler_find(
                   view, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED), signal, 0,
                   nullptr, nullptr, nullptr)) {
          g_signal_handler_block(view, id);
        }
        // Takes the place of the blocked guard: it accepts every navigation, and TRUE stops the
        // signal there. It stays connected for later loads in the same view.
        g_signal_connect(view, "decide-policy",
                         G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* d,
                                        WebKitPolicyDecisionType, gpointer) -> gboolean {
                           webkit_policy_decision_use(d);
                           return TRUE;
                         }),
                         nullptr);
      }
      webkit_web_view_load_uri(view, url.c_str());
    });
    ASSERT_TRUE(pumpUntil([&] { return *loads_[label] > before; })) << url;
  }

  bool mapped(const std::string& label) {
    // Stays false when the callback does not run, so a label without a window counts as not
    // mapped.
    bool result = false;
    desktop_->withNative(label, [&](GtkWindow* w, WebKitWebView*) {
      result = gtk_widget_get_mapped(GTK_WIDGET(w));
    });
    return result;
  }

  std::string evaluate(const std::string& label, const std::string& script) {
    // The script's answer arrives in a later turn of the main loop, through the pointer given as
    // user data; this function has to stay in pumpUntil until it is filled.
    std::optional<std::string> result;
    desktop_->withNative(label, [&](GtkWindow*, WebKitWebView* view) {
      webkit_web_view_evaluate_javascript(
          view, script.c_str(), -1, nullptr, nullptr, nullptr,
          [](GObject* source, GAsyncResult* res, gpointer p) {
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error);
            auto* out = static_cast<std::optional<std::string>*>(p);
            // A script error becomes text starting with "error: ", so the comparison in the test
            // fails and shows the reason.
            if (!value) {
              *out = std::string("error: ") + error->message;
              g_error_free(error);
              return;
            }
            // The text and the value both belong to the caller: the text is copied and released
            // with g_free, the value with g_object_unref.
            char* text = jsc_value_to_string(value);
            *out = text;
            g_free(text);
            g_object_unref(value);
          },
          &result);
    });
    EXPECT_TRUE(pumpUntil([&] { return result.has_value(); })) << script;
    return result.value_or("no answer");
  }

  // Runs the body of an async function in the page and answers its result as text.
  std::string evaluateAsync(const std::string& label, const std::string& body) {
    std::optional<std::string> result;
    desktop_->withNative(label, [&](GtkWindow*, WebKitWebView* view) {
      // Unlike the plain evaluation, this call wraps the text in an async function and waits for
      // its promise, so the body may use await and must return its result.
      webkit_web_view_call_async_javascript_function(
          view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
          [](GObject* source, GAsyncResult* res, gpointer p) {
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), res, &error);
            auto* out = static_cast<std::optional<std::string>*>(p);
            if (!value) {
              *out = std::string("error: ") + error->message;
              g_error_free(error);
              return;
            }
            char* text = jsc_value_to_string(value);
            *out = text;
            g_free(text);
            g_object_unref(value);
          },
          &result);
    });
    EXPECT_TRUE(pumpUntil([&] { return result.has_value(); })) << body;
    return result.value_or("no answer");
  }

  std::string currentUri(const std::string& label) {
    std::string uri;
    desktop_->withNative(label, [&](GtkWindow*, WebKitWebView* view) {
      const char* u = webkit_web_view_get_uri(view);
      // The view has no address before its first load, and a null pointer must not reach the
      // string.
      uri = u ? u : "";
    });
    return uri;
  }

  // Declared before desktop_, so the folder with the state file outlives the desktop that writes
  // to it.
  TempDir dir_;
  std::unique_ptr<Desktop> desktop_;
  std::vector<std::string> opened_;
  // The number of finished loads for each label, which loadDirectly uses to tell a new load from
  // an old one.
  std::map<std::string, std::shared_ptr<int>> loads_;
};

struct Geometry {
  int x, y, width, height;
  bool maximized;
};

Geometry geometryOf(Desktop& desktop, const std::string& label) {
  // Starts as zeros, so nothing undefined is compared when the callback does not run. The values
  // are read straight after withNative, which relies on the callback having finished by then.
  Geometry g{};
  desktop.withNative(label, [&](GtkWindow* w, WebKitWebView*) {
    gtk_window_get_position(w, &g.x, &g.y);
    gtk_window_get_size(w, &g.width, &g.height);
    g.maximized = gtk_window_is_maximized(w);
  });
  return g;
}

// Xvfb runs no window manager, so the test plays its part: it sets the maximised state on the
// window the way a window manager does, and GDK reports it as it would on a desktop.
void maximizeLikeAWindowManager(GtkWindow* window) {
  // The window needs its GDK window for this, so it has to be on screen already.
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  GdkAtom atoms[] = {gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_VERT"),
                     gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_HORZ")};
  // The two atoms replace the whole state list. Both directions are set because a window that is
  // stretched in one direction only is not maximised.
  gdk_property_change(gdkWindow, gdk_atom_intern_static_string("_NET_WM_STATE"),
                      gdk_atom_intern_static_string("ATOM"), 32, GDK_PROP_MODE_REPLACE,
                      reinterpret_cast<const guchar*>(atoms), 2);
}

WindowOptions blankWindow(const std::string& label) {
  WindowOptions o;
  o.label = label;
  o.url = "about:blank";
  o.title = "VORN POS";
  // The sizes that tests ask for stay above this minimum of 1024 by 640, except where the limit
  // itself is tested.
  o.minWidth = 1024;
  o.minHeight = 640;
  return o;
}

nlohmann::json readJson(const fs::path& file) {
  std::ifstream in(file);
  // The false turns parse exceptions off. A missing or unreadable file gives a discarded value
  // that is not an object, so a polling test can simply try again.
  return nlohmann::json::parse(in, nullptr, false);
}

TEST_F(DesktopTest, RemembersSizePositionAndMaximisedStateAcrossRestarts) {
  struct Case {
    const char* id;
    Geometry set;
    bool maximize;
  };
  for (const Case& c : {Case{"normal", {130, 70, 1100, 700, false}, false},
                        Case{"maximised", {40, 30, 1050, 650, false}, true}}) {
    SCOPED_TRACE(c.id);
    openAndLoad(blankWindow("main"));
    desktop_->withNative("main", [&](GtkWindow* w, WebKitWebView*) {
      gtk_window_resize(w, c.set.width, c.set.height);
      gtk_window_move(w, c.set.x, c.set.y);
    });
    // A resize and a move are requests to the display server and take effect some turns of the
    // loop later, so the test waits until GTK reports them.
    ASSERT_TRUE(pumpUntil([&] {
      auto g = geometryOf(*desktop_, "main");
      return g.width == c.set.width && g.x == c.set.x && g.y == c.set.y;
    }));
    // Saved while the window is still open, once the moves stop.
    ASSERT_TRUE(pumpUntil([&] {
      auto j = readJson(stateFile());
      // The file may not exist yet, or not hold "main", in the first turns; those checks come
      // first so that the lookups behind them are valid.
      return j.is_object() && j.contains("main") && j["main"]["width"] == c.set.width &&
             j["main"]["x"] == c.set.x;
    }));
    if (c.maximize) {
      desktop_->withNative("main",
                           [](GtkWindow* w, WebKitWebView*) { maximizeLikeAWindowManager(w); });
      ASSERT_TRUE(pumpUntil([&] { return geometryOf(*desktop_, "main").maximized; }));
    }
    desktop_->destroy("main");

    // Read straight after destroy without waiting, so the final state, with the maximised flag,
    // must be on disk when destroy returns.
    auto saved = readJson(stateFile())["main"];
    EXPECT_EQ(saved, (nlohmann::json{{"x", c.set.x},
                                     {"y", c.set.y},
                                     {"width", c.set.width},
                                     {"height", c.set.height},
                                     {"maximized", c.maximize}}));

    // The new desktop is built before the assignment releases the old one, so it relies on the
    // file and not on anything the old one writes when it ends.
    desktop_ = makeDesktop();  // a restart
    openAndLoad(blankWindow("main"));
    auto back = geometryOf(*desktop_, "main");
    EXPECT_EQ(back.width, c.set.width);
    EXPECT_EQ(back.height, c.set.height);
    EXPECT_EQ(back.x, c.set.x);
    EXPECT_EQ(back.y, c.set.y);
    EXPECT_EQ(back.maximized, c.maximize);
    // The state file is kept between the cases, so the second one opens at the 1100 by 700 the
    // first one left and has to overwrite it.
    desktop_->destroy("main");
  }
}

// The title bar's "Maximize" or "Restore" follows what the window manager reports; a
// window that does not exist is neither.
TEST_F(DesktopTest, ReportsTheMaximisedStateTheWindowManagerSets) {
  // The answer has three values: true, false, and empty for a window that does not exist.
  EXPECT_EQ(desktop_->isMaximized("main"), std::nullopt);
  openAndLoad(blankWindow("main"));
  EXPECT_EQ(desktop_->isMaximized("main"), false);
  desktop_->withNative("main", [](GtkWindow* w, WebKitWebView*) { maximizeLikeAWindowManager(w); });
  // The property change comes back as an event, so the new state shows only after the loop has
  // turned.
  ASSERT_TRUE(pumpUntil([&] { return desktop_->isMaximized("main") == std::optional<bool>(true); }));
  desktop_->toggleMaximize("nobody");  // no such window: nothing happens
  desktop_->destroy("main");
  EXPECT_EQ(desktop_->isMaximized("main"), std::nullopt);
}

// The title bar's drag region: a move started from the pointer with no window manager to
// take it (and no button held) leaves the window where it was, alive and answering; a
// window that does not exist, or is gone, is not moved.
TEST_F(DesktopTest, StartingAMoveWithoutAWindowManagerLeavesTheWindowInPlace) {
  desktop_->startDragging("main");  // not open yet: nothing happens
  openAndLoad(blankWindow("main"));
  auto before = geometryOf(*desktop_, "main");
  desktop_->startDragging("main");
  desktop_->startDragging("nobody");
  // The main loop has run the requests once a later call comes back.
  EXPECT_EQ(desktop_->isMaximized("main"), false);
  auto after = geometryOf(*desktop_, "main");
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.height, before.height);
  desktop_->destroy("main");
  // A request for a window that is gone must be ignored and must not bring the window back.
  desktop_->startDragging("main");
  EXPECT_FALSE(desktop_->exists("main"));
}

TEST_F(DesktopTest, FilteredWindowIsNeitherRestoredNorSaved) {
  std::ofstream(stateFile())
      << R"({"customer":{"x":5,"y":6,"width":1111,"height":777,"maximized":false}})";
  // A second desktop is made after the file is written, so that it starts with these contents.
  desktop_ = makeDesktop();
  openAndLoad(blankWindow("customer"));
  auto g = geometryOf(*desktop_, "customer");
  // The default of 1280 by 800 and not the stored 1111 by 777 shows that the entry was ignored.
  EXPECT_EQ(g.width, 1280);
  EXPECT_EQ(g.height, 800);

  desktop_->withNative("customer",
                       [](GtkWindow* w, WebKitWebView*) { gtk_window_resize(w, 1200, 700); });
  ASSERT_TRUE(pumpUntil([&] { return geometryOf(*desktop_, "customer").width == 1200; }));
  desktop_->destroy("customer");
  // The window was last 1200 wide, but the entry still says 1111: a filtered label is not saved,
  // and its old entry is not removed either.
  EXPECT_EQ(readJson(stateFile())["customer"]["width"], 1111);
}

TEST_F(DesktopTest, FirstWindowOpensAtDefaultSizeAndKeepsItsMinimum) {
  openAndLoad(blankWindow("main"));
  auto g = geometryOf(*desktop_, "main");
  EXPECT_EQ(g.width, 1280);
  EXPECT_EQ(g.height, 800);
  desktop_->withNative("main",
                       [](GtkWindow* w, WebKitWebView*) { gtk_window_resize(w, 600, 400); });
  // The request is constrained to the minimum, never below it.
  ASSERT_TRUE(pumpUntil([&] { return geometryOf(*desktop_, "main").width != 1280; }));
  // Measured again after the wait: the 600 by 400 asked for is raised in both directions, to 1024
  // by 640.
  g = geometryOf(*desktop_, "main");
  EXPECT_EQ(g.width, 1024);
  EXPECT_EQ(g.height, 640);
}

TEST_F(DesktopTest, ClosingTheLastWindowEndsTheLoopAndEveryWindowReportsItsEnd) {
  std::vector<std::string> destroyed;
  desktop_->onWindowEvent([&](const std::string& label, WindowEvent e) {
    if (e == WindowEvent::Destroyed) destroyed.push_back(label);
  });
  openAndLoad(blankWindow("main"));
  openAndLoad(blankWindow("print-job-1"));

  // The user closes "print-job-1" with the window's close button.
  desktop_->withNative("print-job-1", [](GtkWindow* w, WebKitWebView*) { gtk_window_close(w); });
  // "main" is still open at this point, so one window closing removes just that one and reports
  // just its label.
  ASSERT_TRUE(pumpUntil([&] { return !desktop_->exists("print-job-1"); }));
  EXPECT_EQ(destroyed, std::vector<std::string>{"print-job-1"});

  // Another thread asks and then destroys the last window while the loop runs.
  bool seenFromThread = false;
  // These calls come from outside the loop's thread and are answered while run() below turns the
  // loop, which is why the thread is started first and joined afterwards.
  std::thread other([&] {
    seenFromThread = desktop_->exists("main");
    desktop_->destroy("main");
  });
  // Returns once the other thread has destroyed "main", the last window; if the loop went on, the
  // test would hang here.
  desktop_->run();
  // Joining first also makes the plain bool readable: the thread's write to it has then certainly
  // happened.
  other.join();
  EXPECT_TRUE(seenFromThread);
  EXPECT_EQ(destroyed, (std::vector<std::string>{"print-job-1", "main"}));
  // After the loop has ended, other threads get answers without waiting for it.
  std::thread late([&] { EXPECT_FALSE(desktop_->exists("main")); });
  late.join();
}

TEST_F(DesktopTest, AWindowWhoseOwnerClosesItOnlyReportsCloseRequestsAndCrashes) {
  std::vector<WindowEvent> events;
  desktop_->onWindowEvent([&](const std::string& label, WindowEvent e) {
    if (label == "main") events.push_back(e);
  });
  WindowOptions options = blankWindow("main");
  // With this set, the close button is only a request; the window stays until its owner calls
  // destroy.
  options.ownerCloses = true;
  openAndLoad(options);

  desktop_->withNative("main", [](GtkWindow* w, WebKitWebView*) { gtk_window_close(w); });
  ASSERT_TRUE(pumpUntil([&] { return !events.empty(); }));
  // Comparing the whole list shows that the request came once and that no Destroyed event came
  // with it.
  EXPECT_EQ(events, std::vector<WindowEvent>{WindowEvent::CloseRequested});
  EXPECT_TRUE(desktop_->exists("main"));

  // Ends the page's process while the window lives on, which has to be reported as PageGone and
  // must not close the window.
  desktop_->withNative("main", [](GtkWindow*, WebKitWebView* view) { webkit_web_view_terminate_web_process(view); });
  ASSERT_TRUE(pumpUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events[1], WindowEvent::PageGone);
  EXPECT_TRUE(desktop_->exists("main"));

  // The owner destroys it, here from a timer of the desktop.
  bool fired = false;
  desktop_->after(50, [&] {
    fired = true;
    // Destroying a window from inside a timer callback has to work, since the callback runs in the
    // same loop that serves the window.
    desktop_->destroy("main");
  });
  ASSERT_TRUE(pumpUntil([&] { return fired && !desktop_->exists("main"); }));
  EXPECT_EQ(events.back(), WindowEvent::Destroyed);
}

TEST_F(DesktopTest, FocusNeverShowsAHiddenWindow) {
  WindowOptions hidden = blankWindow("print-job-3");
  hidden.visible = false;
  openAndLoad(hidden);
  desktop_->focus("print-job-3");
  desktop_->focus("nobody");
  // Starts as true, so the check below fails if the callback does not run and cannot pass by
  // accident.
  bool visible = true;
  desktop_->withNative("print-job-3", [&](GtkWindow* w, WebKitWebView*) {
    visible = gtk_widget_get_visible(GTK_WIDGET(w));
  });
  EXPECT_FALSE(visible);
}

// The tests look for this variable: a page that ran the script answers "key-4711", any other page
// gives the text "undefined".
constexpr const char* kInitScript = "window.__vornKey = 'key-4711';";

TEST_F(DesktopTest, StartScriptRunsOnlyInPagesOfTheAllowedOrigin) {
  // The two servers share the address and differ in the port, which is enough to make them
  // different origins.
  TestHttpServer other(TestPages{{"/page", {"<p>other</p>"}}});
  TestHttpServer app(TestPages{{"/index.html", {"<iframe src=\"/frame.html\"></iframe>"}},
                               {"/frame.html", {"<p>frame</p>"}}});
  desktop_->registerScheme("vorn-test", [](const std::string&, const std::string&) {
    return SchemeResponse{200, {{"Content-Type", "text/html"}}, "<p>scheme</p>"};
  });

  WindowOptions o = blankWindow("main");
  o.url = app.origin() + "/index.html";
  o.allowedOrigin = app.origin();
  o.initScript = kInitScript;
  openAndLoad(o);
  EXPECT_EQ(evaluate("main", "String(window.__vornKey)"), "key-4711");
  // The frame comes from the same origin, so the script runs there too and the outer page may look
  // inside it.
  EXPECT_EQ(evaluate("main", "String(document.querySelector('iframe').contentWindow.__vornKey)"),
            "key-4711");

  // A page of a custom scheme, allowed in the view, does not get the key.
  loadDirectly("main", "vorn-test://page/", false);
  EXPECT_EQ(evaluate("main", "document.body.textContent"), "scheme");
  EXPECT_EQ(evaluate("main", "String(window.__vornKey)"), "undefined");

  // Same address, other port: even with the navigation guard out of the way, no key.
  loadDirectly("main", other.origin() + "/page", true);
  EXPECT_EQ(evaluate("main", "document.body.textContent"), "other");
  EXPECT_EQ(evaluate("main", "String(window.__vornKey)"), "undefined");
}

TEST_F(DesktopTest, StartScriptNeedsAnExactOrigin) {
  TestHttpServer app(TestPages{{"/index.html", {"<p>app</p>"}}});
  // Without a usable origin the script is left out rather than run everywhere.
  for (std::string origin : {std::string(), app.origin() + "/index.html", std::string("*")}) {
    SCOPED_TRACE(origin);
    WindowOptions o = blankWindow("main");
    o.url = app.origin() + "/index.html";
    o.allowedOrigin = origin;
    o.initScript = kInitScript;
    // Opened without openAndLoad, whose wait for a finished page would not fit a window whose
    // first page is refused.
    desktop_->open(o);
    ASSERT_TRUE(pumpUntil([&] { return mapped("main"); }));
    // The guard refuses the page itself, so load it past the guard to look for the key.
    loads_["main"] = std::make_shared<int>(0);
    desktop_->withNative("main", [&](GtkWindow*, WebKitWebView* view) {
      g_signal_connect(view, "load-changed",
                       G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer p) {
                         if (e == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(p);
                       }),
                       loads_["main"].get());
    });
    loadDirectly("main", app.origin() + "/index.html", true);
    // Checked before the key, so that "undefined" comes from the real page and not from one that
    // failed to load.
    EXPECT_EQ(evaluate("main", "document.body.textContent"), "app");
    EXPECT_EQ(evaluate("main", "String(window.__vornKey)"), "undefined");
    // The window goes before the next pass replaces the counter, because the load handler holds a
    // bare pointer to it.
    desktop_->destroy("main");
  }
}

TEST_F(DesktopTest, ForeignPagesStayOutAndFollowedLinksGoToTheSystem) {
  TestHttpServer other(TestPages{{"/frame", {"<p>foreign</p>"}}});
  // The page tries each way out: a foreign frame, a link that asks for a new window, a link in the
  // same window and a mail link. Its own frame is there to show that frames as such still load.
  std::string page = "<iframe id=foreign src=\"" + other.origin() + "/frame\"></iframe>" +
                     "<iframe id=own src=\"/own\"></iframe>" + "<a id=blank target=_blank href=\"" +
                     other.origin() + "/new\">new</a>" + "<a id=plain href=\"" + other.origin() +
                     "/plain\">plain</a>" + "<a id=mail href=\"mailto:shop@example.com\">m</a>";
  TestHttpServer app(TestPages{{"/index.html", {page}}, {"/own", {"<p>own</p>"}}});

  WindowOptions o = blankWindow("main");
  o.url = app.origin() + "/index.html";
  o.allowedOrigin = app.origin();
  openAndLoad(o);
  // The load is finished only once both frames are settled: the foreign one never loaded.
  EXPECT_EQ(app.requested(), (std::vector<std::string>{"/index.html", "/own"}));
  EXPECT_TRUE(other.requested().empty());

  for (const char* id : {"blank", "plain", "mail"}) {
    // The closing 0 gives the script a plain result. Each click is evaluated before the next,
    // which fixes the order expected below.
    evaluate("main", std::string("document.getElementById('") + id + "').click(); 0");
  }
  ASSERT_TRUE(pumpUntil([&] { return opened_.size() >= 3; }));
  EXPECT_EQ(opened_, (std::vector<std::string>{other.origin() + "/new", other.origin() + "/plain",
                                               "mailto:shop@example.com"}));
  // None of the clicks moved the window: the addresses went to the callback, and the foreign
  // server was not asked for anything.
  EXPECT_EQ(currentUri("main"), app.origin() + "/index.html");
  EXPECT_TRUE(other.requested().empty());
}

TEST_F(DesktopTest, CustomSchemeAnswersWithItsResponseAndKnowsTheWindow) {
  std::vector<std::pair<std::string, std::string>> requests;
  desktop_->registerScheme("vorn-test", [&](const std::string& label, const std::string& path) {
    requests.emplace_back(label, path);
    if (path == "/page") {
      return SchemeResponse{200,
                            {{"Content-Type", "text/html; charset=utf-8"},
                             {"Cache-Control", "no-store"},
                             {"X-Vorn-Test", "yes"}},
                            "<p id=x>hello</p>"};
    }
    return SchemeResponse{404, {}, "gone"};
  });

  WindowOptions o = blankWindow("customer");
  // The query is left out of what the handler receives: it gets "/page" for "/page?ignored=1".
  o.url = "vorn-test://host/page?ignored=1";
  openAndLoad(o);
  EXPECT_EQ(requests, (std::vector<std::pair<std::string, std::string>>{{"customer", "/page"}}));
  EXPECT_EQ(evaluate("customer", "document.getElementById('x').textContent"), "hello");

  // What the page's engine received: status, headers and body.
  const std::string read =
      "const r = await fetch(url);"
      "return [r.status, r.headers.get('X-Vorn-Test'), r.headers.get('Content-Type'),"
      "        await r.text()].join('|');";
  EXPECT_EQ(evaluateAsync("customer", "const url = '/page?again';" + read),
            "200|yes|text/html; charset=utf-8|<p id=x>hello</p>");
  // The response has no headers, so both lookups give null, which join writes as empty text: 404,
  // two empty fields and "gone" become "404|||gone".
  EXPECT_EQ(evaluateAsync("customer", "const url = '/missing';" + read), "404|||gone");
  EXPECT_EQ(requests.back(), (std::pair<std::string, std::string>{"customer", "/missing"}));
}

TEST_F(DesktopTest, SchemePictureLoadsInAnAppPageUnderItsPolicy) {
  gsize pngSize = 0;
  guchar* png = g_base64_decode(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJg"
      "gg==",
      &pngSize);
  // Copied with its length, because picture bytes may contain NULs; after that the decoded buffer
  // can be released.
  std::string pngBytes(reinterpret_cast<char*>(png), pngSize);
  g_free(png);
  std::vector<std::string> labels;
  desktop_->registerScheme("promo", [&](const std::string& label, const std::string& path) {
    labels.push_back(label);
    if (path == "/promo-a.png")
      return SchemeResponse{200, {{"Content-Type", "image/png"}}, pngBytes};
    // Any other path gets a default response, which the page must treat as a picture that failed
    // to load.
    return SchemeResponse{};
  });
  TestPage page{
      "<img id=ok src=\"promo://localhost/promo-a.png\">"
      "<img id=missing src=\"promo://localhost/promo-b.png\">"};
  // Pictures may come from the page's own origin and from the promo scheme; without "promo:" in
  // img-src the page's policy would block both pictures.
  page.headers = {{"Content-Security-Policy", "default-src 'self'; img-src 'self' promo:"}};
  TestHttpServer app(TestPages{{"/index.html", page}});

  WindowOptions o = blankWindow("main");
  o.url = app.origin() + "/index.html";
  o.allowedOrigin = app.origin();
  openAndLoad(o);
  // Elements with an id can be reached as variables of the same name. A loaded picture reports its
  // real width, here 1, and one that failed reports 0.
  EXPECT_EQ(evaluate("main", "ok.naturalWidth + ',' + missing.naturalWidth"), "1,0");
  // Both pictures reached the handler, the missing one too, and each request carried the label of
  // its window.
  EXPECT_EQ(labels, (std::vector<std::string>{"main", "main"}));
}

// Runs in a child because removing the display variables would break the windowed tests in this
// process. It does not use the DesktopTest fixture, so it also runs where there is no display.
TEST(DesktopWithoutDisplay, CreateAnswersNothing) {
  TempDir dir;
  EXPECT_EQ(runChild("no-display", dir.path()), 0);
}

}  // namespace
}  // namespace vorn::platform
