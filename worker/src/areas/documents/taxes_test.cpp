/*
 * Checks the tax settings operations and the rules for using a tax on a document, each test
 * building its own Shop. Saving, archiving, restoring and listing go through the shop's commands
 * and queries, while the document check, the rate filter and the editor's offer are called
 * directly on its database. Refusals are compared by error key, so the wording of a message can
 * change without breaking a test.
 */
#include "areas/documents/taxes.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "testing/test_shop.hpp"

namespace vorn::areas::documents {
namespace {

using nlohmann::json;
using test::errorKey;
using Shop = test::TestShop;

// Reads the stored record rather than a command's answer, so it shows what a save really left
// behind.
json rates(Shop& shop, const std::string& id) { return taxRecord(shop.db(), shop.orgId(), id)["rates"]; }

// Through the worker, as the taxes page asks.
json save(Shop& shop, json id, json input) {
  // Moves the shop's clock on first, so two saves in a row do not run at the same clock value.
  shop.clock.ms += 1;
  return shop.command("taxSave", {{"id", std::move(id)}, {"input", std::move(input)}});
}
std::vector<std::string> listed(Shop& shop, bool archived) {
  std::vector<std::string> names;
  for (const json& tax : shop.query("taxList", {{"archived", archived}})) {
    names.push_back(tax["name"].get<std::string>() + (tax["archivedAt"].is_null() ? "" : " (archived)"));
  }
  // Sorting frees the expectations from the order taxList answers in. Capitals sort before small
  // letters, so "VAT (archived)" comes ahead of "vat".
  std::sort(names.begin(), names.end());
  return names;
}

// Names are compared trimmed and without regard to case, and an archived tax does not hold its
// name: " VAT " is saved beside the archived "vat". Restoring "vat" is then refused until the new
// tax is itself archived.
TEST(Taxes, NamesAreUniqueAmongActiveTaxesOnly) {
  Shop shop;
  shop.load("tax vat 1500 archived");
  const json created = save(shop, nullptr, {{"name", " VAT "}, {"rateBp", 1200}});
  EXPECT_EQ(created["name"], "VAT");
  EXPECT_EQ(created["level"], "overall");
  EXPECT_EQ(created["rates"], json({1200}));
  EXPECT_EQ(errorKey([&] { shop.command("taxRestore", {{"id", "vat"}}); }), "tax.duplicate_name");
  EXPECT_EQ(errorKey([&] { save(shop, nullptr, {{"name", "vat"}, {"rateBp", 1}}); }), "tax.duplicate_name");
  shop.command("taxArchive", {{"id", created["id"]}});
  EXPECT_EQ(listed(shop, false), std::vector<std::string>{});
  shop.command("taxRestore", {{"id", "vat"}});
  EXPECT_EQ(listed(shop, false), std::vector<std::string>{"vat"});
  // With the flag set, the list holds active and archived taxes together.
  EXPECT_EQ(listed(shop, true), (std::vector<std::string>{"VAT (archived)", "vat"}));
}

TEST(Taxes, SaveRefusals) {
  Shop shop;
  struct Case {
    const char* id;
    json input;
    const char* key;
  };
  const Case cases[] = {
      {"blank-name", {{"name", "  "}, {"rateBp", 100}}, "tax.name_required"},
      {"no-rate", {{"name", "A"}}, "tax.rate_required"},
      {"rate-10001", {{"name", "A"}, {"rateBp", 10001}}, "tax.invalid_rate"},
      {"rate-fraction", {{"name", "A"}, {"rateBp", 1.5}}, "tax.invalid_rate"},
      {"listed-rate-negative", {{"name", "A"}, {"rateBp", 100}, {"rates", {-1}}}, "tax.invalid_rate"},
      {"level-unknown", {{"name", "A"}, {"rateBp", 100}, {"level", "line"}}, "tax.invalid_level"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(errorKey([&] { save(shop, nullptr, c.input); }), c.key);
  }
  // The input has no name either, yet the answer is tax.not_found: an unknown id is refused ahead
  // of the missing name.
  EXPECT_EQ(errorKey([&] { save(shop, "nope", {{"rateBp", 1}}); }), "tax.not_found");
  // Nothing was loaded into this shop, so an empty list, archived taxes included, shows that no
  // refused save left a row.
  EXPECT_TRUE(shop.query("taxList", {{"archived", true}}).empty());
}

// A tax with no rate but its own swaps it, 1500 becoming 1800. One with further listed rates keeps
// the old rate too, giving 800, 1500, 1800. Sending `rates` replaces the list, and the tax's own
// rate is added to it: 500 with 1800.
TEST(Taxes, UpdatingTheRateKeepsOrReplacesTheList) {
  Shop shop;
  shop.load("tax only 1500\ntax listed 1500 rates=800");
  save(shop, "only", {{"rateBp", 1800}});
  EXPECT_EQ(rates(shop, "only"), json({1800}));
  save(shop, "listed", {{"rateBp", 1800}});
  EXPECT_EQ(rates(shop, "listed"), json({800, 1500, 1800}));
  save(shop, "listed", {{"rateBp", 1800}, {"rates", {500}}});
  EXPECT_EQ(rates(shop, "listed"), json({500, 1800}));
  EXPECT_EQ(taxRecord(shop.db(), shop.orgId(), "listed")["version"], 3);
}

TEST(Taxes, DocumentUseOfTaxesAndRates) {
  Shop shop;
  shop.load(
      "tax vat 1500 rates=800\n"
      "tax nbt 200\n"
      "tax item 1000 level=item\n"
      "tax old 500 archived");
  auto check = [&](std::vector<TaxUseLine> lines, std::vector<std::pair<std::string, InputNumber>> documentRates = {}) {
    return errorKey([&] { checkDocumentTaxes(shop.db(), shop.orgId(), lines, documentRates); });
  };
  auto line = [](std::vector<std::string> ids) { return TaxUseLine{std::move(ids), {}, false, std::nullopt}; };
  EXPECT_EQ(check({line({"vat", "vat"})}), "document.duplicate_tax");
  EXPECT_EQ(check({line({"nope"})}), "document.invalid_reference");
  // The levels clash across the document, even though each line carries just one tax.
  EXPECT_EQ(check({line({"vat"}), line({"item"})}), "document.tax_levels_mixed");
  EXPECT_EQ(check({line({"vat"})}, {{"vat", InputNumber::of(800)}}), "");
  EXPECT_EQ(check({line({"vat"})}, {{"vat", InputNumber::of(900)}}), "tax.rate_not_listed");
  TaxUseLine overallAtLineRate = line({"nbt"});
  overallAtLineRate.taxRates = {{"nbt", InputNumber::of(300)}};
  // An overall tax is held to its listed rates on a line too: 300 is refused because nbt has only
  // 200. The item-level tax below takes 3 although its own rate is 1000.
  EXPECT_EQ(check({overallAtLineRate}), "tax.rate_not_listed");
  TaxUseLine itemAtLineRate = line({"item"});
  itemAtLineRate.taxRates = {{"item", InputNumber::of(3)}};
  EXPECT_EQ(check({itemAtLineRate}), "");

  // An archived tax stays where it was; it cannot be newly put on a line.
  EXPECT_EQ(check({line({"old"})}), "document.archived_reference");
  TaxUseLine kept = line({"old"});
  kept.previousTaxIds = std::set<std::string>{"old"};
  EXPECT_EQ(check({kept}), "");
  TaxUseLine copied = line({"old"});
  copied.continuesSource = true;
  EXPECT_EQ(check({copied}), "");

  // The document rate of 800 replaces vat's own 1500, while nbt, given none, stays at 200. The set
  // follows the order of the line's tax ids.
  const std::vector<TotalsTax> set =
      checkDocumentTaxes(shop.db(), shop.orgId(), {line({"vat", "nbt"})}, {{"vat", InputNumber::of(800)}});
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(set[0].rateBp, 800);
  EXPECT_EQ(set[1].rateBp, 200);

  // A rate later removed from the list falls back to the tax's own rate.
  shop.db().run("DELETE FROM tax_rate WHERE tax_id = 'vat' AND rate_bp = 800");
  // The unknown id "gone" is dropped without an error, and nbt stays because 200 is its own rate.
  EXPECT_TRUE(validDocumentRates(shop.db(), shop.orgId(), {{"vat", 800}, {"nbt", 200}, {"gone", 1}}) ==
              (std::map<std::string, std::int64_t>{{"nbt", 200}}));

  const json offered = editorTaxes(shop.db(), shop.orgId(), {"old"}, false);
  // Three active taxes, plus the archived "old" because the document uses it.
  EXPECT_EQ(offered.size(), 4u);
  EXPECT_TRUE(editorTaxes(shop.db(), shop.orgId(), {}, true).empty());
}

}  // namespace
}  // namespace vorn::areas::documents
