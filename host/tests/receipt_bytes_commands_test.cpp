// The receipt bytes commands as the page calls them: named arguments or a raw grey picture in,
// the wrapped ESC/POS bytes out, and the shapes they refuse.
#include <gtest/gtest.h>

#include "escpos_dump.hpp"
#include "printing/receipts/commands.generated.hpp"
#include "printing/receipts/receipt_blocks.hpp"
#include "store_test_support.hpp"

namespace vorn::host {
namespace {

using namespace printing::receipts;
using testing::Recorder;
using namespace std::string_literals;

// Calls the receipt commands directly with a recorder in place of the page and checks the bytes or
// the failure text they answer with. Commands with named arguments go through one helper, the one
// taking a raw picture body with headers through another, and both end in a shared runner that
// expects exactly one answer. Expected bytes are mostly built by calling the renderers and
// wrapJob, so these tests cover the passing on of arguments, while a few literal byte strings pin
// the format itself. Refusals start from a valid request and change part of it.
class ReceiptBytesCommands : public ::testing::Test {
 protected:
  std::shared_ptr<Recorder> named(CommandFn fn, nlohmann::json args) {
    Call c;
    c.args = std::move(args);
    return run(fn, std::move(c));
  }
  std::shared_ptr<Recorder> raw(CommandFn fn, std::string body, Headers headers) {
    Call c;
    c.raw = true;
    c.body = std::move(body);
    c.headers = std::move(headers);
    return run(fn, std::move(c));
  }
  std::shared_ptr<Recorder> run(CommandFn fn, Call c) {
    auto r = std::make_shared<Recorder>();
    fn(std::move(c), r, host);
    EXPECT_EQ(r->answers, 1);
    return r;
  }
  HostContext host;  // no pool: the work runs at once
};

TEST_F(ReceiptBytesCommands, BlocksWithADrawnLineInTheJobWrapper) {
  const auto blocks = nlohmann::json::parse(R"([
    {"kind": "text", "text": "ලංකා", "align": "center"},
    {"kind": "columns", "left": "Total", "right": "5.00", "bold": true}
  ])");
  auto lines = named(receiptLinesToDrawCommand, {{"blocks", blocks}, {"codePage", "cp858"}});
  ASSERT_EQ(lines->failure, "");
  EXPECT_EQ(lines->value, nlohmann::json::parse(R"([{"key": "0|1|center|ලංකා", "text": "ලංකා",
                                                     "bold": false, "size": 1, "align": "center"}])"));

  // An 8 x 2 grey picture: a row black at both ends, then a white row.
  const std::string grey = "\x00\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff"s;
  // The base64 text holds the same 16 bytes as the grey string above, so both ways to the renderer
  // start from one picture.
  auto bytes = named(receiptBlocksEscposCommand,
                     {{"blocks", blocks},
                      {"paper", 58},
                      {"codePage", "cp858"},
                      {"speed", "slow"},
                      {"drawn", {{{"key", "0|1|center|ලංකා"}, {"width", 8}, {"height", 2}, {"grey", "AP///////wD//////////w=="}}}},
                      {"job", {{"copies", 2}, {"cut", false}, {"drawer", true}, {"feed", 1}}}});
  ASSERT_EQ(bytes->failure, "");
  // The code page is left at its default here, which has to match the "cp858" sent to the command
  // for the bytes to be equal.
  RenderOptions options;
  options.paper = *paperOf(58);
  options.speed = Speed::slow;
  options.drawn["0|1|center|ලංකා"] = GreyPicture{8, 2, std::vector<std::uint8_t>(grey.begin(), grey.end())};
  const Bytes body = renderBlocks(blocks, options);
  // The fields stand in the order copies, cut, drawer, feed, matching the "job" object sent above.
  EXPECT_EQ(bytes->data, wrapJob(body, {2, false, true, 1}));
  // The picture went in: one band of its one black row, centred on the paper.
  EXPECT_NE(testing::escposDump(body).find("GS v 0 x=48 y=1\n" + std::string(188, '.') + "#......#" + std::string(188, '.')),
            std::string::npos)
      << testing::escposDump(body);
}

TEST_F(ReceiptBytesCommands, TestBodiesAndTheDrawerAlone) {
  // Without a "test" name there is no body: only the printer reset 1B 40 and the drawer pulse 1B
  // 70 00 19 FA come out, with no code page command, feed or cut.
  auto drawer = named(receiptTestEscposCommand, {{"codePage", "cp858"}, {"job", {{"cut", false}, {"feed", 0}, {"drawer", true}}}});
  EXPECT_EQ(testing::hexBytes(drawer->data), "1B 40 1B 70 00 19 FA");
  auto feed = named(receiptTestEscposCommand, {{"test", "feed"}, {"codePage", "cp437"}});
  // A request without "job" must give the same bytes as a default job.
  EXPECT_EQ(feed->data, wrapJob(testBody(TestBody::feed, CodePage::cp437, true), {}));
  EXPECT_EQ(named(receiptTestEscposCommand, {{"test", "fancy"}, {"codePage", "cp437"}})->failure, "ipc.bad_args");
  // The width grid is laid out on the paper: without one it is refused naming it.
  EXPECT_EQ(named(receiptTestEscposCommand, {{"test", "widthGrid"}, {"codePage", "cp437"}})->failure,
            "ipc.bad_args: \"paper\" is missing");
  EXPECT_EQ(named(receiptTestEscposCommand, {{"test", "widthGrid"}, {"codePage", "cp437"}, {"paper", 58}})->failure, "");
}

