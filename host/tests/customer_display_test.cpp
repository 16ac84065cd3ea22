// The customer display's host side: where the customer window goes, what open, check and
// close do to it and to CustomerState (against a recording double of the window system), and
// the promo pictures on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "core/app_folder.hpp"
#include "core/states.hpp"
#include "customer/commands.generated.hpp"
#include "customer/customer_commands.hpp"
#include "customer/customer_display.hpp"
#include "customer/placement.hpp"
#include "customer/promo_store.hpp"
#include "store_test_support.hpp"

namespace vorn::host::customer {
namespace {

using testing::failureOf;
using testing::Recorder;
using testing::slurp;
using testing::spit;
using testing::TempDir;
namespace fs = std::filesystem;

// Takes the scale last so that most cases can leave it out; in Monitor itself it stands before the
// primary flag.
Monitor mon(std::string name, int x, int y, unsigned w = 1920, unsigned h = 1080, bool primary = false,
            double scale = 1) {
  return {std::move(name), x, y, w, h, scale, primary};
}

// The cases fix the order of the rules: the monitor under the main window's centre drops out, then
// primary ones drop out if others remain, then a remembered name wins, then the smallest x, and
// for equal x the smallest y. With the centre at 2000,500 on R, P and F are left; P is further
// left but primary, so F is taken.
TEST(CustomerMonitor, Choice) {
  const Point onLeft{960, 540};
  const Monitor left = mon("L", 0, 0, 1920, 1080, true);
  const Monitor right = mon("R", 1920, 0);
  const Monitor far = mon("F", 3840, 0);
  const Monitor below = mon("B", 1920, 1080);
  struct Case {
    const char* id;
    std::vector<Monitor> monitors;
    Point centre;
    std::optional<std::string> remembered;
    std::optional<std::string> want;
  } cases[] = {
      {"one monitor", {left}, onLeft, std::nullopt, std::nullopt},
      {"two, main on the left", {left, right}, onLeft, std::nullopt, "R"},
      {"only candidate ignores the remembered name", {left, right}, onLeft, "X", "R"},
      {"three, leftmost of the others", {left, far, right}, onLeft, std::nullopt, "R"},
      {"three, the remembered one", {left, right, far}, onLeft, "F", "F"},
      {"a remembered name no longer there", {left, far, right}, onLeft, "gone", "R"},
      {"same x: the upper one", {left, below, right}, onLeft, std::nullopt, "R"},
      {"main on a non-primary: the non-primary other", {mon("P", 0, 0, 1920, 1080, true), right, far},
       {2000, 500}, std::nullopt, "F"},
      {"every candidate primary-sized: all taken", {left, mon("Q", 1920, 0, 1920, 1080, true),
       mon("Z", -1920, 0, 1920, 1080, true)}, onLeft, std::nullopt, "Z"},
      {"main off every monitor", {left, right}, {-50, -50}, std::nullopt, "R"},
  };
  for (const Case& c : cases) {
    auto got = chooseCustomerMonitor(c.monitors, c.centre, c.remembered);
    EXPECT_EQ(got ? std::optional(got->name) : std::nullopt, c.want) << c.id;
  }
}

TEST(CustomerMonitor, NamesCentresAndPositions) {
  EXPECT_EQ(monitorName("", 1920, 0), "screen-1920-0");
  // The second hyphen is the minus sign of the x position, -1280.
  EXPECT_EQ(monitorName("", -1280, 40), "screen--1280-40");
  EXPECT_EQ(monitorName("DUMMY1", 1920, 0), "DUMMY1");
  // A nameless second monitor is chosen under its made-up name.
  auto got = chooseCustomerMonitor({mon("DUMMY0", 0, 0), mon(monitorName("", 1920, 0), 1920, 0)},
                                   {100, 100}, std::nullopt);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->name, "screen-1920-0");

