/*
 * Runs the label operations by name against a TestShop and checks the JSON they return. Each test
 * builds its own shop, loads products and parties from a short script, then sets single columns
 * through SQL where the script isn't used. Queries and commands then go through the shop, and
 * failures are compared by error key. The tests share no data, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <set>

#include "areas/labels/label_engine.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::labels {
namespace {

using nlohmann::json;

// A column name can't be a bound parameter, so it is joined into the SQL and must be a literal
// from the test. A JSON null is bound as SQL NULL.
void setProduct(test::TestShop& shop, const std::string& id, const char* column, const json& value) {
  shop.db().run("UPDATE product SET " + std::string(column) + " = ?1 WHERE id = ?2",
                value.is_null() ? data::Param(nullptr) : data::toParam(value), id);
}

// The row id joins product and serial, so the same serial can be added to two products but not
// twice to one. serial_key holds the lowercase form.
void addSerial(test::TestShop& shop, const std::string& productId, const std::string& serial) {
  shop.db().run(
      "INSERT INTO product_serial (id, org_id, product_id, serial, serial_key, status, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, lower(?4), 'in_stock', 0, 0)",
      productId + "-" + serial, shop.orgId(), productId, serial);
}

TEST(LabelOperations, SettingsRoundTripAndGarbageReadsAsDefaults) {
  test::TestShop shop;
  // Broken stored text must read as defaults and not make the query fail.
  shop.setSetting("desktopLabels", "{not json");
  json state = shop.query("labelState");
  EXPECT_EQ(state["settings"]["design"], defaultDesign());
  EXPECT_TRUE(state["settings"]["printer"].is_null());

  // One save covers three rules: a partial design is completed, the printer name is trimmed, and
  // an unknown key is dropped.
  const json saved = shop.command(
      "labelSaveSettings",
      {{"settings", {{"design", {{"preset", "s3x7"}, {"showShop", true}}}, {"printer", " Zebra "}, {"junk", 1}}}});
  EXPECT_EQ(saved["design"]["preset"], "s3x7");
  EXPECT_EQ(saved["printer"], "Zebra");
  EXPECT_FALSE(saved.contains("junk"));
  // A fresh query must equal the reply to the save, so the page can use that reply without loading
  // again.
  EXPECT_EQ(shop.query("labelState")["settings"], saved);
}

TEST(LabelOperations, ProductsByChipAndScan) {
  test::TestShop shop;
  // Only pen and ink belong in the list. The service, the archived product and the one without
  // stock tracking are there to be left out.
  shop.load(R"(
    product pen stock
    product ink stock
    product repair kind=service
    product old stock archived
    product nostock
  )");
  setProduct(shop, "pen", "barcode", "4006381333931");
  setProduct(shop, "ink", "code", "INK-1");
  // An old creation time takes ink out of "recent", while it still counts under "changed".
  shop.db().run("UPDATE product SET created_at = 0 WHERE id = 'ink'");
  struct Case {
    const char* chip;
    json ids;
  };
  const Case cases[] = {{"all", {"ink", "pen"}},
                        {"barcode", {"pen"}},
                        {"nobarcode", {"ink"}},
                        {"recent", {"pen"}},
                        {"changed", {"ink", "pen"}}};
  for (const Case& c : cases) EXPECT_EQ(shop.query("labelProducts", {{"chip", c.chip}})["ids"], c.ids) << c.chip;
  const json limited = shop.query("labelProducts", {{"limit", 1}});
  // The limit cuts the rows but not the total: one row comes back, the total stays 2, and "more"
  // says there is a further one.
  EXPECT_EQ(limited["rows"].size(), 1u);
  EXPECT_EQ(limited["total"], 2);
  EXPECT_EQ(limited["more"], true);
  EXPECT_EQ(shop.query("labelProducts", {{"search", "ink-"}})["ids"], json::array({"ink"}));

  // Asking by id also returns the archived product, unlike the list. The unknown id is skipped
  // without an error, which leaves two rows.
  EXPECT_EQ(shop.query("labelProductsByIds", {{"ids", {"pen", "nope", "old"}}}).size(), 2u);
  // The spaces around the scanned code must not prevent the match.
  EXPECT_EQ(shop.query("labelScan", {{"code", " 4006381333931 "}})["row"]["id"], "pen");
  EXPECT_EQ(shop.query("labelScan", {{"code", "zzz"}})["kind"], "unknown");
}

// The list's filters: every category by name, and only the suppliers some live product names.
TEST(LabelOperations, FiltersOfferEveryCategoryAndTheSuppliersOfLiveProducts) {
  test::TestShop shop;
  shop.load(R"(
    party zeta supplier
    party acme supplier
    party idle supplier
    product pen stock
    product ink stock
    product old stock archived
  )");
  // The ids run against the names, so a result sorted by id would fail. No product uses either
  // category, yet both are expected.
  shop.db().run("INSERT INTO product_category (id, org_id, name) VALUES ('c1', ?1, 'pens'), ('c2', ?1, 'Ink')",
                shop.orgId());
  setProduct(shop, "pen", "supplier_id", "zeta");
  setProduct(shop, "ink", "supplier_id", "zeta");
  // acme is named only by an archived product and idle by none, so zeta is the one supplier
  // offered, and only once although two products name it.
  setProduct(shop, "old", "supplier_id", "acme");
  EXPECT_EQ(shop.query("labelFilters"),
            (json{{"categories", {{{"id", "c2"}, {"name", "Ink"}}, {{"id", "c1"}, {"name", "pens"}}}},
                  {"suppliers", {{{"id", "zeta"}, {"name", "zeta"}}}}}));
  // Now a live product names acme, so it joins the list, ahead of zeta by name.
  setProduct(shop, "ink", "supplier_id", "acme");
  EXPECT_EQ(shop.query("labelFilters")["suppliers"],
            (json{{{"id", "acme"}, {"name", "acme"}}, {{"id", "zeta"}, {"name", "zeta"}}}));
}

TEST(LabelOperations, ChecksFindTakenCodesAndSerials) {
  test::TestShop shop;
  shop.load(R"(
    product phone stock serials
    product case stock
    product cover stock
  )");
  addSerial(shop, "phone", "IMEI-1");
  addSerial(shop, "phone", "IMEI-2");
  // This serial equals the barcode given to the cover below, so a scan of it would not lead to the
  // phone.
  addSerial(shop, "phone", "COVER-BC");
  // Scanning COVER-BC finds the cover, and the case's code is the cover's barcode.
  setProduct(shop, "cover", "barcode", "COVER-BC");
  setProduct(shop, "case", "code", "COVER-BC");
  const json checks = shop.query("labelChecks", {{"productIds", {"phone", "case", "cover"}}});
  // Only the case is reported: its code leads to another product, while the cover owns the
  // barcode.
  EXPECT_EQ(checks["codeTaken"], json::array({"case"}));
  // Serials come back sorted and include the taken one, which is listed a second time under
  // "taken".
  EXPECT_EQ(checks["units"]["phone"]["serials"], json::parse(R"(["COVER-BC","IMEI-1","IMEI-2"])"));
  EXPECT_EQ(checks["units"]["phone"]["taken"], json::array({"COVER-BC"}));

  // "only" narrows the check to the units of one purchase: IMEI-2 alone remains of the three
  // serials, and the count of unnamed units is passed through.
  const json fromPurchase =
      shop.query("labelChecks", {{"productIds", {"phone"}}, {"only", {{"phone", {{"serials", {"IMEI-2"}}, {"unnamed", 1}}}}}});
  EXPECT_EQ(fromPurchase["units"]["phone"]["serials"], json::array({"IMEI-2"}));
  EXPECT_EQ(fromPurchase["units"]["phone"]["unnamed"], 1);
}

TEST(LabelOperations, GeneratedBarcodesAreInStoreEan13AndSkipProductsWithOne) {
  test::TestShop shop;
  shop.load(R"(
    product a stock
    product b stock
    product c stock
  )");
  setProduct(shop, "b", "barcode", "4006381333931");
  // Of the four ids, b already has a barcode and ghost doesn't exist, so two barcodes are made.
  const json made = shop.command("labelGenerateBarcodes", {{"ids", {"a", "b", "c", "ghost"}}});
  ASSERT_EQ(made.size(), 2u);
  std::set<std::string> codes;
  for (const json& m : made) {
    const std::string code = m["barcode"];
    EXPECT_EQ(code[0], '2') << code;
    EXPECT_TRUE(isValidEan13(code)) << code;
    codes.insert(code);
    // The reply must match what was written to the product, not merely be a valid code.
    EXPECT_EQ(shop.db().get("SELECT barcode FROM product WHERE id = ?1", m["id"].get<std::string>())->get<std::string>(0), code);
  }
  // A set drops repeats, so a size of 2 proves that the two codes differ.
  EXPECT_EQ(codes.size(), 2u);
}

TEST(LabelOperations, PagesOfAQueueOnASheetFromSlotFive) {
  test::TestShop shop;
  shop.load("product pen stock");
  setProduct(shop, "pen", "barcode", "4006381333931");
  const json row = shop.query("labelProductsByIds", {{"ids", {"pen"}}})[0];
  // The sheet holds 3 x 7 = 21 labels. Twenty copies would fit on one page from the first slot,
  // but starting at 5 pushes the last ones onto a second page.
  const json pages = shop.query("labelPages", {{"queue", {{{"row", row}, {"copies", 20}}}},
                                               {"checks", json::object()},
                                               {"design", {{"preset", "s3x7"}}},
                                               {"start", 5}});
  EXPECT_EQ(pages["pages"], 2);
  EXPECT_EQ(pages["labels"], 20);
  EXPECT_EQ(pages["pageMm"], json::parse(R"({"width":210.0,"height":297.0})"));
  EXPECT_EQ(pages["size"], "A4 3 x 7 (63.5 x 38.1 mm)");
  EXPECT_EQ(pages["warnings"], json::array());
  EXPECT_NE(pages["html"].get<std::string>().find("<title>Labels</title>"), std::string::npos);

  // An empty queue is an error with its own key, not a document of zero pages.
  EXPECT_EQ(test::errorKey([&] { shop.query("labelPages", {{"queue", json::array()}}); }), "labels.none");
}

TEST(LabelOperations, AnUnknownPurchaseIsNotFound) {
  test::TestShop shop;
  // The error key belongs to documents in general, not to labels.
  EXPECT_EQ(test::errorKey([&] { shop.query("labelPurchaseLines", {{"documentId", "nope"}}); }), "document.not_found");
}

}  // namespace
}  // namespace vorn::areas::labels
