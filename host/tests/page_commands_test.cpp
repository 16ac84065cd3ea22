// The page commands without windows: their declared headers, then what they name in order
// with their own keys, the checks made before any view opens, and the answer every page job gets when there are no
// windows to lay a page out in (running headless).
#include <gtest/gtest.h>

#include <cmath>

#include "core/chosen_paths.hpp"
#include "core/states.hpp"
#include "printing/commands.generated.hpp"
#include "printing/page_jobs.hpp"
#include "printing/page_setup.hpp"
#include "store_test_support.hpp"

namespace vorn::host {
namespace {

using namespace testing;
using namespace printing;

// A call with a raw body, the form the page commands require; their arguments travel in the
// headers.
Call pageCall(std::string body, Headers headers) {
  Call c;
  c.raw = true;
  c.body = std::move(body);
  c.headers = std::move(headers);
  return c;
}

// Gives the text of a CommandFailure, or empty text when nothing is thrown. Any other exception
// passes through and fails the test.
std::string failureOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const CommandFailure& e) {
    return e.what();
  }
  return "";
}

// x-copies as print_html reads it: a whole number on the wire (else the header's fault), then
// from one to five (else the command's own key).
TEST(PageHeaders, CopiesAreAWholeNumberFromOneToFive) {
  // Shared by the values that do not parse as a whole number on the wire, among them "-1": a sign
  // of minus is a fault of the header, not of the range. 4294967299 is 2^32 + 3, so cutting it to
  // 32 bits would give a valid 3; it must be refused as out of range instead.
  const std::string wrongType = "ipc.bad_header: \"x-copies\" has the wrong type";
  struct Case {
    std::optional<std::string> wire;
    int copies;  // 0: the failure
    std::string failure;
  } cases[] = {
      {"1", 1, ""},  {"+3", 3, ""}, {"03", 3, ""}, {"5", 5, ""},
      {"0", 0, "print.bad_copies"}, {"6", 0, "print.bad_copies"}, {"-1", 0, wrongType},
      {"", 0, wrongType},  {"3 ", 0, wrongType}, {"4294967299", 0, "print.bad_copies"},
      {std::nullopt, 0, "ipc.bad_header: \"x-copies\" is missing"},
  };
  for (const auto& c : cases) {
    Headers h{{"x-printer", "P"}, {"x-paper", "A4"}};
    // Left out altogether for the missing case, which differs from an empty value.
    if (c.wire) h["x-copies"] = *c.wire;
    Call call = pageCall("<p>", h);
    // Reading the headers and checking the range both happen inside the lambda, so failureOf
    // catches a failure of either step.
    auto copies = [&] { return copiesOf(printHtmlHeaders(call).copies); };
    if (c.copies) {
      EXPECT_EQ(copies(), c.copies) << *c.wire;
    } else {
      EXPECT_EQ(failureOf([&] { copies(); }), c.failure) << c.wire.value_or("(missing)");
    }
  }
}