  // The window's 960x540 grows with the scale: at 1.5 it covers 1440x810, which leaves (1920 -
  // 1440) / 2 = 240 and (1080 - 810) / 2 = 135.
  const Point at15 = windowedPosition(mon("", 0, 0, 1920, 1080, false, 1.5));
  EXPECT_EQ(at15.x, 240);
  EXPECT_EQ(at15.y, 135);
  const Point at1 = windowedPosition(mon("", 1920, 0));
  EXPECT_EQ(at1.x, 1920 + 480);
  EXPECT_EQ(at1.y, 270);
  // A monitor smaller than the window: the window starts left of and above it.
  const Point small = windowedPosition(mon("", 0, 0, 801, 401));
  // Half of 801 - 960 is -79.5 and half of 401 - 540 is -69.5; both are cut towards zero, not
  // rounded down.
  EXPECT_EQ(small.x, -79);
  EXPECT_EQ(small.y, -69);

  // The middle would be 2147484000, beyond the largest int, so it is held at 2147483647 and does
  // not wrap to a negative number. The odd height 7 gives 3.
  const Point c = centreOf({2147483000, 0, 2000, 7});
  EXPECT_EQ(c.x, 2147483647);
  EXPECT_EQ(c.y, 3);
  // This monitor's right edge lies beyond the largest int. The sum must not wrap, or the point at
  // 2147483647 below would count as outside.
  EXPECT_FALSE(contains(mon("", 2147483000, 0, 4000, 10), {-5, 0}));
  EXPECT_TRUE(contains(mon("", 2147483000, 0, 4000, 10), {2147483647, 9}));
  // The corner lies 40 inside the monitor in both directions: 1920 + 40 and -1080 + 40.
  EXPECT_EQ(fullScreenCorner(mon("", 1920, -1080)).x, 1960);
  EXPECT_EQ(fullScreenCorner(mon("", 1920, -1080)).y, -1040);
}

// The window system as a list of monitors and two windows, recording each operation.
class FakeWindows : public WindowOps {
 public:
  std::vector<Monitor> screens;
  // Its centre is 500,400, on the monitor at 0,0, so in the tests below that one is the main
  // window's and never the customer's second screen.
  Rect main{100, 100, 800, 600};
  std::optional<Rect> customer;
  std::vector<std::string> log;
  std::string failOn;  // an operation that fails

  bool customerExists() override { return customer.has_value(); }
  std::vector<Monitor> monitors() override { return step("monitors"), screens; }
  Rect outerRect(const std::string& label) override {
    step("rect " + label);
    return label == "main" ? main : *customer;
  }
  void create() override {
    step("create");
    customer = Rect{0, 0, 960, 540};
  }
  void setDecorated(bool on) override { step(on ? "decorated" : "undecorated"); }
  void setSkipTaskbar(bool on) override { step(on ? "skip taskbar" : "taskbar"); }
  void setFullscreen(const std::optional<Monitor>& on) override {
    step(on ? "fullscreen " + on->name : "unfullscreen");
    // Going full screen takes over the monitor's rectangle, so once that monitor is removed the
    // window lies on none. Leaving full screen keeps the rectangle until a size and a position are
    // set.
    if (on) customer = Rect{on->x, on->y, static_cast<int>(on->width), static_cast<int>(on->height)};
  }
  void setSize(int w, int h) override {
    step("size " + std::to_string(w) + "x" + std::to_string(h));
    customer->width = w;
    customer->height = h;
  }
  void setPosition(Point p) override {
    step("position " + std::to_string(p.x) + "," + std::to_string(p.y));
    customer->x = p.x;
    customer->y = p.y;
  }
  void show() override { step("show"); }
  void focusMain() override { step("focus main"); }
  void destroy() override {
    step("destroy");
    // Only the window goes; the display is not told. A test that needs the notice calls
    // destroyed() itself.
    customer.reset();
  }

