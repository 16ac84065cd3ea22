// The till's operations on a real shop file: a checkout is all or nothing, pays exactly the
// total it issued, and the grid pages through the products without losing or repeating one.
#include <gtest/gtest.h>

#include <set>

#include "testing/document_drafts.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::pos {
namespace {

using nlohmann::json;
using test::errorKey;
using test::line;
using test::TestShop;

// Builds the arguments of posCheckout for one sale, always to the party "counter" and dated
// 2026-01-03. The total is passed apart from the lines, so a test can hand in a sum that the lines
// do not add up to; a sale without tendered cash sends null.
json sale(const char* type, json lines, std::int64_t total, bool paid, json tendered = nullptr) {
  return {{"draft", {{"type", type}, {"discountLevel", "overall"}, {"lines", std::move(lines)}}},
          {"paid", paid},
          {"total", total},
          {"partyId", "counter"},
          {"issueDate", "2026-01-03"},
          {"tendered", std::move(tendered)}};
}

// Writes a document's payments as text, one line each, so a single comparison checks their number,
// order and content. No payment gives an empty string, and a payment without tendered cash shows
// as -1. The rowid settles the order of payments that share a created_at.
std::string paymentsOf(TestShop& shop, const std::string& documentId) {
  std::string out;
  for (const data::Row& p : shop.db().all("SELECT direction, amount, paid_on, coalesce(tendered, -1) FROM payment "
                                          "WHERE document_id = ?1 ORDER BY created_at, rowid",
                                          documentId)) {
    out += p.get<std::string>(0) + " " + std::to_string(p.get<std::int64_t>(1)) + " " + p.get<std::string>(2) +
           " tendered=" + std::to_string(p.get<std::int64_t>(3)) + "\n";
  }
  return out;
}

class Till : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.load("party counter client\n"
              "party alice client\n"
              "party acme supplier\n"
              "product pen stock\n"
              "product fix kind=service\n");
    // With negative stock off, the ten pens bought below are a hard limit, which the refusal of
    // eleven pens in later tests depends on.
    shop.db().run("UPDATE organization SET allow_negative_stock = 0 WHERE id = ?1", shop.orgId());
    // Ten pens in stock.
    const std::string purchase = test::makeDraft(shop, "purchase", "acme", {line("pen", 10, 400)});
    // The purchase has to be issued, not just drafted, for its pens to count as stock.
    shop.command("docIssue", {{"id", purchase}});
    // Moves the test clock on, so that what a test writes gets a later time than the purchase.
    shop.clock.ms += 1;
  }
  TestShop shop;
};

TEST_F(Till, SetupFindsTheWalkInClientByItsPlaceAndTheNextNumber) {
  // The new shop's own first party, renamed, while a later one takes the usual name.
  const std::string first =
      shop.db().get("SELECT id FROM party ORDER BY created_at, id LIMIT 1")->get<std::string>(0);
  // Neither name now points at the right party: the first one has lost the usual name and
  // "counter" has taken it. A lookup by name would therefore return "counter" and fail the check
  // on walkInId.
  shop.db().run("UPDATE party SET name = 'Someone else' WHERE id = ?1", first);
  shop.db().run("UPDATE party SET name = 'Walk-In-Customer' WHERE id = 'counter'");
  json setup = shop.query("posSetup");
  EXPECT_EQ(setup["walkInId"], first);
  EXPECT_EQ(setup["number"], "INV1");
  EXPECT_EQ(setup["anyProduct"], true);
  // Each document type counts on its own, so estimates start at 1 too, and a kind the till does
  // not sell is refused rather than given a number.
  EXPECT_EQ(shop.query("posNumber", {{"kind", "estimate"}}), "EST1");
  EXPECT_EQ(errorKey([&] { shop.query("posNumber", {{"kind", "voucher"}}); }), "document.invalid_input");
}

