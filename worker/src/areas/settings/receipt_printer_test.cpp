/*
 * Checks how the two printer settings of one PC, desktopReceipt and desktopPrinters, are read and
 * saved, by running queries and commands against a ShopWorker on a database in a temporary folder.
 * The first test adds an extra area whose one command puts raw text under a device key, then
 * compares what the ordinary queries make of it with the defaults plus the expected differences.
 * The second goes through the real save commands as a cashier and also looks at the exact text
 * that ends up stored.
 */
#include <gtest/gtest.h>

#include "areas/settings/services.hpp"
#include "testing/shop_worker.hpp"
#include "testing/worker_support.hpp"

namespace vorn::areas::settings {
namespace {

using nlohmann::json;
using test::errorCode;
using test::ShopWorker;

// The full answer when no field is usable. The tests compare parsed JSON, where key order does not
// count, so the order written here proves nothing about the stored order.
const json kReceiptDefaults = json::parse(R"({"connection": "page", "printer": null, "port": null, "baud": 9600,
  "paper": 80, "mode": "picture", "codePage": "cp858", "cut": true, "drawer": false, "copies": 1,
  "speed": "normal", "darkness": 8, "render": "smooth", "always": false})");
const json kPrintersDefaults = json::parse(R"({"invoicePrinter": null, "invoicePaper": "A4",
  "receiptPrinter": null, "receiptRoll": "T80", "copies": 1, "printAfterSave": false})");

// Stores a raw text under a device key, as an older build or a hand edit might have left it.
data::Area rawDeviceTextStore() {
  // The text passes through deviceWrite, so it is trimmed and must fit the key's length, but
  // nobody parses it there. That is what lets malformed JSON reach the readers, which the save
  // commands would have normalised first.
  return data::Area{"rawStoreTest",
                    {{"storeDeviceText", data::OperationKind::kCommand, {"organization"}, false, "",
                      "stores a device key's text as given",
                      data::SyncRun([](data::OperationContext& ctx, const json& args) {
                        return deviceWrite(ctx, json{{args.at("key").get<std::string>(), args.at("text")}});
                      })}},
                    nullptr,
                    nullptr};
}

// One row of the table below. An empty `expected` means every field falls back to its default.
struct PrinterStoredCase {
  const char* id;
  const char* key;    // the device key written
  std::string text;   // its stored text
  json expected;      // the fields that differ from the defaults
};

// All cases share one database and overwrite the same two keys. Each expectation starts from the
// full defaults, so a value surviving from an earlier case would fail the comparison.
TEST(PrinterSettings, StoredTextsReadFieldByField) {
  vorn::test::TestFolder folder;
  ShopWorker shop(folder.file("vorn.db"), nullptr, nullptr, {rawDeviceTextStore()});
  EXPECT_EQ(shop.query("receiptPrinter"), kReceiptDefaults);
  EXPECT_EQ(shop.query("desktopPrinters"), kPrintersDefaults);

  // The longest printer name the receipt reader keeps; the table also tries 221 characters, which
  // must read as null and not as a cut name.
  const std::string name220(220, 'n');
  // Each row mixes what is kept with what falls back, to show that one bad field does not cost the
  // others: paper 57 is neither 80 nor 58 and reads as 80, while copies 2 beside it stays. Types
  // are strict, so the text "58" is no paper width and 0 is no flag, and words match by exact
  // case, so "Text" reads as "picture". Darkness 11 and 7.5 equal none of the levels 1 to 10 and
  // read as 8.
  const std::vector<PrinterStoredCase> cases = {
      {"receipt: not json", "desktopReceipt", "{connection: raw", json::object()},
      {"receipt: a list", "desktopReceipt", "[\"raw\"]", json::object()},
      {"receipt: paper 57, copies 2", "desktopReceipt", R"({"paper": 57, "copies": 2})", {{"copies", 2}}},
      {"receipt: paper as text, copies 4, baud 4800", "desktopReceipt", R"({"paper": "58", "copies": 4, "baud": 4800})",
       json::object()},
      {"receipt: darkness word", "desktopReceipt", R"({"darkness": "dark"})", {{"darkness", 10}}},
      {"receipt: darkness light", "desktopReceipt", R"({"darkness": "light"})", {{"darkness", 6}}},
      {"receipt: darkness 11, 7.5, unknown word", "desktopReceipt", R"({"darkness": 11})", json::object()},
      {"receipt: darkness fraction", "desktopReceipt", R"({"darkness": 7.5})", json::object()},
      {"receipt: darkness unknown word", "desktopReceipt", R"({"darkness": "pale"})", json::object()},
      {"receipt: names trimmed, 221 characters dropped", "desktopReceipt",
       json{{"printer", std::string(221, 'p')}, {"port", "  /dev/rfcomm0 "}}.dump(), {{"port", "/dev/rfcomm0"}}},
      {"receipt: blank name, 41-character port", "desktopReceipt",
       json{{"printer", "   "}, {"port", std::string(41, 't')}}.dump(), json::object()},
      {"receipt: every field kept", "desktopReceipt",
       json{{"connection", "serial"}, {"printer", name220}, {"port", "/dev/ttyUSB0"}, {"baud", 115200},
            {"paper", 58}, {"mode", "text"}, {"codePage", "cp1252"}, {"cut", false}, {"drawer", true},
            {"copies", 3}, {"speed", "slower"}, {"darkness", 3}, {"render", "basic"}, {"always", true}}
           .dump(),
       {{"connection", "serial"}, {"printer", name220}, {"port", "/dev/ttyUSB0"}, {"baud", 115200},
        {"paper", 58}, {"mode", "text"}, {"codePage", "cp1252"}, {"cut", false}, {"drawer", true},
        {"copies", 3}, {"speed", "slower"}, {"darkness", 3}, {"render", "basic"}, {"always", true}}},
      {"receipt: wrong types", "desktopReceipt",
       R"({"connection": "usb", "cut": 0, "drawer": "yes", "speed": 1, "render": null, "always": "true", "mode": "Text"})",
       json::object()},
      {"printers: not json", "desktopPrinters", "nonsense", json::object()},
      {"printers: every field kept", "desktopPrinters",
       R"({"invoicePrinter": " Office Laser ", "invoicePaper": "Letter", "receiptPrinter": "POS58",
           "receiptRoll": "T58", "copies": 5, "printAfterSave": true})",
       {{"invoicePrinter", "Office Laser"}, {"invoicePaper", "Letter"}, {"receiptPrinter", "POS58"},
        {"receiptRoll", "T58"}, {"copies", 5}, {"printAfterSave", true}}},
      {"printers: out of range", "desktopPrinters",
       json{{"invoicePrinter", std::string(221, 'x')}, {"invoicePaper", "a4"}, {"receiptRoll", 58},
            {"copies", 6}, {"printAfterSave", 1}}
           .dump(),
       json::object()},
      {"printers: copies zero", "desktopPrinters", R"({"copies": 0})", json::object()},
  };
  for (const PrinterStoredCase& c : cases) {
    // A refused write has to end the test here, since the query below would otherwise judge the
    // text of an earlier case.
    ASSERT_EQ(errorCode(shop.command("storeDeviceText", {{"key", c.key}, {"text", c.text}})), "") << c.id;
    const bool receipt = std::string(c.key) == "desktopReceipt";
    json expected = receipt ? kReceiptDefaults : kPrintersDefaults;
    for (const auto& [key, value] : c.expected.items()) expected[key] = value;
    EXPECT_EQ(shop.query(receipt ? "receiptPrinter" : "desktopPrinters"), expected) << c.id;
  }
}