 private:
  // Every operation passes here before it changes anything, so a failing one leaves neither a log
  // entry nor a changed rectangle. failOn is compared as a prefix: "size" stops "size 960x540".
  // Questions about monitors and rectangles can fail too but are not logged, which keeps the log
  // to the operations that act.
  void step(const std::string& what) {
    if (!failOn.empty() && what.starts_with(failOn)) throw WindowError("failed: " + what);
    if (what != "monitors" && !what.starts_with("rect")) log.push_back(what);
  }
};

class CustomerDisplayTest : public ::testing::Test {
 protected:
  CustomerState state;
  FakeWindows windows;
  // The clock the display reads through the lambda below, in milliseconds; a test moves time by
  // adding to it.
  long long now = 1000;
  // Holds on to the state, the windows and the clock above, so it has to be declared after them.
  CustomerDisplay display{state, &windows, [this] { return now; }};

  // "changed" is there in every answer, as null when nothing changed, because the comparison is
  // with the whole object.
  static nlohmann::json result(const char* placement, const std::string& screen,
                               const char* changed = nullptr) {
    return {{"placement", placement}, {"screen", screen},
            {"changed", changed ? nlohmann::json(changed) : nlohmann::json(nullptr)}};
  }
};

TEST_F(CustomerDisplayTest, OneMonitorOpensAWindowCentredThereAndStaysSo) {
  windows.screens = {mon("DUMMY0", 0, 0)};
  EXPECT_EQ(display.open(std::nullopt), result("windowed", "DUMMY0"));
  EXPECT_EQ(windows.log, (std::vector<std::string>{"create", "unfullscreen", "taskbar", "decorated",
                                                   "size 960x540", "position 480,270", "show",
                                                   "focus main"}));
  // The phases seen in these tests are 0 for full screen on a second monitor, 1 for a plain window
  // and 2 for no placement. The settle time ends 500 after the placement, here at 1000 + 500.
  EXPECT_EQ(state.phase, 1);
  EXPECT_EQ(state.settleAt, 1500);
  now += 3000;
  EXPECT_EQ(display.check(std::nullopt), result("windowed", "DUMMY0"));
  // Opening again only reports.
  windows.log.clear();
  EXPECT_EQ(display.open("other"), result("windowed", "DUMMY0"));
  EXPECT_TRUE(windows.log.empty());
}

TEST_F(CustomerDisplayTest, SecondMonitorFallsBackWhenUnpluggedAndComesBack) {
  windows.screens = {mon("DUMMY0", 0, 0, 1920, 1080, true), mon("DUMMY1", 1920, 0)};
  EXPECT_EQ(display.open(std::nullopt), result("secondary", "DUMMY1"));
  // The window is first put at the inset corner, 1920 + 40 and 0 + 40, and only then made full
  // screen on that monitor.
  EXPECT_EQ(windows.log, (std::vector<std::string>{"create", "undecorated", "skip taskbar",
                                                   "position 1960,40", "fullscreen DUMMY1", "show",
                                                   "focus main"}));
  EXPECT_EQ(display.check("DUMMY1"), result("secondary", "DUMMY1"));

  windows.screens.pop_back();  // unplugged: the window now sits on no monitor
  now += 3000;
  EXPECT_EQ(display.check("DUMMY1"), result("windowed", "DUMMY0", "fellBack"));
  EXPECT_TRUE(state.fellBack);
  EXPECT_EQ(windows.customer->x, 480);
  // The program's own move within the settle time is not the user's.
  display.moved();
  // The fall back happened with the clock at 4000, so it settles until 4500, and this move still
  // comes at 4000.
  EXPECT_FALSE(state.moved);

  windows.screens.push_back(mon("DUMMY1", 1920, 0));
  now += 3000;
  EXPECT_EQ(display.check("DUMMY1"), result("secondary", "DUMMY1", "restored"));
  EXPECT_FALSE(state.fellBack);
  EXPECT_EQ(state.phase, 0);
  // Moves of a full-screen window are never recorded.
  now += 3000;
  display.moved();
  EXPECT_FALSE(state.moved);
}

TEST_F(CustomerDisplayTest, AUserMoveAfterTheFallBackStopsTheRestore) {
  windows.screens = {mon("DUMMY0", 0, 0, 1920, 1080, true), mon("DUMMY1", 1920, 0)};
  display.open(std::nullopt);
  windows.screens.pop_back();
  display.check(std::nullopt);
  // The fall back was placed at 1000 and settles until 1500; at 1501 a move counts as the user's.
  now += 501;
  display.moved();
  EXPECT_TRUE(state.moved);
  windows.screens.push_back(mon("DUMMY1", 1920, 0));
  // The lost monitor is back, but the recorded move wins: the window stays where the user put it
  // and no change is reported.
  EXPECT_EQ(display.check(std::nullopt), result("windowed", "DUMMY0"));
}

// The counterpart of the restore: the second monitor appears just the same, but this window never
// fell back from one, so there is no place to return it to.
TEST_F(CustomerDisplayTest, AWindowOpenedOnOneScreenIsNeverMovedToASecond) {
  windows.screens = {mon("DUMMY0", 0, 0)};
  display.open(std::nullopt);
  windows.screens.push_back(mon("DUMMY1", 1920, 0));
  EXPECT_EQ(display.check(std::nullopt), result("windowed", "DUMMY0"));
}

TEST_F(CustomerDisplayTest, FailuresAndTheirState) {
  // No monitor at all: open fails "no screen" and the created window stays.
  EXPECT_EQ(failureOf([&] {
              // The display throws WindowError; it is turned into a CommandFailure so that
              // failureOf can give its text for the comparison.
              try {
                display.open(std::nullopt);
              } catch (const WindowError& e) {
                throw CommandFailure(e.what());
              }
            }),
            "no screen");
  EXPECT_TRUE(windows.customer);
  // A window without a placement: it was created before the monitors turned out to be none, so the
  // phase still says that nothing is placed.
  EXPECT_EQ(state.phase, 2);

  // A failed placement during a check leaves the state as it was.
  windows.customer.reset();
  windows.screens = {mon("DUMMY0", 0, 0, 1920, 1080, true), mon("DUMMY1", 1920, 0)};
  display.open(std::nullopt);
  windows.screens.pop_back();
  // The fall back to a plain window has to set a size, so this check fails halfway through its
  // placement. Phase and monitor name must still describe the full screen window, or a later check
  // would take the fall back for done.
  windows.failOn = "size";
  EXPECT_THROW(display.check(std::nullopt), WindowError);
  EXPECT_EQ(state.phase, 0);
  EXPECT_EQ(state.monitorName, "DUMMY1");

  // A focus that fails does not fail the open.
  windows.customer.reset();
  // Replaces the failing "size", so the placement now goes through on the one monitor left and
  // only the last step, the focus, fails.
  windows.failOn = "focus";
  EXPECT_EQ(display.open(std::nullopt)["placement"], "windowed");

  // Without windows: open "no screen", check "none", close nothing.
  CustomerDisplay headless(state, nullptr, [] { return 0LL; });
  EXPECT_THROW(headless.open(std::nullopt), WindowError);
  EXPECT_EQ(headless.check(std::nullopt), result("none", ""));
  EXPECT_NO_THROW(headless.close());
}

TEST_F(CustomerDisplayTest, OnlyTheUsersCloseIsAnnounced) {
  windows.screens = {mon("DUMMY0", 0, 0)};
  display.open(std::nullopt);
  display.close();
  // close() only marks the closing and destroys the window; destroyed() then reads the mark,
  // clears it and resets the state. That order is how the program's own close is told from the
  // user's.
  EXPECT_TRUE(state.closing);
  EXPECT_FALSE(display.destroyed());  // closed by the program: nothing to tell
  EXPECT_EQ(state.phase, 2);
  EXPECT_FALSE(state.closing);
  EXPECT_EQ(state.monitorName, "");

  display.open(std::nullopt);
  windows.customer.reset();  // the user closed it
  EXPECT_TRUE(display.destroyed());
  EXPECT_EQ(display.check(std::nullopt), result("none", ""));
  display.close();  // nothing there: nothing happens
  // A mark left behind here would make the next close by the user pass for the program's own, and
  // it would go unannounced.
  EXPECT_FALSE(state.closing);
}

// --- promo pictures on real files

const std::string kPng("\x89PNG\r\n\x1A\n0000", 12);
// Four bytes are enough for a picture here, since the store goes by how the content begins and
// does not decode it.
const std::string kJpeg("\xFF\xD8\xFF\xE0", 4);

class PromoTest : public ::testing::Test {
 protected:
  TempDir home;
  PromoStore store{home.path()};
  // The store makes this folder at the first successful write, so its absence shows that nothing
  // was written.
  fs::path dir() const { return home.path() / "promo"; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : store.list()) out.push_back(e.name);
    return out;
  }
};

