/*
 * Runs the commands for settings, organization, terms, custom fields, labels, warranty and product
 * fields through a worker on a temporary database, and reads the catalogue directly for its
 * defaults. Table tests send their cases to one worker, so what an accepted case stored is still
 * there for the later ones. An empty expected code means success, because errorCode is empty for
 * an answer without an error. Where the stored row itself matters, the test opens the database
 * before the worker starts and again after it has ended.
 */
#include <gtest/gtest.h>

#include <map>

#include "areas/settings/settings_catalogue.hpp"
#include "testing/shop_worker.hpp"
#include "testing/worker_support.hpp"

namespace vorn::areas::settings {
namespace {

using nlohmann::json;
using test::errorCode;
using test::ShopWorker;

TEST(SettingsCatalogue, EmptyOrUnreadableTextGivesEveryDefault) {
  // The last text is a readable object whose two values are invalid: "dot9" is no number format
  // and 0 lies below the smallest warranty period. Each must fall back on its own.
  for (const char* stored : {"{}", "", "not json", "[1,2]", R"({"numberFormat": "dot9", "warrantyExpiryDays": 0})"}) {
    json read = settingsFromText(stored);
    // The exact size also rules out extra keys, which the loop over the catalogue would not
    // notice.
    ASSERT_EQ(read.size(), 94u) << stored;
    for (const SettingKey& key : settingsCatalogue()) {
      EXPECT_EQ(read[std::string(key.key)], key.defaultValue) << stored << " " << key.key;
    }
  }
  json read = settingsFromText("{}");
  EXPECT_EQ(read["payrollOffWeekdays"], json::array({0}));
  EXPECT_EQ(read["repairTermsEn"].get<std::string>().substr(0, 13), "We shall not ");
  // Changing the answer must not reach the catalogue's own default, which later reads use again.
  read["payrollOffWeekdays"].push_back(3);
  EXPECT_EQ(settingsFromText("{}")["payrollOffWeekdays"], json::array({0}));
}

TEST(SettingsSave, ValuesAreCheckedByKind) {
  struct Case {
    const char* id;
    json patch;
    const char* code;  // empty: stored
    json stored;
  };
  // Exactly the limit of taxIdLabel. With two blanks on either side the text has 34 characters and
  // is still accepted, so trimming comes before counting.
  const std::string thirty(30, 'x');
  // One entry per patch, because the loop takes the key under test from the first entry. The
  // limits are tried on both sides: 0 and 366 are refused, 1 and 365 stored. Weekdays keep the
  // order they were given in, and dates must exist: 2024 has a 29 February, 2025 has none.
  const std::vector<Case> cases = {
      {"text over its limit", {{"taxIdLabel", std::string(31, 'x')}}, "settings.invalid", nullptr},
      {"text trimmed", {{"taxIdLabel", "  " + thirty + "  "}}, "", thirty},
      {"int below", {{"warrantyExpiryDays", 0}}, "settings.invalid", nullptr},
      {"int above", {{"warrantyExpiryDays", 366}}, "settings.invalid", nullptr},
      {"int lowest", {{"warrantyExpiryDays", 1}}, "", 1},
      {"int highest", {{"warrantyExpiryDays", 365}}, "", 365},
      {"int as text", {{"warrantyExpiryDays", "7"}}, "settings.invalid", nullptr},
      {"enum outside", {{"numberFormat", "dot9"}}, "settings.invalid", nullptr},
      {"bool as number", {{"hideShipTo", 1}}, "settings.invalid", nullptr},
      {"ints repeated", {{"payrollOffWeekdays", {0, 0}}}, "settings.invalid", nullptr},
      {"ints all seven", {{"payrollOffWeekdays", {0, 1, 2, 3, 4, 5, 6}}}, "payroll.off_days_invalid", nullptr},
      {"ints six", {{"payrollOffWeekdays", {6, 0, 1, 2, 3, 4}}}, "", json({6, 0, 1, 2, 3, 4})},
      {"no such day", {{"payrollHolidays", {"2025-02-29"}}}, "settings.invalid", nullptr},
      {"leap day", {{"payrollHolidays", {"2024-02-29"}}}, "", json({"2024-02-29"})},
      {"unknown key", {{"noSuchSetting", true}}, "settings.unknown", nullptr},
      {"device key", {{"desktopReceipt", "{}"}}, "settings.not_device_setting", nullptr},
  };
  vorn::test::TestFolder folder;
  ShopWorker shop(folder.file("vorn.db"));
  for (const Case& c : cases) {
    json answer = shop.command("settingsSave", {{"patch", c.patch}});
    EXPECT_EQ(errorCode(answer), c.code) << c.id << " " << answer;
    if (std::string(c.code).empty()) {
      // A successful save answers all the settings, so only the key that was sent is compared.
      EXPECT_EQ(answer[c.patch.begin().key()], c.stored) << c.id;
    } else {
      // The worker's own text names the bad key, so the form can show it under its field.
      const std::string key = c.patch.begin().key();
      // A case with a new refusal code needs its text here too, since at() throws for a code that
      // is not listed.
      const std::map<std::string, std::string> texts = {
          {"settings.invalid", "Invalid value for " + key},
          {"settings.unknown", "Unknown setting: " + key},
          {"settings.not_device_setting", "Not a shop setting: " + key},
          {"payroll.off_days_invalid", "Choose up to six off days"},
      };
      EXPECT_EQ(answer["error"].value("message", ""), texts.at(c.code)) << c.id;
    }
  }
}

TEST(SettingsSave, UnknownStoredKeysSurviveAndDeviceWritesSkipEqualValues) {
  vorn::test::TestFolder folder;
  {
    // The old row is written directly, leaving its version alone, and the block closes this
    // connection before the worker opens the file.
    auto db = vorn::data::test::openShop(folder.file("vorn.db"));
    db->run(R"(UPDATE organization SET settings = '{"legacyKey": [1, "two"], "dateFormat": "MM-DD-YYYY"}')");
  }
  // Held by pointer so that the worker can be ended halfway through the test.
  auto shop = std::make_unique<ShopWorker>(folder.file("vorn.db"));
  json saved = shop->command("settingsSave", {{"patch", {{"currencyFormat", "text"}}}});
  EXPECT_EQ(saved["dateFormat"], "MM-DD-YYYY");
  EXPECT_EQ(saved["currencyFormat"], "text");
  // The answer has only catalogue keys; that legacyKey is still stored shows only in the row read
  // at the end.
  EXPECT_FALSE(saved.contains("legacyKey"));
  // A bad entry writes nothing, the good one before it included.
  EXPECT_EQ(errorCode(shop->command("settingsSave", {{"patch", {{"accent", 1}, {"hideShipTo", true}}}})),
            "settings.unknown");
  // Staff work leaves the organization's version alone; a shop write raises it.
  EXPECT_EQ(shop->command("settingsSave", {{"patch", {{"taxIdLabel", "VAT"}}}})["taxIdLabel"], "VAT");
  EXPECT_EQ(shop->command("staffSetPin", {{"pin", "9876"}})["hasPin"], true);
  shop.reset();  // the worker holds the database file exclusively
  auto db = vorn::data::test::openShop(folder.file("vorn.db"));
  auto row = db->get("SELECT settings, version FROM organization");
  // Parsed from the raw column, because a read through the catalogue would leave legacyKey out.
  json stored = json::parse(row->get<std::string>(0));
  EXPECT_EQ(stored["legacyKey"], json({1, "two"}));
  // Only the refused patch carried hideShipTo, so a true here would mean part of it was written.
  EXPECT_EQ(stored.value("hideShipTo", false), false);
  // Two saves succeeded, currencyFormat and taxIdLabel, taking the version from 1 to 3; the
  // refused patch and the staff PIN add nothing.
  EXPECT_EQ(row->get<std::int64_t>(1), 3);
}

TEST(OrganizationSave, ProfileFieldsAreChecked) {
  struct Case {
    const char* id;
    json args;
    const char* code;
  };
  // Phones are judged by their digits, not their length: "+(12) 34-56" has six and is refused,
  // "077 123 4567" has ten and passes.
  const std::vector<Case> cases = {
      {"blank name", {{"name", "   "}}, "organization.name_required"},
      {"empty email kept", {{"email", ""}}, ""},
      {"email without dot", {{"email", "a@b"}}, "party.invalid_email"},
      {"six digit phone", {{"phone", "+(12) 34-56"}}, "party.invalid_phone"},
      {"ten digit phone", {{"phone", "077 123 4567"}}, ""},
      {"letter in phone", {{"phone", "0771234567x"}}, "party.invalid_phone"},
      {"theme without #", {{"invoiceTheme", "3989c6"}}, "organization.invalid_theme"},
      {"section outside", {{"formHidden", {"terms", "prices"}}}, "organization.invalid_section"},
      {"template three", {{"billTemplate", "template3"}}, "organization.invalid_template"},
      {"accent", {{"accent", "pink"}}, "organization.invalid_accent"},
      {"scanner", {{"barcodeScanner", "laser"}}, "organization.invalid_scanner"},
      {"bill options", {{"billOptions", "big"}}, "organization.invalid_bill_options"},
  };
  vorn::test::TestFolder folder;
  ShopWorker shop(folder.file("vorn.db"));
  for (const Case& c : cases) {
    EXPECT_EQ(errorCode(shop.command("organizationSave", c.args)), c.code) << c.id;
  }
  // Unlike the plain text "big" above, an object with unusable members is accepted and tidied.
  json row = shop.command("organizationSave", {{"invoiceTheme", "#AABBCC"},
                                               {"formHidden", {"terms", "terms"}},
                                               {"billOptions", {{"fontStep", "xl"}, {"topSpace", 3},
                                                                {"fonts", {{"title", {{"bold", true}, {"italic", false}}},
                                                                           {"party", {{"size", "huge"}}}}}}}});
  // The colour is stored in lower case, and a section named twice is kept once.
  EXPECT_EQ(row["invoiceTheme"], "#aabbcc");
  EXPECT_EQ(row["formHidden"], json({"terms"}));
  // Still the empty email saved by the second case; the refused "a@b" did not replace it.
  EXPECT_EQ(row["email"], "");
  EXPECT_EQ(row["billOptions"]["fontStep"], "xl");
  // A topSpace of 3 does not fail the save but comes back as 1.0.
  EXPECT_EQ(row["billOptions"]["topSpace"], 1.0);
  // Only settings that say something remain: italic false is dropped, and party disappears because
  // its one member, the size "huge", is not usable.
  EXPECT_EQ(row["billOptions"]["fonts"], json({{"title", {{"bold", true}}}}));
}

TEST(SettingsOperations, TermsCustomFieldsLabelsWarrantyAndProductFields) {
  vorn::test::TestFolder folder;
  ShopWorker shop(folder.file("vorn.db"));
  json term = shop.command("termSave", {{"id", nullptr}, {"text", "No refunds."}, {"isDefault", false}});
  // Differs from the first term only in blanks and letter case, so it counts as the same.
  EXPECT_EQ(errorCode(shop.command("termSave", {{"id", nullptr}, {"text", "  no REFUNDS. "}})), "terms.duplicate");
  // The same text under its own id is a change of case, not a duplicate, because a term is not
  // compared with itself.
  EXPECT_EQ(shop.command("termSave", {{"id", term["id"]}, {"text", "NO REFUNDS."}})["text"], "NO REFUNDS.");
  EXPECT_EQ(errorCode(shop.command("termSave", {{"text", std::string(501, 'a')}})), "terms.too_long");

  // Five fields fill the item scope. The sixth is refused there but accepted for invoices, so the
  // limit counts per scope.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(shop.command("customFieldSave", {{"label", "Item " + std::to_string(i)}, {"scope", "item"}}), nullptr);
  }
  EXPECT_EQ(errorCode(shop.command("customFieldSave", {{"label", "Item 5"}, {"scope", "item"}})), "custom_field.too_many");
  EXPECT_EQ(shop.command("customFieldSave", {{"label", "Item 5"}, {"scope", "invoice"}}), nullptr);
  // The item scope is already full, yet the answer is the duplicate error: the label is compared
  // before the fields are counted.
  EXPECT_EQ(errorCode(shop.command("customFieldSave", {{"label", " item 0 "}, {"scope", "item"}})), "custom_field.duplicate");