// Everything after the staff switch runs as a cashier, so the saves that succeed and the one
// refused at the end are measured with the same rights.
TEST(PrinterSettings, SaveStoresWhatReadingKeepsAndAnyUserMaySave) {
  vorn::test::TestFolder folder;
  ShopWorker shop(folder.file("vorn.db"));
  shop.command("staffSetPin", {{"pin", "9876"}});
  json cashier = shop.command("staffCreate", {{"name", "Nimal"}, {"role", "cashier"}, {"pin", "1111"}});
  // Asserted because the rest would say nothing about a cashier's rights if the switch had failed.
  ASSERT_EQ(shop.command("staffSwitch", {{"id", cashier["id"]}, {"pin", "1111"}})["id"], cashier["id"]);

  // A field the settings do not have is refused by name and stores nothing.
  json unknown = shop.command("saveReceiptPrinter", {{"always", true}, {"extra", "x"}});
  // The valid `always` in the same call must not be stored either, which the query after these
  // checks confirms.
  EXPECT_EQ(errorCode(unknown), "worker.bad_args");
  EXPECT_EQ(unknown["error"]["details"].value("field", ""), "extra") << unknown;
  EXPECT_EQ(shop.query("receiptPrinter"), kReceiptDefaults);
  // A number the settings do not offer stored as its default, the rest kept in fixed order.
  json saved = shop.command("saveReceiptPrinter", {{"always", true}, {"paper", 58},
                                                   {"connection", "raw"}, {"printer", " POS-80C "}, {"copies", 9}});
  ASSERT_EQ(errorCode(saved), "") << saved;
  json expected = kReceiptDefaults;
  // Copies is left out because 9 is not among 1, 2 and 3 and reads as 1. The printer name is
  // expected without its blanks.
  expected.merge_patch({{"always", true}, {"paper", 58}, {"connection", "raw"}, {"printer", "POS-80C"}});
  EXPECT_EQ(saved, expected);
  EXPECT_EQ(shop.query("receiptPrinter"), expected);
  // Only this comparison of the raw text catches a change in field order or a missing field that
  // reading would fill in again.
  const std::string stored = shop.query("appSettings")["desktopReceipt"].get<std::string>();
  EXPECT_EQ(stored,
            R"({"connection":"raw","printer":"POS-80C","port":null,"baud":9600,"paper":58,"mode":"picture",)"
            R"("codePage":"cp858","cut":true,"drawer":false,"copies":1,"speed":"normal","darkness":8,)"
            R"("render":"smooth","always":true})");

  // Only two fields are given, so the remaining four must read back as defaults.
  json printers = shop.command("saveDesktopPrinters", {{"invoicePaper", "A5"}, {"copies", 3}});
  ASSERT_EQ(errorCode(printers), "") << printers;
  expected = kPrintersDefaults;
  expected.merge_patch({{"invoicePaper", "A5"}, {"copies", 3}});
  EXPECT_EQ(shop.query("desktopPrinters"), expected);
  // The shop's own settings stay closed to a cashier.
  EXPECT_EQ(errorCode(shop.command("settingsSave", {{"patch", {{"printer", "thermal"}}}})), "permission.denied");
}

}  // namespace
}  // namespace vorn::areas::settings