TEST_F(PromoTest, WritesWithinTheLimitsPrivately) {
  std::string atLimit = kPng;
  // Exactly 1,500,000 bytes is the largest picture taken; the next test refuses one byte more.
  atLimit.resize(1'500'000, 'p');
  ASSERT_EQ(failureOf([&] { store.write("promo-a-b.png", atLimit); }), "");
  EXPECT_EQ(slurp(dir() / "promo-a-b.png"), atLimit);
  struct stat st {};
  ASSERT_EQ(::stat(dir().c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: the folder and the picture are
  // open to their owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir() / "promo-a-b.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto listed = store.list();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].size, 1'500'000u);
}

TEST_F(PromoTest, RefusalsInTheirOrderLeaveTheFolderAsItWas) {
  std::string over = kPng;
  // Still begins as a PNG, so under a good name only the size can be the reason to refuse it.
  over.resize(1'500'001, 'p');
  struct Case {
    const char* name;
    std::string bytes;
    const char* want;
  } cases[] = {
      {"promo-A-b.png", over, "promo.bad_name"},  // the name before the size
      {"promo-a-b.png", over, "promo.too_large"},
      {"promo-a-b.png", kJpeg, "promo.not_picture"},
      {"promo-a-b.jpg", kPng, "promo.not_picture"},
      {"promo-a-b.png", "\x89P", "promo.not_picture"},
      {"promo-a-b.jpeg", kJpeg, "promo.bad_name"},
      {"../promo-a-b.png", kPng, "promo.bad_name"},
  };
  // The checks run in the order name, size, content, and all of them before the folder is made. An
  // ending has to match the content, so JPEG bytes under .png fail as PNG bytes under .jpg do, and
  // .jpeg is no ending the rule knows.
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf([&] { store.write(c.name, c.bytes); }), c.want) << c.name;
    EXPECT_FALSE(fs::exists(dir())) << c.name;
  }
  EXPECT_EQ(failureOf([] { PromoStore(std::nullopt).write("promo-a-b.png", kPng); }), "promo.no_folder");
  EXPECT_EQ(failureOf([] { PromoStore(std::nullopt).list(); }), "promo.no_folder");
}

