#include <gtest/gtest.h>

#include "areas/settings/settings_catalogue.hpp"
#include "testing/shop_worker.hpp"

namespace vorn::areas::settings {
namespace {

using nlohmann::json;
using test::errorCode;
using test::ShopWorker;

// The printer, label, receipt and backup commands reach the device write the same way: a
// command of its own that hands its patch over. This one answers the organization's
// version too, so a test sees whether anything was written.
data::Area deviceCommands() {
  return data::Area{"deviceTest",
                    {{"deviceSave", data::OperationKind::kCommand, {"organization"}, false, "",
                      "writes this PC's device settings",
                      data::SyncRun([](data::OperationContext& ctx, const json& args) {
                        json settings = deviceWrite(ctx, args.value("patch", json::object()));
                        auto version = ctx.db().get("SELECT version FROM organization WHERE id = ?1",
                                                    ctx.orgId());
                        return json{{"settings", settings}, {"version", version->get<std::int64_t>(0)}};
                      })}},
                    nullptr,
                    nullptr};
}

TEST(DeviceWrite, WritesOnlyDesktopKeysWithoutPermissionAndSkipsEqualValues) {
  vorn::test::TestFolder folder;
  ShopWorker shop(folder.file("vorn.db"), nullptr, nullptr, {deviceCommands()});
  // Staff mode on, in the session of a cashier, who lacks settings.manage.
  shop.command("staffSetPin", {{"pin", "9876"}});
  json cashier = shop.command("staffCreate", {{"name", "Nimal"}, {"role", "cashier"}, {"pin", "1111"}});
  ASSERT_EQ(shop.command("staffSwitch", {{"id", cashier["id"]}, {"pin", "1111"}})["id"], cashier["id"]);
  EXPECT_EQ(errorCode(shop.command("settingsSave", {{"patch", {{"hideShipTo", true}}}})), "permission.denied");

  const std::string receipt = R"({"printer":"EPSON TM-T82"})";
  json first = shop.command("deviceSave", {{"patch", {{"desktopReceipt", "  " + receipt + " "}}}});
  ASSERT_TRUE(first.contains("settings")) << first;
  EXPECT_EQ(first["settings"]["desktopReceipt"], receipt);
  const json version = first["version"];

  // The same values (after trimming) write nothing; one new value among them writes.
  json same = shop.command("deviceSave", {{"patch", {{"desktopReceipt", receipt + "  "}, {"desktopBackup", ""}}}});
  EXPECT_EQ(same["version"], version);
  EXPECT_EQ(same["settings"]["desktopReceipt"], receipt);
  json changed = shop.command("deviceSave", {{"patch", {{"desktopReceipt", receipt}, {"desktopPrinters", "{}"}}}});
  EXPECT_EQ(changed["version"], version.get<std::int64_t>() + 1);
  EXPECT_EQ(changed["settings"]["desktopPrinters"], "{}");

  struct Case {
    const char* id;
    json patch;
    const char* code;
    const char* message;
  };
  const std::vector<Case> refused = {
      {"shop key", {{"desktopLabels", "{}"}, {"taxIdLabel", "VAT"}}, "settings.not_device_setting",
       "Not a setting of this device: taxIdLabel"},
      {"not text", {{"desktopBackup", 5}}, "settings.invalid", "Invalid value for desktopBackup"},
      {"too long", {{"desktopReceipt", std::string(4001, 'x')}}, "settings.invalid",
       "Invalid value for desktopReceipt"},
  };
  for (const Case& c : refused) {
    json answer = shop.command("deviceSave", {{"patch", c.patch}});
    EXPECT_EQ(errorCode(answer), c.code) << c.id;
    EXPECT_EQ(answer["error"].value("message", ""), c.message) << c.id;
  }
  // Nothing of the refused patches was kept, the good entry before a bad one included.
  json after = shop.command("deviceSave", {{"patch", json::object()}});
  EXPECT_EQ(after["version"], version.get<std::int64_t>() + 1);
  EXPECT_EQ(after["settings"]["desktopLabels"], "");
}

}  // namespace
}  // namespace vorn::areas::settings