  // Of these four names only two come back: invoice, cut from 40 letters to 30, and productBrand.
  // The loop below expects an empty name for every other field.
  shop.command("fieldLabelsSave", {{"names", {{"total", "Grand Total"}, {"supplier", "Supplier"},
                                              {"invoice", std::string(40, 'B')}, {"productBrand", "Make"}}}});
  json labels = shop.query("fieldLabels");
  ASSERT_EQ(labels["fields"].size(), 40u);
  for (const json& field : labels["fields"]) {
    const std::string expected = field["key"] == "invoice" ? std::string(30, 'B')
                                 : field["key"] == "productBrand" ? "Make" : "";
    EXPECT_EQ(field["name"], expected) << field["key"];
  }

  EXPECT_EQ(shop.query("buildWarranty"), json({{"value", 3}, {"unit", "months"}}));  // none stored yet
  // Eleven years is refused, while 120 months, which is ten years, is accepted below. Zero is a
  // valid length.
  EXPECT_EQ(errorCode(shop.command("buildWarrantySave", {{"value", 11}, {"unit", "years"}})), "warranty.invalid");
  EXPECT_EQ(shop.command("buildWarrantySave", {{"value", 0}, {"unit", "days"}}), json({{"value", 0}, {"unit", "days"}}));
  EXPECT_EQ(shop.command("buildWarrantySave", {{"value", 120}, {"unit", "months"}})["value"], 120);
  EXPECT_EQ(shop.query("buildWarranty"), json({{"value", 120}, {"unit", "months"}}));