// Sizes come from x-page-mm when it is given, and then neither the paper name nor landscape has an
// effect. Otherwise the paper table decides, and landscape swaps the sides: T80 is 227 by 842
// points upright and 842 by 227 turned.
TEST(PageHeaders, PageSizesFromThePaperTableOrInMillimetres) {
  struct Case {
    const char* id;
    Headers headers;
    double widthPt, heightPt, marginPt;  // as laid out
    bool landscape;
    int viewWidth, viewHeight;
    std::string failure;
  } cases[] = {
      {"A4", {{"x-paper", "A4"}}, 595, 842, 0, false, 794, 1123, ""},
      {"A4 landscape", {{"x-paper", "A4"}, {"x-landscape", "1"}}, 842, 595, 0, true, 1123, 794, ""},
      {"T80 landscape", {{"x-paper", "T80"}, {"x-landscape", "1"}}, 842, 227, 4, true, 1123, 303, ""},
      {"T58", {{"x-paper", "T58"}}, 164, 842, 4, false, 219, 1123, ""},
      {"Letter", {{"x-paper", "Letter"}}, 612, 792, 0, false, 816, 1056, ""},
      {"A5", {{"x-paper", "A5"}, {"x-landscape", "0"}}, 420, 595, 0, false, 560, 794, ""},
      {"80x297 mm", {{"x-page-mm", "80x297"}}, 80 / 25.4 * 72, 297 / 25.4 * 72, 0, false, 303, 1123, ""},
      {"mm stays upright, paper unread", {{"x-page-mm", "80x297"}, {"x-landscape", "1"}, {"x-paper", "a4"}},
       80 / 25.4 * 72, 297 / 25.4 * 72, 0, false, 303, 1123, ""},
      {"exponents", {{"x-page-mm", "1e2x2e2"}}, 100 / 25.4 * 72, 200 / 25.4 * 72, 0, false, 378, 756, ""},
      {"bounds", {{"x-page-mm", "10x500"}}, 10 / 25.4 * 72, 500 / 25.4 * 72, 0, false, 38, 1890, ""},
      {"upper-case X", {{"x-page-mm", "80X297"}}, 0, 0, 0, false, 0, 0, "paper.bad_size"},
      {"no height", {{"x-page-mm", "80x"}}, 0, 0, 0, false, 0, 0, "paper.bad_size"},
      {"too narrow", {{"x-page-mm", "9x100"}}, 0, 0, 0, false, 0, 0, "paper.bad_size"},
      {"too long", {{"x-page-mm", "80x501"}}, 0, 0, 0, false, 0, 0, "paper.bad_size"},
      {"three parts", {{"x-page-mm", "80x297x5"}}, 0, 0, 0, false, 0, 0, "paper.bad_size"},
      {"infinite", {{"x-page-mm", "infx297"}}, 0, 0, 0, false, 0, 0, "paper.bad_size"},
      {"paper in lower case", {{"x-paper", "a4"}}, 0, 0, 0, false, 0, 0, "paper.unknown"},
      {"no paper", {}, 0, 0, 0, false, 0, 0, "ipc.bad_header"},
      {"flag before paper", {{"x-landscape", "yes"}, {"x-paper", "Nope"}}, 0, 0, 0, false, 0, 0,
       "ipc.bad_header: \"x-landscape\" has the wrong type"},
  };
  for (const auto& c : cases) {
    Call call = pageCall("<p>", c.headers);
    // The headers are parsed before the size is worked out, so a bad flag is reported even where
    // the paper is unknown as well.
    auto pageSize = [&] {
      const PrintToPdfHeaders h = printToPdfHeaders(call);
      return pageSizeOf(h.landscape, h.pageMm, h.paper);
    };
    if (!c.failure.empty()) {
      EXPECT_EQ(failureOf([&] { pageSize(); }), c.failure) << c.id;
      continue;
    }
    PageSize page = pageSize();
    // The page keeps inches, and 72 points make an inch. The tolerance only covers floating-point
    // rounding: 80 mm is about 226.77 points and must not be rounded to the 227 of T80.
    EXPECT_NEAR(page.widthIn * 72, c.widthPt, 1e-9) << c.id;
    EXPECT_NEAR(page.heightIn * 72, c.heightPt, 1e-9) << c.id;
    EXPECT_NEAR(page.marginIn * 72, c.marginPt, 1e-9) << c.id;
    EXPECT_EQ(page.landscape, c.landscape) << c.id;
    // The view is in pixels at 96 to the inch, rounded up so the page is not cut: 595 points are
    // 793.33 pixels and give 794.
    EXPECT_EQ(page.viewWidth(), c.viewWidth) << c.id;
    EXPECT_EQ(page.viewHeight(), c.viewHeight) << c.id;
  }
}

TEST(PageHeaders, PictureWidthIsANumberAboveZeroUpTo2000Points) {
  // Only the failure is of interest, so the width itself is dropped and a good value gives empty
  // text.
  auto width = [](const char* wire) {
    Call call = pageCall("<p>", {{"x-width-pt", wire}});
    return failureOf([&] { widthPointsOf(capturePngHeaders(call).widthPt); });
  };
  for (const char* good : {"595", "2000", "0.5", "+10"}) EXPECT_EQ(width(good), "") << good;
  // Covers both limits, values that are not finite, and text that merely starts like a number,
  // such as "1e" and "0x10".
  for (const char* bad : {"0", "-5", "2000.5", "inf", "NaN", "abc", "", "1e", "0x10"})
    EXPECT_EQ(width(bad), "ipc.bad_header") << bad;
  // The same rounding up as for a page: 595 * 96 / 72 = 793.33, so 794.
  EXPECT_EQ(pictureViewWidth(595), 794);
}

// Sets up just the states the page commands use, with no windows and no task runners in the
// context.
class PageCommandsWithoutWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    // PrintPages comes first because PageJobs is constructed with a reference to it.
    pages = &states.manage<PrintPages>();
    states.manage<PageJobs>(*pages);
    chosen = &states.manage<ChosenPaths>();
    host.states = &states;
  }
  // Calls the command function directly, without the bridge. The answer must have come exactly
  // once by the time it returns, which also rules out a second answer after a failure.
  std::shared_ptr<Recorder> run(CommandFn fn, Call call) {
    auto r = std::make_shared<Recorder>();
    fn(std::move(call), r, host);
    EXPECT_EQ(r->answers, 1);
    return r;
  }
  ManagedStates states;
  PrintPages* pages = nullptr;
  ChosenPaths* chosen = nullptr;
  HostContext host;
};