TEST_F(PromoTest, TenAtMostButAnOverwriteIsAllowed) {
  for (int i = 0; i < 10; ++i) store.write("promo-a-" + std::to_string(i) + ".jpg", kJpeg);
  EXPECT_EQ(failureOf([&] { store.write("promo-a-x.jpg", kJpeg); }), "promo.full");
  EXPECT_FALSE(fs::exists(dir() / "promo-a-x.jpg"));
  // Replacing a picture adds none, so the limit of ten must not stop it even when the folder is
  // full.
  EXPECT_EQ(failureOf([&] { store.write("promo-a-3.jpg", kJpeg + "more"); }), "");
  EXPECT_EQ(slurp(dir() / "promo-a-3.jpg"), kJpeg + "more");
  EXPECT_EQ(names().size(), 10u);
}

TEST_F(PromoTest, ListsOnlyPlainFilesByTheRuleAndDeletesNoFolder) {
  EXPECT_TRUE(names().empty());  // no folder yet
  store.write("promo-b-b.png", kPng);
  store.write("promo-a-b.png", kPng);
  fs::create_directory(dir() / "promo-c-c.png");
  spit(home.path() / "outside.png", kPng);
  fs::create_symlink(home.path() / "outside.png", dir() / "promo-d-d.png");
  spit(dir() / "notes.txt", "x");
  spit(dir() / "promo-E-e.png", kPng);
  // The list is sorted by name, though b was written first. The folder, the link, the text file
  // and the name with a capital letter are passed over without a failure.
  EXPECT_EQ(names(), (std::vector<std::string>{"promo-a-b.png", "promo-b-b.png"}));

  EXPECT_EQ(failureOf([&] { store.remove("promo-a-b.png"); }), "");
  // Deleting what is not there succeeds, so a repeated request does no harm.
  EXPECT_EQ(failureOf([&] { store.remove("promo-a-b.png"); }), "");  // already gone
  // The name rule holds for deleting too: other files in the folder cannot be removed through the
  // store.
  EXPECT_EQ(failureOf([&] { store.remove("notes.txt"); }), "promo.bad_name");
  EXPECT_EQ(failureOf([&] { store.remove("promo-c-c.png"); }), "promo.delete_failed");
  EXPECT_TRUE(fs::is_directory(dir() / "promo-c-c.png"));
  // A link counts towards nothing, so ten real pictures still fit beside it.
  for (int i = 0; i < 9; ++i) store.write("promo-n-" + std::to_string(i) + ".png", kPng);
  // One picture was left after the deletion and nine were added, which makes ten; the folder with
  // a picture's name does not count either.
  EXPECT_EQ(names().size(), 10u);
}