TEST_F(Till, CheckoutIssuesAndTakesOneReceiptForTheWholeTotal) {
  // Two pens at 1000 and one service at 500 make the 2500 passed as total. The 3000 tendered is
  // more than that, yet the receipt checked below must stay at 2500 and keep 3000 only as the
  // tendered sum.
  json done = shop.command("posCheckout", sale("invoice", {line("pen", 2, 1000), line("fix", 1, 500)}, 2500, true, 3000));
  const std::string id = done["id"];
  EXPECT_EQ(done["number"], "INV1");
  EXPECT_EQ(done["next"], "INV2");
  auto doc = shop.db().get("SELECT status, is_pos, party_id, issue_date, total FROM document WHERE id = ?1", id);
  EXPECT_EQ(doc->toJson().dump(),
            json({{"status", "issued"}, {"is_pos", 1}, {"party_id", "counter"}, {"issue_date", "2026-01-03"},
                  {"total", 2500}})
                .dump());
  EXPECT_EQ(paymentsOf(shop, id), "in 2500 2026-01-03 tendered=3000\n");
  // Quantities on hand are in thousandths: ten pens less two leaves 8000. The service keeps no
  // stock and "nothing" is no product, so both are left out of the answer instead of showing as
  // zero.
  EXPECT_EQ(shop.query("posCartStock", {{"productIds", {"pen", "fix", "nothing"}}}),
            json({{"pen", {{"onHand", 8000}, {"unit", "pcs"}}}}));
  EXPECT_EQ(shop.query("posSetup")["number"], "INV2");
}

// The count of old receipts without a number, which the receipt's voucher number passes, is
// taken by the till's warm-up after the shop opens; the first sale then reads it, and its
// receipt is numbered past those receipts.
TEST_F(Till, WarmUpCountsTheUnnumberedReceiptsBeforeTheFirstSale) {
  // Without the stored sequences the next receipt number has to come from the receipts already
  // there.
  shop.db().run("DELETE FROM document_sequence WHERE doc_type IN ('receipt', 'voucher')");
  // The rows are inserted without a voucher_no, which makes them the unnumbered receipts to be
  // counted.
  for (const char* id : {"old1", "old2"}) {
    shop.db().run("INSERT INTO payment (id, org_id, party_id, direction, kind, amount, paid_on, created_at) "
                  "VALUES (?1, ?2, 'alice', 'in', 'receipt', 100, '2025-06-01', 0)",
                  id, shop.orgId());
  }
  const data::Area* pos = nullptr;
  for (const data::Area& area : test::allOperations().areas()) {
    if (area.name == "pos") pos = &area;
  }
  // The two assertions stop the test here, because the area and its warm function are used
  // directly further down.
  ASSERT_NE(pos, nullptr);
  ASSERT_TRUE(pos->warm);
  // Reads the kept count without creating it. The temp schema is asked first, as selecting from a
  // table that does not exist would be an SQL error; no table and no row for this shop both come
  // back as nullopt.
  const auto kept = [&] {
    const bool made = shop.db().get("SELECT 1 FROM temp.sqlite_master WHERE name = 'voucher_unnumbered'").has_value();
    return made ? shop.db().get("SELECT receipts FROM temp.voucher_unnumbered WHERE org_id = ?1", shop.orgId())
                : std::nullopt;
  };
  // Nothing may be counted before the warm-up, otherwise the check after it would prove nothing.
  ASSERT_FALSE(kept());
  pos->warm(shop);
  ASSERT_TRUE(kept());
  EXPECT_EQ(kept()->get<std::int64_t>(0), 2);
  // The first sale's receipt is numbered past them.
  const std::string id = shop.command("posCheckout", sale("invoice", {line("fix", 1, 500)}, 500, true))["id"];
  // Two unnumbered receipts take up the places 1 and 2, so the first numbered one is 3.
  EXPECT_EQ(shop.db().get("SELECT voucher_no FROM payment WHERE document_id = ?1", id)->get<std::string>(0), "3");
}

TEST_F(Till, SalesThatTakeNoMoneyIssueWithoutAPayment) {
  struct Case {
    const char* name;
    json args;
  };
  // Three separate reasons for taking no money: a paid sale with nothing to pay, an invoice left
  // unpaid, and an estimate. All three must still end up issued.
  const std::vector<Case> cases = {
      {"total 0 with paid on", sale("invoice", {line("fix", 1, 0)}, 0, true)},
      {"not paid", sale("invoice", {line("pen", 1, 1000)}, 1000, false)},
      {"estimate", sale("estimate", {line("pen", 1, 1000)}, 1000, false)},
  };
  for (const Case& c : cases) {
    json done = shop.command("posCheckout", c.args);
    EXPECT_EQ(shop.db().get("SELECT status FROM document WHERE id = ?1", done["id"].get<std::string>())->get<std::string>(0),
              "issued")
        << c.name;
    EXPECT_EQ(paymentsOf(shop, done["id"]), "") << c.name;
    // The next number of the sale's own type, as the till would ask it.
    EXPECT_EQ(done["next"], shop.query("posNumber", {{"kind", c.args["draft"]["type"]}})) << c.name;
  }
}

