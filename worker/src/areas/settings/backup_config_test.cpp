/*
 * Checks the backup settings from both ends against a worker with its own database in a temporary
 * folder. The first test plants raw texts past the save checks and compares what the query reads
 * from them with the defaults plus a few expected fields. The second saves through the real
 * command, first as a cashier and then as the owner, and after refusals reads back to see that the
 * earlier record still stands. Its steps build on each other, so their order matters.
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

// The complete record as it reads with nothing stored. Tests copy it and change single fields,
// both for expected results and for records to save.
const json kDefaults = json::parse(R"({"folder": null, "driveOn": false, "driveEvery": 3, "driveEmail": null,
  "driveFolderIds": {"top": null, "pc": null}, "usb": []})");

// A well-formed marker: 32 hex digits in lower case. The same digits in upper case are used below
// as a bad one.
const std::string kMarker = "0123456789abcdef0123456789abcdef";

// Stores a raw text under desktopBackup, as an older build or a hand edit might have left it.
data::Area rawStore() {
  // An extra area for the test worker. Its one command writes the text straight to the device
  // settings, which saveBackupConfig would refuse or tidy up first.
  return data::Area{"rawStoreTest",
                    {{"storeBackupText", data::OperationKind::kCommand, {"organization"}, false, "",
                      "stores desktopBackup as given",
                      data::SyncRun([](data::OperationContext& ctx, const json& args) {
                        return deviceWrite(ctx, json{{"desktopBackup", args.value("text", "")}});
                      })}},
                    nullptr,
                    nullptr};
}

TEST(BackupConfig, StoredTextsReadByTheRules) {
  vorn::test::TestFolder folder;
  ShopWorker shop(folder.file("vorn.db"), nullptr, nullptr, {rawStore()});
  // Asked before anything is stored, so this covers the missing text.
  EXPECT_EQ(shop.query("backupConfig"), kDefaults);

  struct Case {
    const char* id;
    std::string stored;
    json expected;  // the fields that differ from the defaults
  };
  // Ten characters over the label limit of 60, to show that reading cuts a label and keeps its
  // drive.
  const std::string longLabel(70, 'L');
  // In the drives case the second entry has a serial of seven digits, the third an upper-case
  // marker, and the fourth repeats the first once upper-cased. The fifth and sixth fill the places
  // left, with their bad sizes read as 0, and the seventh comes after three are kept.
  const std::vector<Case> cases = {
      {"not json", "{folder", json::object()},
       {"a list", "[1,2]", json::object()},
      {"blank folder, odd drive fields",
       R"({"folder": "   ", "driveOn": "true", "driveEvery": 5, "driveEmail": "  ", "driveFolderIds": [1]})",
       json::object()},
      {"kept fields",
       R"({"folder": "/home/a/B", "driveOn": true, "driveEvery": 7, "driveEmail": "a@b.c", "driveFolderIds": {"top": "T", "pc": 4}})",
       {{"folder", "/home/a/B"}, {"driveOn", true}, {"driveEvery", 7}, {"driveEmail", "a@b.c"},
        {"driveFolderIds", {{"top", "T"}, {"pc", nullptr}}}}},
      {"long folder cut to 400", json{{"folder", std::string(450, 'f')}}.dump(),
       {{"folder", std::string(400, 'f')}}},
      {"drives: bad serial, bad marker, repeat, fourth dropped",
       json{{"usb",
             {{{"serial", "1a2b3c4d"}, {"label", longLabel}, {"size", 12.9}, {"markerId", kMarker}},
              {{"serial", "1A2B3C4"}, {"label", "short"}, {"size", 1}, {"markerId", kMarker}},
              {{"serial", "0000000A"}, {"label", "upper"}, {"size", 1}, {"markerId", "0123456789ABCDEF0123456789ABCDEF"}},
              {{"serial", "1A2B3C4D"}, {"label", "again"}, {"size", 1}, {"markerId", kMarker}},
              {{"serial", "00000001"}, {"label", 5}, {"size", -3}, {"markerId", kMarker}},
              {{"serial", "00000002"}, {"label", "b"}, {"size", "9"}, {"markerId", kMarker}},
              {{"serial", "00000003"}, {"label", "c"}, {"size", 3}, {"markerId", kMarker}}}}}
           .dump(),
       {{"usb",
         {{{"serial", "1A2B3C4D"}, {"label", std::string(60, 'L')}, {"size", 12}, {"markerId", kMarker}},
          {{"serial", "00000001"}, {"label", ""}, {"size", 0}, {"markerId", kMarker}},
          {{"serial", "00000002"}, {"label", "b"}, {"size", 0}, {"markerId", kMarker}}}}}},
  };
  for (const Case& c : cases) {
    // An assert, since after a failed store the query would still read the text of the case
    // before.
    ASSERT_EQ(errorCode(shop.command("storeBackupText", {{"text", c.stored}})), "") << c.id;
    json expected = kDefaults;
    // Each listed field replaces the default whole, so a nested object such as driveFolderIds must
    // be written out in full.
    for (const auto& [key, value] : c.expected.items()) expected[key] = value;
    EXPECT_EQ(shop.query("backupConfig"), expected) << c.id;
  }
}

TEST(BackupConfig, SaveRefusesWhatReadingWouldChangeAndOnlyTheOwnerSaves) {
  vorn::test::TestFolder folder;
  ShopWorker shop(folder.file("vorn.db"));
  // Staff mode on. The backup settings are this PC's, but the backup page that saves them is
  // the owner's: a cashier's save is refused and changes nothing.
  shop.command("staffSetPin", {{"pin", "9876"}});
  json cashier = shop.command("staffCreate", {{"name", "Nimal"}, {"role", "cashier"}, {"pin", "1111"}});
  // If the switch failed, the save below would not run as the cashier and its refusal would prove
  // nothing.
  ASSERT_EQ(shop.command("staffSwitch", {{"id", cashier["id"]}, {"pin", "1111"}})["id"], cashier["id"]);
  const json before = shop.query("backupConfig");
  // Starts from a record just read and changes one field to a valid value, so that the role is the
  // only ground for refusal.
  json changed = before;
  changed["folder"] = "/tmp/elsewhere";
  json refusal = shop.command("saveBackupConfig", changed);
  EXPECT_EQ(errorCode(refusal), "permission.denied");
  EXPECT_EQ(refusal["error"]["message"], "Only the owner can change the backup settings");
  EXPECT_EQ(shop.query("backupConfig"), before);
  json owner = shop.query("staffList")[0];
  // Back to the owner with the PIN set at the start; the saves from here on need that right.
  ASSERT_EQ(shop.command("staffSwitch", {{"id", owner["id"]}, {"pin", "9876"}})["id"], owner["id"]);

  // The drives share one marker on purpose or not at no cost: only a repeated serial makes a drive
  // a duplicate.
  auto drive = [](const char* serial) {
    return json{{"serial", serial}, {"label", "Stick"}, {"size", 8}, {"markerId", kMarker}};
  };
  json good = kDefaults;
  // Exactly at the folder limit, the counterpart of the 401 characters refused below.
  good["folder"] = std::string(400, 'f');
  good["usb"] = json::array({drive("aaaaaaaa"), drive("BBBBBBBB")});
  json saved = shop.command("saveBackupConfig", good);
  ASSERT_EQ(errorCode(saved), "") << saved;
  // A lower-case serial is accepted and comes back in upper case, so later reads are compared with
  // the saved answer and not with what was sent.
  EXPECT_EQ(saved["usb"][0]["serial"], "AAAAAAAA");
  EXPECT_EQ(shop.query("backupConfig"), saved);

  struct Refused {
    const char* id;
    json patch;
    const char* code;
  };
  const std::vector<Refused> refused = {
      {"fourth drive", {{"usb", {drive("00000001"), drive("00000002"), drive("00000003"), drive("00000004")}}},
       "backup.usb_max"},
      {"401-character folder", {{"folder", std::string(401, 'f')}}, "backup.config_too_large"},
      {"blank e-mail", {{"driveEmail", " "}}, "backup.config_too_large"},
      {"long folder id", {{"driveFolderIds", {{"top", std::string(201, 't')}, {"pc", nullptr}}}},
       "backup.config_too_large"},
  };
  for (const Refused& r : refused) {
    // Each case patches a fresh copy of the good record, so only the patched field can cause the
    // refusal.
    json record = good;
    // A merge patch replaces arrays whole and removes members given as null, so the "pc" null in
    // the last case takes that id out of the record.
    record.merge_patch(r.patch);
    EXPECT_EQ(errorCode(shop.command("saveBackupConfig", record)), r.code) << r.id;
  }
  // The last good save stands; every refused one changed nothing after it.
  EXPECT_EQ(shop.query("backupConfig"), saved);

  // Every field within its own limit, the whole text over 4,000 characters: control
  // characters are written escaped, six characters each.
  json huge = kDefaults;
  // Escaped, the folder takes 2,400 characters, the e-mail 1,200 and the two ids 1,200 each: 6,000
  // in all. A control character of this kind is not blank, so the fields pass their own checks.
  huge["folder"] = std::string(400, '\x01');
  huge["driveEmail"] = std::string(200, '\x01');
  huge["driveFolderIds"] = {{"top", std::string(200, '\x01')}, {"pc", std::string(200, '\x01')}};
  EXPECT_EQ(errorCode(shop.command("saveBackupConfig", huge)), "backup.config_too_large");
  // Without the ids the same folder and e-mail fit, which shows that the total length caused the
  // refusal.
  huge["driveFolderIds"] = {{"top", nullptr}, {"pc", nullptr}};
  EXPECT_EQ(errorCode(shop.command("saveBackupConfig", huge)), "");  // 3,600 characters and the rest
  // The escapes exist only in the stored text; reading gives the 200 characters back.
  EXPECT_EQ(shop.query("backupConfig")["driveEmail"], std::string(200, '\x01'));
}

}  // namespace
}  // namespace vorn::areas::settings