TEST_F(PromoTest, CommandsAnswerThroughTheirDeclaredShapes) {
  ::setenv("VORN_POS_HOME", home.path().c_str(), 1);
  ManagedStates states;
  auto& feature = states.manage<CustomerFeature>();
  feature.appFolder = home.path();
  CustomerState customer;
  feature.display = std::make_unique<CustomerDisplay>(customer, nullptr, [] { return 0LL; });
  HostContext host;
  host.states = &states;
  // Calls the handler directly, without the bridge, so the refusals below come from the handlers'
  // own reading of their declared shapes.
  auto invoke = [&](CommandFn fn, Call call) {
    auto r = std::make_shared<Recorder>();
    fn(std::move(call), r, host);
    EXPECT_EQ(r->answers, 1);
    return r;
  };
  Call write;
  write.name = "promo_write";
  write.raw = true;
  write.body = kPng;
  EXPECT_EQ(invoke(promoWriteCommand, write)->failure, "ipc.bad_header: \"x-name\" is missing");
  write.headers = {{"x-name", "promo-a-b.png"}};
  write.raw = false;
  // The header is now good, so the missing raw body is the only thing left to refuse.
  EXPECT_EQ(invoke(promoWriteCommand, write)->failure, "ipc.not_raw");
  write.raw = true;
  EXPECT_EQ(invoke(promoWriteCommand, write)->failure, "");

  Call list;
  list.name = "promo_list";
  list.args = nlohmann::json::object();
  EXPECT_EQ(invoke(promoListCommand, list)->value,
            nlohmann::json::parse(R"([{"name":"promo-a-b.png","size":12}])"));
  Call del;
  del.name = "promo_delete";
  del.args = {{"name", "promo-a-b.png"}};
  EXPECT_EQ(invoke(promoDeleteCommand, del)->value, nullptr);
  EXPECT_EQ(invoke(promoListCommand, list)->value, nlohmann::json::array());

  Call open;
  open.name = "customer_display_open";
  open.args = {{"remembered", nullptr}};
  // The text of the display's WindowError reaches the page unchanged as the failure. A remembered
  // name of null is accepted, and the check below does without the field altogether.
  EXPECT_EQ(invoke(customerDisplayOpenCommand, open)->failure, "no screen");
  Call check;
  check.name = "customer_display_check";
  check.args = nlohmann::json::object();
  EXPECT_EQ(invoke(customerDisplayCheckCommand, check)->value["placement"], "none");
  ::unsetenv("VORN_POS_HOME");
}

}  // namespace
}  // namespace vorn::host::customer