// Each case breaks one condition of the checkout and expects its own error key, with the database
// left as it was. An empty refusedPermission matches no named permission, so those cases fail on
// the sale itself.
TEST_F(Till, ARefusedCheckoutWritesNothing) {
  struct Case {
    const char* name;
    json args;
    std::string refusedPermission;
    const char* key;
  };
  // The pens price at 2 x 1000 = 2000, so 1999 and 2001 are each off by one, in both directions.
  // The unpaid case shows that the total is compared even when no money is taken.
  const std::vector<Case> cases = {
      {"more pens than in stock", sale("invoice", {line("pen", 11, 1000)}, 11000, true), "", "stock.insufficient"},
      {"a total the issue does not price", sale("invoice", {line("pen", 2, 1000)}, 1999, true), "",
       "document.total_changed"},
      {"a higher total, unpaid", sale("invoice", {line("pen", 2, 1000)}, 2001, false), "", "document.total_changed"},
      {"cash below the total", sale("invoice", {line("pen", 2, 1000)}, 2000, true, 1500), "",
       "payment.invalid_tendered"},
      {"a cashier who may not take payments", sale("invoice", {line("pen", 2, 1000)}, 2000, true), "payments.record",
       "permission.denied"},
      {"a cashier who may not sell", sale("invoice", {line("pen", 2, 1000)}, 2000, false), "sales.create",
       "permission.denied"},
  };
  // Taken once, before the first case, so anything a refused sale leaves behind also fails the
  // comparisons of the cases after it.
  const std::string before = everyTable(shop);
  for (const Case& c : cases) {
    // The rule is replaced for every case, and again after the loop, so one case's refusal does
    // not carry over into the next.
    shop.accessRule = [&](std::string_view permission) {
      if (permission == c.refusedPermission) throw data::DomainError("permission.denied", "Not allowed");
    };
    EXPECT_EQ(errorKey([&] { shop.command("posCheckout", c.args); }), c.key) << c.name;
    EXPECT_EQ(everyTable(shop), before) << c.name;
  }
  // The same cashier may still sell without taking money.
  shop.accessRule = [](std::string_view permission) {
    if (permission == "payments.record") throw data::DomainError("permission.denied", "Not allowed");
  };
  // Still INV1: none of the refused checkouts used up a number.
  EXPECT_EQ(shop.command("posCheckout", sale("invoice", {line("pen", 2, 1000)}, 2000, false))["number"], "INV1");
}

// A sale reads the shop's settings and its products once for all its lines; the next sale
// reads them again, also after a refused one.
TEST_F(Till, EachSaleReadsTheSettingsAndProductsAsTheyAreThen) {
  // The same arguments are sent twice; only the shop's setting changes in between, so a setting
  // remembered from the refused sale would refuse the second one too.
  const json elevenPens = sale("invoice", {line("pen", 11, 1000)}, 11000, true);
  EXPECT_EQ(errorKey([&] { shop.command("posCheckout", elevenPens); }), "stock.insufficient");
  shop.db().run("UPDATE organization SET allow_negative_stock = 1 WHERE id = ?1", shop.orgId());
  EXPECT_EQ(shop.command("posCheckout", elevenPens)["number"], "INV1");
  shop.db().run("UPDATE product SET archived_at = 1 WHERE id = 'fix'");
  EXPECT_EQ(errorKey([&] { shop.command("posCheckout", sale("invoice", {line("fix", 1, 500)}, 500, true)); }),
            "document.archived_reference");
  // Turns the service into a stocked item that was never bought, again between two sales. Selling
  // one must then bring it to -1000, which shows that the product was read afresh.
  shop.db().run("UPDATE product SET archived_at = NULL, inventory_enabled = 1, kind = 'item' WHERE id = 'fix'");
  EXPECT_EQ(shop.command("posCheckout", sale("invoice", {line("fix", 1, 500)}, 500, true))["number"], "INV2");
  // The pens went from ten to minus one by the sale of eleven, hence -1000.
  EXPECT_EQ(shop.query("posCartStock", {{"productIds", {"pen", "fix"}}}),
            json({{"pen", {{"onHand", -1000}, {"unit", "pcs"}}}, {"fix", {{"onHand", -1000}, {"unit", "pcs"}}}}));
}