TEST_F(PageCommandsWithoutWindows, HeadersThenBodyThenWhatTheHeadersNameInTheirOrder) {
  // Not marked as raw, so it is refused for its form before its bad paper is looked at.
  Call named;
  named.headers = {{"x-paper", "bad"}};
  // Many rows are wrong in two ways, and the expected failure tells which check runs first. An
  // unknown header beats an empty body, an empty body beats a bad paper or 9 copies, and bad
  // copies beat a bad paper.
  struct Case {
    const char* id;
    CommandFn fn;
    Call call;
    std::string failure;
  } cases[] = {
      {"pdf: named arguments", printToPdfCommand, named, "ipc.not_raw"},
      {"pdf: empty body", printToPdfCommand, pageCall("", {{"x-paper", "bad"}}), "print.bad_html"},
      {"pdf: a header it does not know, body empty too", printToPdfCommand, pageCall("", {{"x-papers", "A4"}}),
       "ipc.bad_header: \"x-papers\" is not a field the command knows"},
      {"pdf: body not utf-8", printToPdfCommand, pageCall("<p>\xFF</p>", {{"x-paper", "A4"}}), "print.bad_html"},
      {"pdf: unknown paper", printToPdfCommand, pageCall("<p>", {{"x-paper", "B5"}}), "paper.unknown"},
      {"pdf: bad flag", printToPdfCommand, pageCall("<p>", {{"x-paper", "A4"}, {"x-landscape", "2"}}),
       "ipc.bad_header: \"x-landscape\" has the wrong type"},
      {"html: no printer", printHtmlCommand, pageCall("<p>", {{"x-copies", "1"}, {"x-paper", "A4"}}),
       "ipc.bad_header: \"x-printer\" is missing"},
      {"html: copies before paper", printHtmlCommand, pageCall("<p>", {{"x-printer", "P"}, {"x-copies", "9"}, {"x-paper", "?"}}), "print.bad_copies"},
      {"html: empty body before copies", printHtmlCommand, pageCall("", {{"x-printer", "P"}, {"x-copies", "9"}}),
       "print.bad_html"},
      {"png: no width", capturePngCommand, pageCall("<p>", {}), "ipc.bad_header: \"x-width-pt\" is missing"},
      {"png: width 0", capturePngCommand, pageCall("<p>", {{"x-width-pt", "0"}}), "ipc.bad_header"},
  };
  for (auto& c : cases) EXPECT_EQ(run(c.fn, c.call)->failure, c.failure) << c.id;
}

// An x-path the user never chose is refused before anything else happens: nothing is written.
TEST_F(PageCommandsWithoutWindows, APathNeverChosenIsRefusedAndNothingWritten) {
  TempDir tmp;
  const fs::path target = tmp.path() / "bill.pdf";
  // Everything but the path is in order, and nothing was entered in ChosenPaths, so the path alone
  // causes the refusal.
  Headers h{{"x-paper", "A4"}, {"x-path", target.string()}};
  EXPECT_EQ(run(printToPdfCommand, pageCall("<p>bill</p>", h))->failure, "file.not_chosen");
  EXPECT_FALSE(fs::exists(target));
  // This path was not chosen either, yet the failure names its type: the extension is checked
  // first.
  h["x-path"] = (tmp.path() / "bill.exe").string();
  EXPECT_EQ(run(printToPdfCommand, pageCall("<p>bill</p>", h))->failure, "file.bad_type");
  // Both refusals came before a page was registered for printing.
  EXPECT_EQ(pages->size(), 0u);
}

// Running headless: the page commands that need a view answer "print.failed", and no page is
// left behind.
TEST_F(PageCommandsWithoutWindows, PageJobsFailWithoutWindows) {
  // The headers and the body pass all the checks, so the failure comes from the step that needs a
  // view.
  EXPECT_EQ(run(printToPdfCommand, pageCall("<p>", {{"x-paper", "A4"}}))->failure, "print.failed");
  EXPECT_EQ(run(capturePngCommand, pageCall("<p>", {{"x-width-pt", "595"}}))->failure, "print.failed");
  // A page left here would stay registered after its job had already failed.
  EXPECT_EQ(pages->size(), 0u);
}

}  // namespace
}  // namespace vorn::host
