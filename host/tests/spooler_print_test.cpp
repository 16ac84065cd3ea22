// Receipts through the spooler: a cupsd of the test's own with raw queues to a loopback
// receipt printer that records every byte, driven through the two commands.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <random>

#include "core/states.hpp"
#include "print_servers.hpp"
#include "printing/commands.generated.hpp"
#include "printing/spooler.hpp"
#include "store_test_support.hpp"

namespace vorn::host {
namespace {

using namespace testing;
using namespace printing;

// One spooler for the suite; every test gets its own queue names.
class SpoolerPrint : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    recorder = new ReceiptRecorder();
    cups = new CupsServer();
    if (cups->started()) {
      ::setenv("CUPS_SERVER", cups->socket().c_str(), 1);
      cupsSetServer(nullptr);  // this thread reads the variable afresh
    }
  }
  static void TearDownTestSuite() {
    delete cups;
    delete recorder;
  }
  void SetUp() override { ASSERT_TRUE(cups->started()) << "cupsd did not start (is the cups-daemon package installed?)"; }

  std::shared_ptr<Recorder> call(CommandFn fn, std::optional<std::string> body, Headers headers = {}) {
    Call c;
    c.raw = body.has_value();
    if (body) c.body = std::move(*body);
    c.headers = std::move(headers);
    auto r = std::make_shared<Recorder>();
    fn(std::move(c), r, host);
    EXPECT_EQ(r->answers, 1);
    return r;
  }
  std::shared_ptr<Recorder> print(std::string body, const std::string& printer) {
    return call(printRawPrinterCommand, std::move(body), {{"x-printer", printer}});
  }

  static std::string noise(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
  }

  static inline ReceiptRecorder* recorder = nullptr;
  static inline CupsServer* cups = nullptr;
  ManagedStates states;
  HostContext host{&states, nullptr, {}, {}};
};

TEST_F(SpoolerPrint, ABodyReachesThePrinterByteForByte) {
  ASSERT_TRUE(cups->addRawQueue("Receipt_Front", recorder->port()));
  // Not a multiple of the 64 KiB pieces, and every byte value, ESC/POS control bytes included.
  const std::string receipt = noise(200'000, 1);
  auto r = print(receipt, "Receipt_Front");
  ASSERT_EQ(r->failure, "");
  EXPECT_TRUE(r->value.is_null());
  auto got = recorder->document(1);
  ASSERT_TRUE(got);
  EXPECT_TRUE(*got == receipt) << "got " << got->size() << " bytes";

  // The largest body taken is printed whole.
  const std::string largest = noise(kRawBodyLimit, 2);
  ASSERT_EQ(print(largest, "Receipt_Front")->failure, "");
  got = recorder->document(2);
  ASSERT_TRUE(got);
  EXPECT_TRUE(*got == largest) << "got " << got->size() << " bytes";
}

TEST_F(SpoolerPrint, ChecksComeInTheirOrderAndPrintNothingWhenOneFails) {
  ASSERT_TRUE(cups->addRawQueue("Kitchen&Bar-\xE0\xB6\x9A", recorder->port()));
  const std::size_t before = recorder->count();
  struct Case {
    const char* id;
    std::optional<std::string> body;  // none: named arguments
    Headers headers;
    std::string failure;
  } cases[] = {
      {"named arguments, headers wrong too", std::nullopt, {{"x-printer", "%zz"}}, "ipc.not_raw"},
      {"no printer header, body empty too", "", {}, "ipc.bad_header: \"x-printer\" is missing"},
      {"empty body before the printer", "", {{"x-printer", "Receipt_Gone"}}, "print.empty"},
      {"one byte over the limit before the printer", std::string(kRawBodyLimit + 1, 'x'), {{"x-printer", "Receipt_Gone"}},
       "print.too_big"},
      {"broken escape", "x", {{"x-printer", "Kitchen%2"}},
       "ipc.bad_header: \"x-printer\" is not percent-encoded UTF-8 text"},
      {"empty name", "x", {{"x-printer", ""}}, "print.no_printer"},
      {"name in other case", "x", {{"x-printer", "kitchen%26bar-%E0%B6%9A"}}, "print.no_printer"},
      {"name with a trailing blank", "x", {{"x-printer", "Kitchen%26Bar-%E0%B6%9A%20"}}, "print.no_printer"},
      {"a printer that is not there", "x", {{"x-printer", "Receipt_Gone"}}, "print.no_printer"},
  };
  for (auto& c : cases) EXPECT_EQ(call(printRawPrinterCommand, c.body, c.headers)->failure, c.failure) << c.id;

  // The same name, escaped as the page escapes it, prints.
  auto r = call(printRawPrinterCommand, std::string("\x1b@ok\n"), {{"x-printer", "Kitchen%26Bar-%E0%B6%9A"}});
  ASSERT_EQ(r->failure, "");
  auto got = recorder->document(before + 1);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "\x1b@ok\n");
  EXPECT_EQ(recorder->count(), before + 1);  // the refused calls sent nothing
}

TEST_F(SpoolerPrint, ListsThePrintersWithTheDefaultMarked) {
  ASSERT_TRUE(cups->addRawQueue("Alpha", recorder->port()));
  ASSERT_TRUE(cups->addRawQueue("Beta", recorder->port()));
  ASSERT_EQ(cups->client("/usr/sbin/lpadmin -d Beta"), 0);
  auto r = call(listPrintersCommand, std::nullopt);
  ASSERT_EQ(r->failure, "");
  auto find = [&](const std::string& name) {
    for (const auto& p : r->value)
      if (p["name"] == name) return p;
    return nlohmann::json();
  };
  EXPECT_EQ(find("Alpha"), (nlohmann::json{{"name", "Alpha"}, {"isDefault", false}}));
  EXPECT_EQ(find("Beta"), (nlohmann::json{{"name", "Beta"}, {"isDefault", true}}));
  int defaults = 0;
  for (const auto& p : r->value) defaults += p["isDefault"].get<bool>() ? 1 : 0;
  EXPECT_EQ(defaults, 1);
}

// A spooler without printers lists none; one that is down is a listing failure, for the
// list and for a print, and never a crash.
TEST_F(SpoolerPrint, AnEmptySpoolerListsNothingAndAStoppedOneFails) {
  CupsServer own;
  ASSERT_TRUE(own.started());
  cupsSetServer(own.socket().c_str());
  auto r = call(listPrintersCommand, std::nullopt);
  EXPECT_EQ(r->failure, "");
  EXPECT_EQ(r->value, nlohmann::json::array());

  own.stop();
  EXPECT_EQ(call(listPrintersCommand, std::nullopt)->failure, "print.list_failed");
  EXPECT_EQ(print("x", "Alpha")->failure, "print.list_failed");
  cupsSetServer(nullptr);
}

// A queue that takes no jobs refuses the document; nothing reaches the printer.
TEST_F(SpoolerPrint, AQueueThatRefusesJobsIsReportedAsSuch) {
  ASSERT_TRUE(cups->addRawQueue("Closed", recorder->port()));
  ASSERT_EQ(cups->client("/usr/sbin/cupsreject Closed"), 0);
  const std::size_t before = recorder->count();
  EXPECT_EQ(print("x", "Closed")->failure, "print.raw_refused");
  EXPECT_EQ(recorder->count(), before);
}

}  // namespace
}  // namespace vorn::host