TEST_F(ReceiptBytesCommands, GreyPictureToBands) {
  // 4 x 3: a black row, a grey row (black on average), a white row.
  std::string pixels = "\x00\x00\x00\x00\x60\x60\x60\x60\xff\xff\xff\xff"s;
  // The values are text, as headers are. The copies and cut given here equal the job defaults, so
  // the expected bytes below can use an empty job.
  Headers headers{{"x-width", "4"}, {"x-height", "3"}, {"x-paper", "80"}, {"x-speed", "normal"},
                  {"x-mode", "average"}, {"x-darkness", "8"}, {"x-copies", "1"}, {"x-cut", "1"}};
  auto r = raw(receiptRasterEscposCommand, pixels, headers);
  ASSERT_EQ(r->failure, "");
  // The grey row's 0x60 is 96, below the threshold of 160, so it prints black and two rows remain.
  GreyPicture g{4, 3, std::vector<std::uint8_t>(pixels.begin(), pixels.end())};
  EXPECT_EQ(r->data, wrapJob(rasterJob(g, *paperOf(80), Speed::normal, {BitMode::average, 160, 8}), {}));
  // Skipping 2 bytes steps over the printer reset to the raster header. Its width is in bytes, low
  // byte first: 576 / 8 = 72 = 0x48, then a height of 2.
  EXPECT_EQ(r->data.substr(2, 8), "\x1dv0\x00\x48\x00\x02\x00"s) << "576 dots, the white row trimmed";

  // A picture already the paper's width, read where the body lies: 8 black dots, then white.
  std::string full(576 * 2, '\xff');
  // Eight black dots pack into the single byte FF; the other 568 dots of the row make 71 zero
  // bytes. The second row is white and trimmed, so the height sent is 1.
  full.replace(0, 8, 8, '\0');
  Headers fullHeaders = headers;
  fullHeaders["x-width"] = "576";
  fullHeaders["x-height"] = "2";
  auto f = raw(receiptRasterEscposCommand, full, fullHeaders);
  ASSERT_EQ(f->failure, "");
  EXPECT_EQ(f->data, wrapJob("\x1dv0\x00\x48\x00\x01\x00\xff"s + std::string(71, '\0'), {}));

  // The too-tall body has the right size for 4 x 12001, so it is the height that is refused and
  // not a mismatch in length.
  struct Refusal {
    const char* id;
    std::string body;
    Headers change;
    const char* failure;
  } refusals[] = {
      {"pixels-short", pixels.substr(1), {}, "print.render_failed"},
      {"too-tall", std::string(12001 * 4, '\xff'), {{"x-height", "12001"}}, "print.render_failed"},
      {"paper-60", pixels, {{"x-paper", "60"}}, "ipc.bad_header"},
      {"speed-unknown", pixels, {{"x-speed", "fast"}},
       "ipc.bad_header: \"x-speed\" must be one of \"normal\", \"slow\", \"slower\""},
      {"mode-unknown", pixels, {{"x-mode", "grey"}},
       "ipc.bad_header: \"x-mode\" must be one of \"threshold\", \"average\", \"dither\""},
      {"darkness-11", pixels, {{"x-darkness", "11"}}, "ipc.bad_header"},
      {"cut-yes", pixels, {{"x-cut", "yes"}}, "ipc.bad_header: \"x-cut\" has the wrong type"},
  };
  for (const auto& c : refusals) {
    // A fresh copy for each case keeps one case's changed headers out of the next.
    Headers h = headers;
    for (const auto& [k, v] : c.change) h[k] = v;
    EXPECT_EQ(raw(receiptRasterEscposCommand, c.body, h)->failure, c.failure) << c.id;
  }
}

TEST_F(ReceiptBytesCommands, ArgumentsOutOfShape) {
  const nlohmann::json good = {{"blocks", nlohmann::json::array()}, {"paper", 80}, {"codePage", "cp1252"}};
  // An empty list still selects the code page, 1B 74 10 for cp1252. The default job around it adds
  // the reset in front, then a feed of 3 lines and the cut.
  EXPECT_EQ(testing::hexBytes(named(receiptBlocksEscposCommand, good)->data), "1B 40 1B 74 10 1B 64 03 1D 56 42 00");
  // The picture cases fail at different stages: "*" does not decode and is a bad argument, while
  // "AA==" decodes to one byte where 2 x 1 needs two, so it fails as a rendering error.
  struct Case {
    const char* id;
    nlohmann::json change;
    const char* failure;
  } cases[] = {
      {"paper-57", {{"paper", 57}}, "ipc.bad_args"},
      {"code-page-unknown", {{"codePage", "cp850"}},
       "ipc.bad_args: \"codePage\" must be one of \"cp858\", \"cp437\", \"cp1252\""},
      {"blocks-not-a-list", {{"blocks", "text"}}, "ipc.bad_args: \"blocks\" has the wrong type"},
      {"copies-as-text", {{"job", {{"copies", "2"}}}}, "ipc.bad_args: \"job.copies\" has the wrong type"},
      {"job-field-unknown", {{"job", {{"copise", 2}}}}, "ipc.bad_args: \"job.copise\" is not a field the command knows"},
      {"grey-not-base64", {{"drawn", {{{"key", "k"}, {"width", 1}, {"height", 1}, {"grey", "*"}}}}}, "ipc.bad_args"},
      {"grey-size-wrong", {{"drawn", {{{"key", "k"}, {"width", 2}, {"height", 1}, {"grey", "AA=="}}}}}, "print.render_failed"},
  };
  for (const auto& c : cases) {
    nlohmann::json args = good;
    // update replaces whole top-level keys and adds those the valid request lacks, such as "job"
    // and "drawn".
    args.update(c.change);
    EXPECT_EQ(named(receiptBlocksEscposCommand, args)->failure, c.failure) << c.id;
  }
}

}  // namespace
}  // namespace vorn::host