  shop.command("productShopTypeSave", {{"template", "hardware"}});
  json visible = shop.query("productFieldSetup")["visible"];
  // erase needs an iterator to an element, so this relies on the hardware type showing both
  // warranty and name.
  visible.erase(std::find(visible.begin(), visible.end(), "warranty"));
  visible.erase(std::find(visible.begin(), visible.end(), "name"));
  visible.push_back("batch");
  shop.command("productFieldsSave", {{"visible", visible}});
  json setup = shop.query("productFieldSetup");
  // The name given to productBrand in fieldLabelsSave above is the label of brand here.
  EXPECT_EQ(setup["labels"]["brand"], "Make");
  EXPECT_EQ(std::find(setup["visible"].begin(), setup["visible"].end(), "warranty"), setup["visible"].end());
  EXPECT_NE(std::find(setup["visible"].begin(), setup["visible"].end(), "batch"), setup["visible"].end());
  // The saved list left name out, yet it is still shown.
  EXPECT_NE(std::find(setup["visible"].begin(), setup["visible"].end(), "name"), setup["visible"].end());
  // The stored differences: only warranty hidden and batch shown.
  shop.command("productShopTypeSave", {{"template", "grocery"}});
  // The comparison includes the order: batch was appended last but stands between buyRate and
  // taxes.
  EXPECT_EQ(shop.query("productFieldSetup")["visible"],
            json({"image", "name", "code", "category", "brand", "unit", "description", "saleRate",
                  "buyRate", "batch", "taxes", "barcode", "inventory"}));
  EXPECT_EQ(errorCode(shop.command("productShopTypeSave", {{"template", "bakery"}})), "settings.invalid");
}

}  // namespace
}  // namespace vorn::areas::settings