TEST_F(Till, ProductPagesNeitherLoseNorRepeatARow) {
  shop.load("product apple\nproduct banana\nproduct cherry\nproduct date\nproduct elder\nproduct fig\n");
  shop.db().run("INSERT INTO product_category (id, org_id, name) VALUES ('fruit', ?1, 'Fruit')", shop.orgId());
  shop.db().run("UPDATE product SET category_id = 'fruit' WHERE id IN ('apple', 'cherry', 'elder', 'fig')");
  shop.db().run("UPDATE product SET code = 'E' WHERE id = 'date'");

  // Follows the pages as the grid would: the cursor of a page's last row becomes the next page's
  // "after", until "more" is false. Ids are collected as they come, so a lost or repeated row
  // shows in the comparison. The guard ends the loop if a cursor never moves on.
  auto walk = [&](json args) {
    std::vector<std::string> ids;
    json after = nullptr;
    // Two rows a page unless the caller says otherwise, so that even a list of four crosses a page
    // boundary.
    const int limit = args.value("limit", 2);
    for (int guard = 0; guard < 2100; ++guard) {
      args["after"] = after;
      args["limit"] = limit;
      json page = shop.query("posProducts", args);
      for (const json& row : page["rows"]) ids.push_back(row["id"]);
      if (!page["more"].get<bool>()) break;
      after = page["rows"].back()["cursor"];
    }
    return ids;
  };
  using Ids = std::vector<std::string>;
  EXPECT_EQ(walk({{"categoryId", "fruit"}}), (Ids{"apple", "cherry", "elder", "fig"}));
  // A null category without "all" means the products that have none, not every product.
  EXPECT_EQ(walk({{"categoryId", nullptr}}), (Ids{"banana", "date", "fix", "pen"}));
  // "All": every category and none, in name order, two a page.
  EXPECT_EQ(walk({{"categoryId", nullptr}, {"all", true}, {"limit", 2}}),
            (Ids{"apple", "banana", "cherry", "date", "elder", "fig", "fix", "pen"}));
  // The exact code match first, then names holding the text; a category is ignored.
  EXPECT_EQ(walk({{"search", "e"}, {"categoryId", "fruit"}}), (Ids{"date", "apple", "cherry", "elder", "pen"}));

  // A category too large to sort is walked in name order instead: the same rows, in the
  // same order, page after page.
  shop.db().run(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2001) "
      "INSERT INTO product (id, org_id, name, unit, category_id, created_at, updated_at) "
      "SELECT printf('bulk%04d', i), ?1, printf('Bulk %04d', 2002 - i), 'Pcs', 'fruit', 0, 0 FROM n",
      shop.orgId());
  // The 2001 bulk rows and the four named ones make 2005, read in seven pages of at most 300.
  std::vector<std::string> large = walk({{"categoryId", "fruit"}, {"limit", 300}});
  ASSERT_EQ(large.size(), 2005u);
  // Bulk names run against their ids: bulk2001 is named "Bulk 0001" and bulk0001 "Bulk 2001".
  // Highest id first therefore proves that the order is by name.
  EXPECT_EQ(std::vector<std::string>(large.begin(), large.begin() + 4), (Ids{"apple", "bulk2001", "bulk2000", "bulk1999"}));
  EXPECT_EQ(std::vector<std::string>(large.end() - 3, large.end()), (Ids{"cherry", "elder", "fig"}));
  EXPECT_EQ(walk({{"categoryId", nullptr}}), (Ids{"banana", "date", "fix", "pen"}));

  json pen = shop.query("posProducts", {{"search", "pen"}, {"limit", 5}})["rows"][0];
  // Ten pens in thousandths; this test sells none.
  EXPECT_EQ(pen["onHand"], 10000);
  EXPECT_EQ(pen["batchMode"], "off");
  EXPECT_EQ(shop.query("posCartTracking", {{"productIds", {"pen"}}}),
            json({{"pen", {{"trackSerials", false}, {"batchMode", "off"}, {"trackMadeOn", false}}}}));
}

}  // namespace
}  // namespace vorn::areas::pos
