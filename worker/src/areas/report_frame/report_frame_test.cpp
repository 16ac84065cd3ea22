/*
 * Tests the report area at two levels: reading rules called directly, such as readFavourites,
 * previousWindowOf and resolveValues, and commands and queries sent through a TestShop. Tests that
 * need storage or a context make their own shop, so saved preferences don't carry from one test to
 * the next. Several tests run a table of named cases, and the name is printed with a failure.
 * Refusals are compared by error key, not by message. The catalogue's ids, 5001 to 5043, are
 * relied on throughout, so adding a report also changes which ids count as unknown.
 */
#include <gtest/gtest.h>

#include "areas/report_frame/services.hpp"
#include "areas/settings/services.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::report_frame {
namespace {

using nlohmann::json;
using test::errorKey;
using test::TestShop;

// Returns the raw stored text rather than the parsed preferences, so a refused save can be shown
// to have left it the same character for character. It is empty when nothing was saved.
std::string storedPrefs(TestShop& shop) {
  return settings::readSettings(shop.db(), shop.orgId()).value("reportPrefs", std::string());
}

TEST(ReportCatalogue, EveryReportOnceWithItsNameAndRoute) {
  const auto& all = reportCatalogue();
  // Stops the test on a wrong size, before the entries are indexed.
  ASSERT_EQ(all.size(), 43u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The catalogue is sorted by id, so this one comparison catches both a gap and a repeated id:
    // entry 0 is 5001 and entry 42 is 5043.
    EXPECT_EQ(all[i].id, 5001 + static_cast<int>(i));
    // Every label key has its text in the message catalogue.
    EXPECT_NE(reportName(all[i].id), all[i].labelKey) << all[i].id;
  }
  EXPECT_EQ(reportName(5001), "Transaction History/Ledger");
  EXPECT_EQ(reportName(5037), "PC Build Profit");
  EXPECT_EQ(catalogueEntryByRoute("/reports/inactive-customers/")->id, 5034);
  EXPECT_EQ(catalogueEntryByRoute("/inventory/valuation")->id, 5011);
  EXPECT_EQ(catalogueEntryByRoute("/reports/profit-loss"), nullptr);
  EXPECT_TRUE(catalogueEntry(5007)->landscape);
}

// Each bad entry breaks one rule: 05002 is the right number in the wrong text, 5044 is one past
// the last report, and the 41-character key is one over the limit. Inside 5002 the bad values are
// dropped while their good neighbours stay.
TEST(ReportPrefs, ReadingKeepsOnlyCanonicalIdsAndPlainValues) {
  const std::string longKey(41, 'k');
  const json stored = {
      {"05002", {{"groupBy", "week"}}},
      {"5044", {{"groupBy", "week"}}},
      {"5000", {{"compare", true}}},
      {"5003", "not an object"},
      {"5002",
       {{"groupBy", "week"},
        {longKey, "x"},
        {"metrics", {"gross", "value"}},
        {"mixed", {"a", 1}},
        {"nested", {{"a", 1}}},
        {"days", 90},
        {"mergePos", false}}},
  };
  EXPECT_EQ(readReportPrefs(stored.dump()),
            (json{{"5000", {{"compare", true}}},
                  {"5002", {{"groupBy", "week"}, {"metrics", {"gross", "value"}}, {"days", 90}, {"mergePos", false}}}}));
  EXPECT_EQ(readReportPrefs("not json"), json::object());
}

TEST(ReportPrefs, FavouritesKeepCatalogueIdsOnceElseTheDefaults) {
  // The second 5013 is a repeat, 4999 isn't a report and "5002" is text rather than a number. The
  // rest keep their saved order.
  EXPECT_EQ(readFavourites("[5013, 5001, 5013, 4999, \"5002\", 5043]"), (std::vector<int>{5013, 5001, 5043}));
  EXPECT_EQ(readFavourites(""), (std::vector<int>{5001, 5002, 5003, 5010, 5013}));
  EXPECT_EQ(readFavourites("{}"), (std::vector<int>{5001, 5002, 5003, 5010, 5013}));
  // An empty list is a valid choice of no favourites and must not bring the defaults back.
  EXPECT_EQ(readFavourites("[]"), std::vector<int>{});
}

TEST(ReportPrefSave, MergesOneReportsPatchAndRemovesNulls) {
  TestShop shop;
  shop.command("reportPrefSave", {{"id", 5002}, {"patch", {{"groupBy", "week"}, {"metrics", {"gross"}}}}});
  // The second patch names only compare and metrics, so groupBy stays as saved. Null removes
  // metrics instead of storing a null.
  const json saved = shop.command("reportPrefSave", {{"id", 5002}, {"patch", {{"compare", true}, {"metrics", nullptr}}}});
  EXPECT_EQ(saved["prefs"], (json{{"5002", {{"groupBy", "week"}, {"compare", true}}}}));
  // No favourites were saved yet, so the answer carries the defaults.
  EXPECT_EQ(saved["favourites"], (json{5001, 5002, 5003, 5010, 5013}));
  EXPECT_EQ(shop.query("reportPrefs", {{"id", 5002}}), (json{{"groupBy", "week"}, {"compare", true}}));
  EXPECT_EQ(shop.query("reportPrefs", {{"id", 5009}}), json::object());
  // The dashboard's switch lives beside the reports.
  shop.command("reportPrefSave", {{"id", 5000}, {"patch", {{"compare", true}}}});
  EXPECT_EQ(shop.query("reportPrefs", {{"id", 5000}}), (json{{"compare", true}}));

  // A call with favourites alone needs no id or patch. The repeated 5034 is kept once, at its
  // first place.
  const json favourites = shop.command("reportPrefSave", {{"favourites", {5034, 5001, 5034}}});
  EXPECT_EQ(favourites["favourites"], (json{5034, 5001}));
}

TEST(ReportPrefSave, RefusalsLeaveTheStoredTextAsItWas) {
  TestShop shop;
  // Something valid is saved first, so the comparison below would also notice a refusal that
  // cleared the text.
  shop.command("reportPrefSave", {{"id", 5002}, {"patch", {{"groupBy", "week"}}}});
  const std::string before = storedPrefs(shop);
  struct Case {
    const char* name;
    json args;
    const char* key;
  };
  const Case cases[] = {
      {"object value", {{"id", 5002}, {"patch", {{"groupBy", {{"a", 1}}}}}}, "settings.invalid"},
      {"list of numbers", {{"id", 5002}, {"patch", {{"metrics", {1, 2}}}}}, "settings.invalid"},
      {"41-character entry", {{"id", 5002}, {"patch", {{std::string(41, 'k'), "x"}}}}, "settings.invalid"},
      {"id outside the catalogue", {{"id", 5044}, {"patch", {{"groupBy", "week"}}}}, "settings.invalid"},
      {"favourite outside the catalogue", {{"favourites", {5001, 6000}}}, "settings.invalid"},
      // Over the setting's 4000 characters: the settings' own refusal.
      {"too long", {{"id", 5002}, {"patch", {{"note", std::string(4100, 'x')}}}}, "settings.invalid"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorKey([&] { shop.command("reportPrefSave", c.args); }), c.key) << c.name;
    // Compared after each case rather than once at the end, so a failure names the case that
    // changed the text.
    EXPECT_EQ(storedPrefs(shop), before) << c.name;
  }
}

TEST(ReportPrefSave, NeedsReportsViewNotSettingsManage) {
  TestShop shop;
  std::vector<std::string> asked;
  // The rule records what is asked for and refuses only settings.manage. The save passing under it
  // shows that the command doesn't depend on that permission.
  shop.accessRule = [&](std::string_view permission) {
    asked.emplace_back(permission);
    if (permission == "settings.manage") throw data::DomainError("permission.denied", "Not allowed");
  };
  shop.command("reportPrefSave", {{"id", 5030}, {"patch", {{"days", 60}}}});
  EXPECT_EQ(shop.query("reportPrefs", {{"id", 5030}}), (json{{"days", 60}}));
  EXPECT_NE(std::find(asked.begin(), asked.end(), "reports.view"), asked.end());

  // The reverse rule: reports.view alone is refused, and both the save and the read must fail with
  // the stored text unchanged.
  shop.accessRule = [](std::string_view permission) {
    if (permission == "reports.view") throw data::DomainError("permission.denied", "Not allowed");
  };
  const std::string before = storedPrefs(shop);
  EXPECT_EQ(errorKey([&] { shop.command("reportPrefSave", {{"id", 5030}, {"patch", {{"days", 30}}}}); }),
            "permission.denied");
  EXPECT_EQ(errorKey([&] { shop.query("reportPrefs", {{"id", 5030}}); }), "permission.denied");
  EXPECT_EQ(storedPrefs(shop), before);
}

TEST(ReportFilterOptions, EachPartByName) {
  TestShop shop;
  shop.load("method zeta\nmethod alpha kind=bank\n");
  // Inserted with wholesale first, so the expected order can't come from insertion order.
  shop.db().run("INSERT INTO party_category (id, org_id, kind, name) VALUES ('c2', ?1, 'client', 'wholesale'), "
                "('c1', ?1, 'client', 'Retail')",
                shop.orgId());
  shop.db().run("UPDATE payment_method SET archived_at = 1 WHERE id = 'zeta'");
  // By name without case, archived methods left out (the shop's own methods among them).
  std::vector<std::string> methods;
  for (const json& o : shop.query("reportFilterOptions", {{"key", "method"}})) methods.push_back(o["name"]);
  // Sorting by bytes would put the capitals first and alpha last. zeta is missing because it was
  // archived above.
  EXPECT_EQ(methods, (std::vector<std::string>{"alpha", "Bank", "Card", "Cash", "Cheque", "Online Transfer"}));
  EXPECT_EQ(shop.query("reportFilterOptions", {{"key", "partyCategory"}}),
            (json{{{"id", "c1"}, {"name", "Retail"}}, {{"id", "c2"}, {"name", "wholesale"}}}));
  // The key is compared with fixed names, so SQL text in it is just an unknown key.
  EXPECT_EQ(errorKey([&] { shop.query("reportFilterOptions", {{"key", "party; DROP TABLE party"}}); }),
            "report.filter");
}

// from and to are JSON so that a case can pass nullptr for an open end. more is merged over the
// top-level keys, so passing a range there would replace the one built here.
json callArgs(int id, json from, json to, json more = json::object()) {
  json args = {{"id", id}, {"range", {{"from", from}, {"to", to}}}};
  args.update(more);
  return args;
}

TEST(ReportCall, BadRangesAndFiltersAreRefused) {
  TestShop shop;
  struct Case {
    const char* name;
    json args;
    const char* key;
  };
  // 2026-02-30 has the right shape but isn't a day, while 10/03/2026 has the wrong shape; both
  // give date.invalid. The two filter cases differ too: productId is a known key that report 5009
  // doesn't offer, and colour is no key at all.
  const Case cases[] = {
      {"reversed", callArgs(5002, "2026-03-10", "2026-03-01"), "date.invalid"},
      {"not a day", callArgs(5002, "2026-02-30", nullptr), "date.invalid"},
      {"not a date", callArgs(5002, "10/03/2026", nullptr), "date.invalid"},
      {"unknown report", callArgs(5044, nullptr, nullptr), "report.unknown"},
      {"filter not offered", callArgs(5009, nullptr, nullptr, {{"filter", {{"productId", "p"}}}}), "report.filter"},
      {"unknown filter", callArgs(5002, nullptr, nullptr, {{"filter", {{"colour", "red"}}}}), "report.filter"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorKey([&] { readReportCall(shop, c.args); }), c.key) << c.name;

  // The same day at both ends must pass, which guards the edge of the reversed-range check.
  const ReportCall call = readReportCall(
      shop, callArgs(5002, "2026-03-01", "2026-03-01", {{"filter", {{"methodId", "cash"}}}, {"extra", {{"tab", "x"}}}}));
  EXPECT_EQ(call.filterId("methodId"), "cash");
  EXPECT_EQ(call.extraText("tab"), "x");
  EXPECT_EQ(call.today, "2026-01-01");
}

TEST(ReportCall, PreviousWindowOfEachKindOfRange) {
  TestShop shop;
  struct Case {
    const char* name;
    json from, to;
    std::string windowKind;
    std::optional<std::string> previous;  // "from to label"
  };
  // The same March dates appear twice, with no kind and as custom, and must give different
  // windows. The two weekly rows differ by one day: seven days match the week, eight do not.
  const Case cases[] = {
      {"all time", nullptr, nullptr, "", std::nullopt},
      {"open end", "2026-03-01", nullptr, "", std::nullopt},
      {"ten days", "2026-03-01", "2026-03-10", "", "2026-02-19 2026-02-28 19-02-2026 - 28-02-2026"},
      {"calendar month", "2026-03-01", "2026-03-31", "", "2026-02-01 2026-02-28 Feb 2026"},
      {"month asked as custom", "2026-03-01", "2026-03-31", "custom", "2026-01-29 2026-02-28 29-01-2026 - 28-02-2026"},
      {"quarter", "2026-04-01", "2026-06-30", "", "2026-01-01 2026-03-31 Jan 2026 - Mar 2026"},
      {"year", "2026-01-01", "2026-12-31", "", "2025-01-01 2025-12-31 2025"},
      {"week by its kind", "2026-03-02", "2026-03-08", "weekly", "2026-02-23 2026-03-01 23-02-2026 - 01-03-2026"},
      {"a kind the range is not", "2026-03-02", "2026-03-09", "weekly", "2026-02-22 2026-03-01 22-02-2026 - 01-03-2026"},
  };
  for (const Case& c : cases) {
    json args = callArgs(5002, c.from, c.to);
    // An empty kind is left out of the arguments, so those cases also cover a call without
    // windowKind.
    if (!c.windowKind.empty()) args["windowKind"] = c.windowKind;
    const auto window = previousWindowOf(readReportCall(shop, args));
    const std::optional<std::string> seen =
        window ? std::optional<std::string>(window->from + " " + window->to + " " + window->label) : std::nullopt;
    EXPECT_EQ(seen, c.previous) << c.name;
  }
}

TEST(FilterSpec, ValuesResolveFromSavedOnesByTheDialogsLayout) {
  FilterSpec spec;
  spec.groupBy = std::vector<SpecOption>{{"month", "Monthly"}, {"week", "Weekly"}};
  spec.mergePos = "Merge POS Customers";
  spec.metrics = std::vector<SpecOption>{{"gross", "Gross"}, {"value", "Value"}, {"payments", "Payments"}};
  // compare has no default here, yet each expected result holds it, since resolveValues writes it
  // regardless.
  spec.defaults = {{"groupBy", "month"}, {"mergePos", true}, {"metrics", {"gross", "value", "payments"}}};
  struct Case {
    const char* name;
    json saved;
    json resolved;
  };
  // In the third case each saved value fails in its own way: year isn't an option, "yes" isn't a
  // boolean, margin leaves the metrics list empty, and "true" is text. In the last, shownBy has no
  // default and so doesn't appear in the result.
  const Case cases[] = {
      {"nothing saved", json::object(),
       {{"groupBy", "month"}, {"mergePos", true}, {"metrics", {"gross", "value", "payments"}}, {"compare", false}}},
      {"saved values in the layout's order",
       {{"groupBy", "week"}, {"mergePos", false}, {"metrics", {"payments", "gross"}}, {"compare", true}},
       {{"groupBy", "week"}, {"mergePos", false}, {"metrics", {"gross", "payments"}}, {"compare", true}}},
      {"values no longer offered", {{"groupBy", "year"}, {"mergePos", "yes"}, {"metrics", {"margin"}}, {"compare", "true"}},
       {{"groupBy", "month"}, {"mergePos", true}, {"metrics", {"gross", "value", "payments"}}, {"compare", false}}},
      {"shownBy not among the defaults", {{"shownBy", "client"}},
       {{"groupBy", "month"}, {"mergePos", true}, {"metrics", {"gross", "value", "payments"}}, {"compare", false}}},
  };
  for (const Case& c : cases) EXPECT_EQ(resolveValues(spec, c.saved), c.resolved) << c.name;
}

}  // namespace
}  // namespace vorn::areas::report_frame
