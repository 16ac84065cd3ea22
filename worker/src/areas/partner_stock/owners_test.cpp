// Partner-owned stock on a real shop file, through the document path: whose units a sale
// takes and a return gives back, parts voided with their document and kept on an edit,
// refusals that leave every table as it was, and a randomized run in which holdings stay
// within on hand and agree with the shop's own stock replayed from scratch.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <random>
#include <sstream>

#include "areas/partner_stock/services.hpp"
#include "data/domain_error.hpp"
#include "testing/document_drafts.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::partner_stock {
namespace {

using nlohmann::json;
using test::errorKey;
using test::issued;
using test::line;
using test::TestShop;

// The split alone: shop 2, A 3 since March, B 3 since January.
TEST(OwnerSplit, PicksThenTheShopThenTheOldestPartner) {
  const std::vector<PartnerHolding> partners = {{"B", 3000, 0, "2026-01-05"},
                                                {"A", 3000, 0, "2026-03-01"}};
  struct Case {
    const char* what;
    data::Quantity qty;
    std::vector<OwnerShare> picks;
    bool negative;
    bool shopPickIsDefault;
    std::vector<OwnerShare> shares;
    const char* key;
  };
  const std::optional<std::string> shop;
  const Case cases[] = {
      {"a sale of 5", 5000, {}, false, false, {{shop, 2000}, {"B", 3000}}, ""},
      {"a pick of A first", 4000, {{"A", 2000}}, false, false, {{"A", 2000}, {shop, 2000}}, ""},
      {"a pick of 4 from A", 5000, {{"A", 4000}}, false, false, {}, "partner.pick_exceeds"},
      {"more than everyone holds", 10000, {}, false, false, {}, "partner.short"},
      // With negative stock the rest joins the shop's own share, first taken.
      {"the rest on the shop",
       10000,
       {},
       true,
       false,
       {{shop, 4000}, {"B", 3000}, {"A", 3000}},
       ""},
      {"a shop pick beyond its units", 3000, {{shop, 3000}}, true, false, {{shop, 3000}}, ""},
      {"the shop's own units only", 3000, {{shop, 3000}}, false, true, {}, "partner.short"},
      {"nothing to place", 0, {}, false, false, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IssueSplit split{c.qty, 2000, partners, c.picks, c.negative, c.shopPickIsDefault};
    std::vector<OwnerShare> shares;
    EXPECT_EQ(errorKey([&] { shares = splitIssue(split); }), c.key);
    EXPECT_EQ(shares, c.shares);
  }
}

class Owners : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.load(
        "party alice client\n"
        "party acme supplier\n"
        "product gem stock\n"
        "product ore stock\n"
        "product lot stock batch\n"
        "product scan stock serials\n");
    shop.db().run("UPDATE product SET allow_fraction = 0 WHERE id = 'scan'");
    shop.db().run("UPDATE organization SET allow_negative_stock = 0 WHERE id = ?1", shop.orgId());
    a = partner("A");
    b = partner("B");
  }

  std::string partner(const char* name, json rule = {{"kind", "full"}, {"bp", 0}}) {
    shop.clock.ms += 1;
    return shop
        .command(
            "partnerSave",
            {{"existingId", nullptr},
             {"partner", {{"name", name}, {"phone", "0771234567"}, {"note", ""}, {"rule", rule}}},
             {"opening", nullptr},
             {"previous", nullptr}})
        .get<std::string>();
  }
  void issue(const std::string& id) {
    shop.clock.ms += 1;
    shop.command("docIssue", {{"id", id}});
  }
  void cancel(const std::string& id) {
    shop.clock.ms += 1;
    shop.command("docCancel", {{"id", id}, {"purpose", "cancel"}, {"mode", nullptr}});
  }
  // Stock bought for an owner (none: the shop) at 100 a unit.
  std::string buy(const char* product, std::int64_t units, const std::optional<std::string>& owner,
                  const std::string& on) {
    json extra = json::object();
    if (owner) extra["partnerId"] = *owner;
    return issued(shop, "purchase", "acme", {line(product, units, 100, extra)}, test::dated(on));
  }
  std::string firstLine(const std::string& id) {
    return shop.db()
        .get("SELECT id FROM document_line WHERE document_id = ?1 ORDER BY line_no", id)
        ->get<std::string>(0);
  }
  std::string name(const std::string& partnerId) {
    return shop.db().get("SELECT name FROM partner WHERE id = ?1", partnerId)->get<std::string>(0);
  }

  // Every owner: "shop 2 A 3 B 0" (whole units).
  std::string holdings(const std::string& productId) {
    std::ostringstream out;
    out << "shop " << shopHolding(shop, productId) / 1000;
    for (const data::Row& row : shop.db().all("SELECT id, name FROM partner ORDER BY name")) {
      data::Quantity qty = 0;
      for (const PartnerHolding& h : partnerHoldings(shop, productId)) {
        if (h.partnerId == row.get<std::string>(0)) qty = h.available;
      }
      out << " " << row.get<std::string>(1) << " " << qty / 1000;
    }
    return out.str();
  }
  // The live owner parts of a document: "<partner> <movement kind> <units> @<unit cost> [rule]".
  std::string parts(const std::string& documentId) {
    std::ostringstream out;
    for (const data::Row& row :
         shop.db().all("SELECT p.name, m.kind, om.qty, om.unit_cost, om.rule_kind, om.rule_bp FROM "
                       "stock_owner_move om "
                       "JOIN stock_movement m ON m.id = om.movement_id JOIN partner p ON p.id = "
                       "om.partner_id "
                       "WHERE m.document_id = ?1 AND om.voided_at IS NULL ORDER BY om.rowid",
                       documentId)) {
      out << row.get<std::string>(0) << " " << row.get<std::string>(1) << " "
          << row.get<std::int64_t>(2) / 1000 << " @" << row.get<std::int64_t>(3);
      if (!row.isNull(4)) out << " " << row.get<std::string>(4) << ":" << row.get<std::int64_t>(5);
      out << "\n";
    }
    return out.str();
  }
  std::string tables() {
    std::ostringstream out;
    for (const char* table : {"partner", "partner_entry", "stock_owner_move", "stock_movement",
                              "document", "product_batch", "product_serial", "owner_holdings"}) {
      out << "== " << table << "\n";
      for (const data::Row& row : shop.db().all(
               std::string("SELECT * FROM ") + table +
               (std::string(table) == "owner_holdings" ? " ORDER BY 1, 2" : " ORDER BY rowid"))) {
        out << row.toJson().dump() << "\n";
      }
    }
    return out.str();
  }
  // The maintained holdings, and the same figures summed from every live owner move:
  // "<product> <partner> <qty> <value> <since>" a line, pairs without a live move left out.
  std::string maintainedHoldings() {
    return holdingLines(
        "SELECT product_id, partner_id, qty, value, since FROM owner_holdings "
        "WHERE moves > 0 ORDER BY product_id, partner_id");
  }
  std::string replayedHoldings() {
    return holdingLines(
        "SELECT product_id, partner_id, sum(qty), sum(qty * unit_cost), min(occurred_on) "
        "FROM stock_owner_move WHERE voided_at IS NULL GROUP BY product_id, partner_id "
        "ORDER BY product_id, partner_id");
  }
  std::string holdingLines(const char* sql) {
    std::ostringstream out;
    for (const data::Row& row : shop.db().all(sql)) {
      out << row.get<std::string>(0) << " " << row.get<std::string>(1) << " "
          << row.get<std::int64_t>(2) << " " << row.get<std::int64_t>(3) << " "
          << row.get<std::string>(4) << "\n";
    }
    return out.str();
  }
  std::string serialId(const std::string& text) {
    return shop.db()
        .get("SELECT id FROM product_serial WHERE serial = ?1", text)
        ->get<std::string>(0);
  }
  // The owner stamped on a serial number or a batch: its partner's name, or "shop".
  std::string ownerOf(const char* table, const char* column, const std::string& value) {
    auto row = shop.db().get(std::string("SELECT p.name FROM ") + table +
                                 " x LEFT JOIN partner p ON p.id = x.partner_id WHERE x." + column +
                                 " = ?1",
                             value);
    return row->isNull(0) ? "shop" : row->get<std::string>(0);
  }
  // The editor's save of an issued invoice with its first line replaced by `edited`.
  std::string editInvoice(const std::string& sale, json edited) {
    const json doc = shop.query("loadDocument", {{"id", sale}});
    edited["lineId"] = doc["lines"][0]["id"];
    shop.clock.ms += 1;
    return errorKey([&] {
      shop.command("editorUpdateIssued", {{"id", sale},
                                          {"input",
                                           {{"type", "invoice"},
                                            {"partyId", doc["partyId"]},
                                            {"issueDate", doc["issueDate"]},
                                            {"discountLevel", doc["discountLevel"]},
                                            {"lines", json::array({edited})}}},
                                          {"version", doc["version"]},
                                          {"payments", json::object()},
                                          {"commission", nullptr}});
    });
  }
  // Shop 2 since January, B 3 since January, A 3 since March.
  void standardStock() {
    buy("gem", 2, std::nullopt, "2026-01-02");
    buy("gem", 3, b, "2026-01-05");
    buy("gem", 3, a, "2026-03-01");
  }

  TestShop shop;
  std::string a;
  std::string b;
};

TEST_F(Owners, ASaleTakesTheShopFirstThenTheOldestPartnerAndItsVoidGivesBack) {
  standardStock();
  EXPECT_EQ(holdings("gem"), "shop 2 A 3 B 3");
  const json accountBefore = shop.query("partnerPage", {{"id", b}})["account"];
  const std::string sale =
      issued(shop, "invoice", "alice", {line("gem", 5, 1000)}, test::dated("2026-03-10"));
  EXPECT_EQ(parts(sale), "B sale -3 @100 full:0\n");
  EXPECT_EQ(holdings("gem"), "shop 0 A 3 B 0");
  EXPECT_EQ(shop.query("partnerPage", {{"id", b}})["account"]["sales"], 3000);
  cancel(sale);
  EXPECT_EQ(parts(sale), "");
  EXPECT_EQ(holdings("gem"), "shop 2 A 3 B 3");
  EXPECT_EQ(shop.query("partnerPage", {{"id", b}})["account"], accountBefore);
}

TEST_F(Owners, AReturnGivesBackToTheLastTakenFirstThenTheShop) {
  // Shop 2, then A (since January) 1, then B (since February) 3.
  buy("gem", 2, std::nullopt, "2026-01-02");
  buy("gem", 1, a, "2026-01-03");
  buy("gem", 3, b, "2026-02-01");
  const std::string sale =
      issued(shop, "invoice", "alice", {line("gem", 6, 1000)}, test::dated("2026-03-10"));
  EXPECT_EQ(parts(sale), "A sale -1 @100 full:0\nB sale -3 @100 full:0\n");
  struct Case {
    std::int64_t units;
    const char* parts;
    const char* holdings;
  };
  for (const Case& c : {Case{4, "B sale_return 3 @100\nA sale_return 1 @100\n", "shop 0 A 1 B 3"},
                        Case{5, "B sale_return 3 @100\nA sale_return 1 @100\n", "shop 1 A 1 B 3"},
                        Case{1, "B sale_return 1 @100\n", "shop 0 A 0 B 1"}}) {
    SCOPED_TRACE(c.units);
    const std::string back =
        issued(shop, "sales_return", "alice",
               {line("gem", c.units, 1000, {{"sourceLineId", firstLine(sale)}})},
               test::dated("2026-03-11", {{"sourceDocumentId", sale}}));
    EXPECT_EQ(parts(back), c.parts);
    EXPECT_EQ(holdings("gem"), c.holdings);
    cancel(back);
    EXPECT_EQ(holdings("gem"), "shop 0 A 0 B 0");
  }
  // A second return continues from what the first brought back.
  issued(shop, "sales_return", "alice", {line("gem", 2, 1000, {{"sourceLineId", firstLine(sale)}})},
         test::dated("2026-03-11", {{"sourceDocumentId", sale}}));
  const std::string second = issued(shop, "sales_return", "alice",
                                    {line("gem", 3, 1000, {{"sourceLineId", firstLine(sale)}})},
                                    test::dated("2026-03-12", {{"sourceDocumentId", sale}}));
  EXPECT_EQ(parts(second), "B sale_return 1 @100\nA sale_return 1 @100\n");
}

TEST_F(Owners, AnEditedInvoiceKeepsItsOwnersCostsAndRules) {
  const std::string c = partner("C", {{"kind", "commission"}, {"bp", 1000}});
  buy("gem", 2, c, "2026-01-02");
  buy("gem", 2, a, "2026-01-03");
  const std::string sale =
      issued(shop, "invoice", "alice", {line("gem", 3, 1000)}, test::dated("2026-03-10"));
  EXPECT_EQ(parts(sale), "C sale -2 @100 commission:1000\nA sale -1 @100 full:0\n");
  // The rule changes and C is given dearer units; the edit keeps what the sale was.
  shop.command("partnerSave", {{"existingId", c},
                               {"partner", {{"rule", {{"kind", "profit_share"}, {"bp", 5000}}}}}});
  issued(shop, "purchase", "acme", {line("gem", 2, 300, {{"partnerId", c}})},
         test::dated("2026-03-01"));
  const json doc = shop.query("loadDocument", {{"id", sale}});
  json edited = line("gem", 3, 1000);
  edited["lineId"] = doc["lines"][0]["id"];
  shop.clock.ms += 1;
  shop.command("editorUpdateIssued", {{"id", sale},
                                      {"input",
                                       {{"type", "invoice"},
                                        {"partyId", doc["partyId"]},
                                        {"issueDate", doc["issueDate"]},
                                        {"discountLevel", doc["discountLevel"]},
                                        {"lines", json::array({edited})}}},
                                      {"version", doc["version"]},
                                      {"payments", json::object()},
                                      {"commission", nullptr}});
  EXPECT_EQ(parts(sale), "C sale -2 @100 commission:1000\nA sale -1 @100 full:0\n");
  EXPECT_EQ(holdings("gem"), "shop 0 A 1 B 0 C 2");
}

TEST_F(Owners, RefusalsLeaveEveryTableAsItWas) {
  standardStock();
  const std::string sale =
      issued(shop, "invoice", "alice", {line("gem", 2, 1000)}, test::dated("2026-03-10"));
  const auto boughtFor = [&](const std::string& partnerId) {
    return shop.db()
        .get(
            "SELECT d.id FROM document d JOIN document_line l ON l.document_id = d.id WHERE "
            "l.partner_id = ?1",
            partnerId)
        ->get<std::string>(0);
  };
  const std::string boughtForA = boughtFor(a);
  const std::string boughtForB = boughtFor(b);
  issued(shop, "invoice", "alice", {line("gem", 1, 1000)},
         test::dated("2026-03-11"));  // B's first unit
  shop.command("productMoveToPartner", {{"productId", "gem"}, {"partnerId", a}, {"qty", -2000}});
  EXPECT_EQ(holdings("gem"), "shop 2 A 1 B 2");
  // Two of A's units go back to the supplier, but A holds one.
  const std::string pickTooMuch = test::makeDraft(
      shop, "purchase_return", "acme",
      {line("gem", 2, 100, {{"partnerId", a}, {"sourceLineId", firstLine(boughtForA)}})},
      test::dated("2026-03-12", {{"sourceDocumentId", boughtForA}}));
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* key;
  };
  const Case cases[] = {
      {"a return to the supplier of more than A holds", [&] { issue(pickTooMuch); },
       "partner.pick_exceeds"},
      {"voiding B's purchase after B sold a unit", [&] { cancel(boughtForB); }, "partner.short"},
      {"moving more to A than the shop holds",
       [&] {
         shop.command("productMoveToPartner",
                      {{"productId", "gem"}, {"partnerId", a}, {"qty", 3000}});
       },
       "partner.short"},
      {"moving back more than B holds",
       [&] {
         shop.command("productMoveToPartner",
                      {{"productId", "gem"}, {"partnerId", b}, {"qty", -3000}});
       },
       "partner.short"},
      {"archiving A while it holds stock",
       [&] {
         shop.command("partnerArchive", {{"id", a}});
       },
       "partner.in_use"},
      {"settling with a partner that is not there",
       [&] {
         shop.command("partnerSettle", {{"partnerId", "nobody"},
                                        {"amount", 100},
                                        {"way", "paid_to_partner"},
                                        {"on", "2026-03-12"}});
       },
       "partner.not_found"},
      {"a settlement of 0",
       [&] {
         shop.command(
             "partnerSettle",
             {{"partnerId", a}, {"amount", 0}, {"way", "paid_to_partner"}, {"on", "2026-03-12"}});
       },
       "payment.invalid_amount"},
      {"voiding an entry that is not there",
       [&] {
         shop.command("partnerVoidEntry", {{"id", "nothing"}});
       },
       "partner.entry_not_found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = tables();
    EXPECT_EQ(errorKey(c.run), c.key);
    EXPECT_EQ(tables(), before);
  }
  EXPECT_EQ(parts(sale), "");  // the shop's own two units
  EXPECT_EQ(holdings("gem"), "shop 2 A 1 B 2");
}

TEST_F(Owners, MovesBetweenTheShopAndAPartnerChangeOnlyTheOwner) {
  buy("gem", 4, std::nullopt, "2026-01-02");
  shop.command("productMoveToPartner", {{"productId", "gem"}, {"partnerId", a}, {"qty", 3000}});
  EXPECT_EQ(holdings("gem"), "shop 1 A 3 B 0");
  EXPECT_EQ(shop.query("productMoveCost",
                       {{"productId", "gem"}, {"partnerId", a}, {"direction", "back"}}),
            100);
  shop.command("productMoveToPartner", {{"productId", "gem"}, {"partnerId", a}, {"qty", -1000}});
  EXPECT_EQ(holdings("gem"), "shop 2 A 2 B 0");
  const json account = shop.query("partnerPage", {{"id", a}})["account"];
  EXPECT_EQ(account["costs"], 200);  // 300 charged, 100 credited back
  EXPECT_EQ(account["balance"], -200);
  // A sale the shop's own units cover leaves the partner's alone.
  const std::string sale =
      issued(shop, "invoice", "alice", {line("gem", 2, 1000)}, test::dated("2026-01-09"));
  EXPECT_EQ(parts(sale), "");
  EXPECT_EQ(holdings("gem"), "shop 0 A 2 B 0");
}

// A file whose holdings are missing or stamped by another migration is filled again from
// the owner moves at its attach, as a restored or imported file is.
TEST_F(Owners, AnAttachFillsAgainTheHoldingsItCannotVouchFor) {
  standardStock();
  cancel(buy("gem", 2, a, "2026-01-01"));
  ASSERT_EQ(maintainedHoldings(), replayedHoldings());
  for (const char* change :
       {"DROP TABLE owner_holdings", "UPDATE owner_holdings_meta SET stamp = x'00'",
        "DELETE FROM owner_holdings_meta"}) {
    SCOPED_TRACE(change);
    shop.release();
    {
      auto raw = data::Database::open(shop.file().string(), SQLITE_OPEN_READWRITE);
      raw->exec("UPDATE owner_holdings SET qty = qty + 5000 WHERE 1");
      raw->exec(change);
    }
    shop.reopen();
    EXPECT_EQ(maintainedHoldings(), replayedHoldings());
    EXPECT_EQ(holdings("gem"), "shop 2 A 3 B 3");
  }
}

TEST_F(Owners, TheShopsOwnValueLeavesPartnerGoodsOut) {
  buy("gem", 2, std::nullopt, "2026-01-02");
  issued(shop, "purchase", "acme", {line("gem", 2, 300, {{"partnerId", a}})},
         test::dated("2026-01-03"));
  const std::string sale =
      issued(shop, "invoice", "alice", {line("gem", 1, 1000)}, test::dated("2026-01-04"));
  EXPECT_EQ(parts(sale), "");
  // The ledger averages all four units at 200; the shop's own unit cost it 100.
  EXPECT_EQ(inventory::stockPosition(shop, "gem").avgCost, 200);
  const ShopValue own = shopOnlyValue(shop, "gem");
  EXPECT_EQ(own.qty, 1000);
  EXPECT_EQ(own.value, 100);
  EXPECT_EQ(
      shop.query("productMoveCost", {{"productId", "gem"}, {"partnerId", b}, {"direction", "to"}}),
      100);
  EXPECT_EQ(shop.query("productMoveCost",
                       {{"productId", "gem"}, {"partnerId", a}, {"direction", "back"}}),
            300);
  // A unit given to B at that cost, on 11 January, leaves the shop with nothing of its own.
  shop.clock.ms += 10LL * 86400000;
  shop.command("productMoveToPartner", {{"productId", "gem"}, {"partnerId", b}, {"qty", 1000}});
  EXPECT_EQ(shopOnlyValue(shop, "gem").qty, 0);
  EXPECT_EQ(shopOnlyValue(shop, "gem").value, 0);
  EXPECT_EQ(shopOnlyValue(shop, "gem", "2026-01-03").value, 200);
}

TEST_F(Owners, APartnersProductsListedByOwnerAndItsOpeningStock) {
  shop.clock.ms += 1;
  const std::string ring = shop.command("productSave", {{"id", nullptr},
                                                        {"input",
                                                         {{"name", "Ring"},
                                                          {"unit", "Pcs"},
                                                          {"inventoryEnabled", true},
                                                          {"partnerId", a},
                                                          {"openingQty", 4000},
                                                          {"openingCost", 50}}}})["id"];
  EXPECT_EQ(holdings(ring), "shop 0 A 4 B 0");
  buy("gem", 2, std::nullopt, "2026-01-02");
  buy("gem", 1, a, "2026-01-03");
  const json list = shop.query("productList", {{"owner", a}, {"limit", 50}});
  std::string listed;
  for (const json& row : list["rows"])
    listed += row["name"].get<std::string>() + " " + row["owners"].dump() + "\n";
  EXPECT_EQ(
      listed,
      "gem [{\"name\":null,\"partnerId\":null,\"qty\":2000},{\"name\":\"A\",\"partnerId\":\"" + a +
          "\",\"qty\":1000}]\n"
          "Ring [{\"name\":\"A\",\"partnerId\":\"" +
          a + "\",\"qty\":4000}]\n");
  EXPECT_EQ(shop.query("productList", {{"owner", b}, {"limit", 50}})["rows"].size(), 0u);
  EXPECT_EQ(shop.query("productListHeader", {{"owner", a}})["summary"],
            json({{"items", 2}, {"inStock", 2}, {"value", 300}, {"low", 0}, {"out", 0}}));
  // Making B the owner of the gem moves A's unit back and the shop's units to B; it needs
  // the right to manage partners as well as products.
  std::vector<std::string> asked;
  shop.accessRule = [&](std::string_view permission) { asked.emplace_back(permission); };
  EXPECT_EQ(shop.command("productSetOwner", {{"productId", "gem"}, {"partnerId", b}})["moved"],
            4000);
  EXPECT_EQ(asked, (std::vector<std::string>{"products.manage", "partners.manage"}));
  EXPECT_EQ(holdings("gem"), "shop 0 A 0 B 3");
  shop.accessRule = [](std::string_view permission) {
    if (permission == "partners.manage") throw data::DomainError("permission.denied", "denied");
  };
  const std::string before = tables();
  EXPECT_EQ(errorKey([&] {
              shop.command("productSetOwner", {{"productId", "gem"}, {"partnerId", nullptr}});
            }),
            "permission.denied");
  EXPECT_EQ(tables(), before);
}

// The shop's `partnerFollowsLots` setting, off and on.
class OwnersOfLots : public Owners, public ::testing::WithParamInterface<bool> {};

// A serial number bought for A while the shop holds two of its own.
TEST_P(OwnersOfLots, ASerialBoughtForAPartnerIsSoldAndTakenBackAsTheSettingSays) {
  const bool follows = GetParam();
  shop.setSetting("partnerFollowsLots", follows);
  issued(shop, "purchase", "acme", {line("scan", 2, 100, {{"serials", {"S1", "S2"}}})},
         test::dated("2026-01-02"));
  issued(shop, "purchase", "acme", {line("scan", 1, 100, {{"serials", {"S3"}}, {"partnerId", a}})},
         test::dated("2026-01-03"));
  EXPECT_EQ(ownerOf("product_serial", "serial", "S3"), follows ? "A" : "shop");
  EXPECT_EQ(ownerOf("product_serial", "serial", "S1"), "shop");
  EXPECT_EQ(shop.query("productOwner", {{"id", "scan"}})["state"]["lotsKeepOwner"], follows);
  const std::string sale =
      issued(shop, "invoice", "alice", {line("scan", 1, 900, {{"serialIds", {serialId("S3")}}})},
             test::dated("2026-01-04"));
  EXPECT_EQ(parts(sale), follows ? "A sale -1 @100 full:0\n" : "");
  EXPECT_EQ(holdings("scan"), follows ? "shop 2 A 0 B 0" : "shop 1 A 1 B 0");
  const std::string back = issued(
      shop, "sales_return", "alice",
      {line("scan", 1, 900, {{"sourceLineId", firstLine(sale)}, {"serialIds", {serialId("S3")}}})},
      test::dated("2026-01-05", {{"sourceDocumentId", sale}}));
  EXPECT_EQ(parts(back), follows ? "A sale_return 1 @100\n" : "");
  EXPECT_EQ(holdings("scan"), follows ? "shop 2 A 1 B 0" : "shop 2 A 1 B 0");
}

TEST_P(OwnersOfLots, ABatchBoughtForAPartnerLeavesFromItsOwnerAsTheSettingSays) {
  const bool follows = GetParam();
  shop.setSetting("partnerFollowsLots", follows);
  // A's batch expires first, so the expiry-first pick takes it.
  issued(shop, "purchase", "acme",
         {line("lot", 2, 100,
               {{"batch", {{"batchNo", "EARLY"}, {"expiryOn", "2026-04-01"}}}, {"partnerId", a}})},
         test::dated("2026-01-02"));
  issued(shop, "purchase", "acme",
         {line("lot", 2, 100, {{"batch", {{"batchNo", "LATE"}, {"expiryOn", "2026-09-01"}}}})},
         test::dated("2026-01-03"));
  EXPECT_EQ(ownerOf("product_batch", "batch_no", "EARLY"), follows ? "A" : "shop");
  const std::string sale =
      issued(shop, "invoice", "alice", {line("lot", 2, 900)}, test::dated("2026-01-04"));
  EXPECT_EQ(shop.db()
                .get("SELECT b.batch_no FROM document_line_batch lb JOIN product_batch b ON "
                     "b.id = lb.batch_id WHERE lb.line_id = ?1",
                     firstLine(sale))
                ->get<std::string>(0),
            "EARLY");
  EXPECT_EQ(parts(sale), follows ? "A sale -2 @100 full:0\n" : "");
  EXPECT_EQ(holdings("lot"), follows ? "shop 2 A 0 B 0" : "shop 0 A 2 B 0");
  // LATE is the shop's and holds stock: with owners on batches, B's units cannot join it.
  const std::string forB = test::makeDraft(
      shop, "purchase", "acme",
      {line("lot", 1, 100,
            {{"batch", {{"batchNo", "LATE"}, {"expiryOn", "2026-09-01"}}}, {"partnerId", b}})},
      test::dated("2026-01-05"));
  const std::string before = tables();
  EXPECT_EQ(errorKey([&] { issue(forB); }), follows ? "partner.batch_owner" : "");
  if (follows) { EXPECT_EQ(tables(), before); }
}

TEST_F(Owners, AReturnGivesEachLotBackToItsOwnerBeforeTheReverseOrder) {
  shop.setSetting("partnerFollowsLots", true);
  issued(shop, "purchase", "acme", {line("scan", 1, 100, {{"serials", {"S1"}}})},
         test::dated("2026-01-02"));
  issued(shop, "purchase", "acme", {line("scan", 1, 100, {{"serials", {"S3"}}, {"partnerId", a}})},
         test::dated("2026-01-03"));
  // A's lot is picked before the shop's, whatever the order the serials were chosen in.
  const std::string sale =
      issued(shop, "invoice", "alice",
             {line("scan", 2, 900, {{"serialIds", {serialId("S1"), serialId("S3")}}})},
             test::dated("2026-01-04"));
  EXPECT_EQ(parts(sale), "A sale -1 @100 full:0\n");
  // Without the lots, one unit back would go to A, the last partner taken; S1 is the shop's.
  const std::string back = issued(
      shop, "sales_return", "alice",
      {line("scan", 1, 900, {{"sourceLineId", firstLine(sale)}, {"serialIds", {serialId("S1")}}})},
      test::dated("2026-01-05", {{"sourceDocumentId", sale}}));
  EXPECT_EQ(parts(back), "");
  EXPECT_EQ(holdings("scan"), "shop 1 A 0 B 0");
}

TEST_F(Owners, AnEditedInvoiceTakesFirstFromWhoGotUnitsBackThenChangedLotsThenEarlierOwners) {
  // Without lots: A (since January) 2, B (since February) 2; a sale of 3 takes A 2, B 1 and
  // a return of 1 gives it to B.
  buy("gem", 2, a, "2026-01-02");
  buy("gem", 2, b, "2026-02-02");
  const std::string sale =
      issued(shop, "invoice", "alice", {line("gem", 3, 1000)}, test::dated("2026-03-10"));
  EXPECT_EQ(parts(sale), "A sale -2 @100 full:0\nB sale -1 @100 full:0\n");
  issued(shop, "sales_return", "alice", {line("gem", 1, 1000, {{"sourceLineId", firstLine(sale)}})},
         test::dated("2026-03-11", {{"sourceDocumentId", sale}}));
  EXPECT_EQ(holdings("gem"), "shop 0 A 0 B 2");
  // Cut to one unit: B, who got a unit of the line back, keeps selling it, so the return
  // still lies within what B sold; the earlier owner A gets its two back.
  EXPECT_EQ(editInvoice(sale, line("gem", 1, 1000)), "");
  EXPECT_EQ(parts(sale), "B sale -1 @100 full:0\n");
  EXPECT_EQ(holdings("gem"), "shop 0 A 2 B 2");

  // With lots: S1 is the shop's, S3 A's; the sale was made while the setting was off.
  shop.setSetting("partnerFollowsLots", true);
  issued(shop, "purchase", "acme", {line("scan", 1, 100, {{"serials", {"S1"}}})},
         test::dated("2026-01-02"));
  issued(shop, "purchase", "acme", {line("scan", 1, 100, {{"serials", {"S3"}}, {"partnerId", a}})},
         test::dated("2026-01-03"));
  shop.setSetting("partnerFollowsLots", false);
  const std::string lots =
      issued(shop, "invoice", "alice", {line("scan", 1, 900, {{"serialIds", {serialId("S3")}}})},
             test::dated("2026-03-12"));
  EXPECT_EQ(parts(lots), "");
  shop.setSetting("partnerFollowsLots", true);
  // The same lots: the earlier owner, the shop, keeps the sale.
  EXPECT_EQ(editInvoice(lots, line("scan", 1, 900, {{"serialIds", {serialId("S3")}}})), "");
  EXPECT_EQ(parts(lots), "");
  EXPECT_EQ(holdings("scan"), "shop 0 A 1 B 0");
  // Lots changed: their owners come before the earlier one.
  EXPECT_EQ(
      editInvoice(lots, line("scan", 2, 900, {{"serialIds", {serialId("S3"), serialId("S1")}}})),
      "");
  EXPECT_EQ(parts(lots), "A sale -1 @100 full:0\n");
  EXPECT_EQ(holdings("scan"), "shop 0 A 0 B 0");
}

// With owners on batches: a purchase posted again unchanged keeps the batch's owner as it
// is, while a changed line meets the strict rule; stock added to a partner's batch by an
// adjustment or a count is that partner's; the shop's batch on a return gives back to the
// shop only what the shop sold of the line, the rest to the partners who sold it.
TEST_F(Owners, BatchOwnersOnRepostsAdjustmentsCountsAndReturns) {
  shop.setSetting("partnerFollowsLots", true);
  shop.clock.ms += 60LL * 86400000;  // the count is not dated after today
  const json early = {{"batchNo", "EARLY"}, {"expiryOn", "2026-04-01"}};
  // A's two units of EARLY are sold; B's five then make it B's batch.
  const std::string forA =
      issued(shop, "purchase", "acme", {line("lot", 2, 100, {{"batch", early}, {"partnerId", a}})},
             test::dated("2026-01-02"));
  issued(shop, "invoice", "alice", {line("lot", 2, 900)}, test::dated("2026-01-03"));
  issued(shop, "purchase", "acme", {line("lot", 5, 100, {{"batch", early}, {"partnerId", b}})},
         test::dated("2026-01-04"));
  EXPECT_EQ(ownerOf("product_batch", "batch_no", "EARLY"), "B");
  const auto editPurchase = [&](json edited) {
    const json doc = shop.query("loadDocument", {{"id", forA}});
    edited["lineId"] = doc["lines"][0]["id"];
    shop.clock.ms += 1;
    return errorKey([&] {
      shop.command("editorUpdateIssued", {{"id", forA},
                                          {"input",
                                           {{"type", "purchase"},
                                            {"partyId", doc["partyId"]},
                                            {"issueDate", doc["issueDate"]},
                                            {"discountLevel", doc["discountLevel"]},
                                            {"note", "checked"},
                                            {"lines", json::array({edited})}}},
                                          {"version", doc["version"]},
                                          {"payments", json::object()},
                                          {"commission", nullptr}});
    });
  };
  EXPECT_EQ(editPurchase(line("lot", 2, 100, {{"batch", early}, {"partnerId", a}})), "");
  EXPECT_EQ(ownerOf("product_batch", "batch_no", "EARLY"), "B");
  EXPECT_EQ(holdings("lot"), "shop 0 A 0 B 5");
  const std::string before = tables();
  EXPECT_EQ(editPurchase(line("lot", 3, 100, {{"batch", early}, {"partnerId", a}})),
            "partner.batch_owner");
  EXPECT_EQ(tables(), before);

  // An adjustment naming no owner, and a count by batch, add to B's batch: B's units.
  shop.clock.ms += 1;
  shop.command("adjustStockSave", {{"occurredOn", "2026-02-01"},
                                   {"lines",
                                    {{{"productId", "lot"},
                                      {"qty", 1000},
                                      {"unitCost", 100},
                                      {"batch", {{"entry", early}}}}}}});
  EXPECT_EQ(holdings("lot"), "shop 0 A 0 B 6");
  const std::string earlyId =
      shop.db().get("SELECT id FROM product_batch WHERE batch_no = 'EARLY'")->get<std::string>(0);
  shop.clock.ms += 1;
  shop.command(
      "stockTakeApply",
      {{"occurredOn", "2026-02-02"},
       {"counts",
        {{{"productId", "lot"}, {"batches", {{{"batchId", earlyId}, {"counted", 8000}}}}}}}});
  EXPECT_EQ(holdings("lot"), "shop 0 A 0 B 8");

  // The shop's own batch, sold partly from B's holding, comes back to each as it was sold.
  issued(shop, "purchase", "acme",
         {line("lot", 3, 100, {{"batch", {{"batchNo", "SOON"}, {"expiryOn", "2026-03-01"}}}})},
         test::dated("2026-02-03"));
  shop.clock.ms += 1;
  shop.command("productMoveToPartner", {{"productId", "lot"}, {"partnerId", b}, {"qty", 2000}});
  EXPECT_EQ(holdings("lot"), "shop 1 A 0 B 10");
  const std::string sale =
      issued(shop, "invoice", "alice", {line("lot", 3, 900)}, test::dated("2026-02-04"));
  EXPECT_EQ(parts(sale), "B sale -2 @100 full:0\n");
  EXPECT_EQ(holdings("lot"), "shop 0 A 0 B 8");
  issued(shop, "sales_return", "alice", {line("lot", 3, 900, {{"sourceLineId", firstLine(sale)}})},
         test::dated("2026-02-05", {{"sourceDocumentId", sale}}));
  EXPECT_EQ(holdings("lot"), "shop 1 A 0 B 10");
}

// Adjustments and stock takes split their owners as documents do: stock in to the owner
// named, stock out from that owner or else from the shop's own units alone, partners' parts
// at their own average cost and with no share rule.
TEST_F(Owners, AdjustmentsAndStockTakesMoveAPartnersHoldingThroughTheSplit) {
  const std::string c = partner("C", {{"kind", "commission"}, {"bp", 1500}});
  const auto adjust = [&](json lineArgs) {
    shop.clock.ms += 1;
    shop.command("adjustStockSave", {{"occurredOn", "2026-02-01"}, {"lines", {lineArgs}}});
  };
  const auto count = [&](json countArgs) {
    shop.clock.ms += 1;
    return shop.command("stockTakeApply", {{"occurredOn", "2026-02-02"}, {"counts", {countArgs}}});
  };
  const auto ownerParts = [&](const char* kind) {
    std::ostringstream out;
    for (const data::Row& row :
         shop.db().all("SELECT p.name, om.qty, om.unit_cost, om.rule_kind FROM stock_owner_move om "
                       "JOIN stock_movement m ON m.id = om.movement_id JOIN partner p ON "
                       "p.id = om.partner_id WHERE m.kind = ?1 AND om.voided_at IS NULL "
                       "ORDER BY om.rowid",
                       kind)) {
      out << row.get<std::string>(0) << " " << row.get<std::int64_t>(1) / 1000 << " @"
          << row.get<std::int64_t>(2) << (row.isNull(3) ? "" : " rule") << "\n";
    }
    return out.str();
  };
  shop.clock.ms += 60LL * 86400000;  // the counts are not dated after today
  buy("gem", 2, std::nullopt, "2026-01-02");
  adjust({{"productId", "gem"}, {"qty", 4000}, {"unitCost", 300}, {"partnerId", c}});
  adjust({{"productId", "gem"}, {"qty", -1000}, {"partnerId", c}});
  EXPECT_EQ(holdings("gem"), "shop 2 A 0 B 0 C 3");
  // The ledger's average is (200 + 1200) / 6; C's own units cost 300.
  EXPECT_EQ(ownerParts("adjustment"), "C 4 @300\nC -1 @300\n");

  // Counted one more for C at the day's average, then two fewer taken from C.
  EXPECT_EQ(count({{"productId", "gem"}, {"counted", 6000}, {"partnerId", c}}),
            json({{"posted", 1}}));
  EXPECT_EQ(count({{"productId", "gem"}, {"counted", 4000}, {"partnerId", c}}),
            json({{"posted", 1}}));
  // In at the ledger's average, 1400 / 6; out at C's own, (900 + 233) / 4.
  EXPECT_EQ(ownerParts("stock_take"), "C 1 @233\nC -2 @283\n");
  EXPECT_EQ(holdings("gem"), "shop 2 A 0 B 0 C 2");

  // Refusals, each leaving the tables as they were: stock out without an owner takes only
  // the shop's own units, and a partner gives no more than it holds.
  const std::string before = tables();
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* key;
  };
  const Case cases[] = {
      {"an adjustment out of more than the shop's own",
       [&] {
         adjust({{"productId", "gem"}, {"qty", -3000}});
       },
       "partner.short"},
      {"an adjustment out of more than C holds",
       [&] {
         adjust({{"productId", "gem"}, {"qty", -3000}, {"partnerId", c}});
       },
       "partner.pick_exceeds"},
      {"a count three short without an owner",
       [&] {
         count({{"productId", "gem"}, {"counted", 1000}});
       },
       "partner.short"},
      {"a count for a partner that is not there",
       [&] {
         count({{"productId", "gem"}, {"counted", 5000}, {"partnerId", "nobody"}});
       },
       "partner.not_found"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(errorKey(k.run), k.key);
    EXPECT_EQ(tables(), before);
  }
  // An archived partner holds nothing: no stock is entered for one, and nothing changes.
  const std::string d = partner("D");
  shop.command("partnerArchive", {{"id", d}});
  const auto beforeArchived = tables();
  EXPECT_EQ(errorKey([&] {
              adjust({{"productId", "gem"}, {"qty", 1000}, {"unitCost", 300}, {"partnerId", d}});
            }),
            "partner.not_found");
  EXPECT_EQ(tables(), beforeArchived);
  EXPECT_EQ(holdings("gem"), "shop 2 A 0 B 0 C 2 D 0");
  // The stock value view reads the same holdings.
  const json value = shop.query("stockValueProducts", {{"search", "gem"}});
  EXPECT_EQ(value["rows"][0]["owners"][1]["qty"], 2000);
  EXPECT_EQ(value["rows"][0]["owners"][1]["name"], "C");
}

// With the setting on, the batch product's lots carry owners that steer its sales and returns.
TEST_P(OwnersOfLots, RandomRunKeepsHoldingsInStepWithOnHand) {
  shop.setSetting("partnerFollowsLots", GetParam());
  std::mt19937 random(20261215);
  auto pickOne = [&](int n) {
    return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(random));
  };
  const std::string owners[] = {"", a, b};
  const char* products[] = {"gem", "ore", "lot"};
  std::vector<std::string> issuedDocs;

  auto check = [&](const std::string& step) {
    SCOPED_TRACE(step);
    // No live part outlives its movement, and each movement's parts stay within it.
    EXPECT_EQ(shop.db()
                  .get("SELECT count(*) FROM stock_owner_move om JOIN stock_movement m ON m.id = "
                       "om.movement_id "
                       "WHERE om.voided_at IS NULL AND m.voided_at IS NOT NULL")
                  ->get<std::int64_t>(0),
              0);
    for (const data::Row& row : shop.db().all("SELECT m.qty, sum(om.qty) FROM stock_owner_move om "
                                              "JOIN stock_movement m ON m.id = om.movement_id "
                                              "WHERE om.voided_at IS NULL GROUP BY m.id")) {
      const std::int64_t moved = row.get<std::int64_t>(0);
      const std::int64_t owned = row.get<std::int64_t>(1);
      EXPECT_TRUE(moved > 0 ? owned > 0 && owned <= moved : owned < 0 && owned >= moved)
          << moved << " " << owned;
    }
    for (const char* product : products) {
      data::Quantity held = 0;
      for (const PartnerHolding& h : partnerHoldings(shop, product)) {
        EXPECT_GE(h.available, 0) << product;
        held += h.available;
      }
      EXPECT_GE(shopHolding(shop, product), 0) << product;
      EXPECT_LE(held, inventory::onHandOf(shop, product)) << product;
      // The shop's own units replayed from scratch through the costed movements agree.
      EXPECT_EQ(shopOnlyValue(shop, product).qty, shopHolding(shop, product)) << product;
    }
    EXPECT_EQ(maintainedHoldings(), replayedHoldings());
  };

  for (int step = 0; step < 120; ++step) {
    const int what = pickOne(6);
    std::string label = "step " + std::to_string(step);
    std::string id;
    std::function<void()> run;
    const char* product = products[pickOne(3)];
    if (what == 0) {
      const std::string& owner = owners[pickOne(3)];
      json extra = json::object();
      if (!owner.empty()) extra["partnerId"] = owner;
      if (product == std::string("lot")) {
        const int batch = 1 + pickOne(3);
        extra["batch"] = {{"batchNo", "L" + std::to_string(batch)},
                          {"expiryOn", "2026-0" + std::to_string(3 + batch) + "-01"}};
      }
      id = test::makeDraft(shop, "purchase", "acme",
                           {line(product, 1 + pickOne(4), 100 + 10 * pickOne(5), extra)},
                           test::dated("2026-01-0" + std::to_string(1 + pickOne(9))));
      label += " purchase";
    } else if (what == 1) {
      id = test::makeDraft(shop, "invoice", "alice", {line(product, 1 + pickOne(5), 900)},
                           test::dated("2026-02-0" + std::to_string(1 + pickOne(9))));
      label += " invoice";
    } else if (what == 2) {
      // Picked by the run's own generator, never SQLite's random(), so the run is the same
      // whatever ran before it in the process.
      const std::int64_t soldLines =
          shop.db()
              .get(
                  "SELECT count(*) FROM document_line l JOIN document d ON d.id = l.document_id "
                  "WHERE d.type = 'invoice' AND d.status = 'issued'")
              ->get<std::int64_t>(0);
      if (soldLines == 0) continue;
      auto sold = shop.db().get(
          "SELECT l.id, l.document_id, l.product_id, l.qty FROM document_line l JOIN document d ON "
          "d.id = l.document_id "
          "WHERE d.type = 'invoice' AND d.status = 'issued' ORDER BY l.rowid LIMIT 1 OFFSET ?1",
          static_cast<std::int64_t>(pickOne(static_cast<int>(soldLines))));
      if (!sold) continue;
      id = test::makeDraft(
          shop, "sales_return", "alice",
          {line(sold->get<std::string>(2).c_str(),
                1 + pickOne(static_cast<int>(sold->get<std::int64_t>(3) / 1000)), 900,
                {{"sourceLineId", sold->get<std::string>(0)}})},
          test::dated("2026-03-01", {{"sourceDocumentId", sold->get<std::string>(1)}}));
      label += " return";
    } else if (what == 3) {
      const std::int64_t sales =
          shop.db()
              .get("SELECT count(*) FROM document WHERE type = 'invoice' AND status = 'issued'")
              ->get<std::int64_t>(0);
      if (sales == 0) continue;
      auto sale = shop.db().get(
          "SELECT id FROM document WHERE type = 'invoice' AND status = 'issued' ORDER BY rowid "
          "LIMIT 1 OFFSET ?1",
          static_cast<std::int64_t>(pickOne(static_cast<int>(sales))));
      if (!sale) continue;
      const std::string saleId = sale->get<std::string>(0);
      const std::int64_t units = 1 + pickOne(4);
      run = [this, saleId, units, product] {
        const json doc = shop.query("loadDocument", {{"id", saleId}});
        json edited = line(product, units, 900);
        if (doc["lines"][0]["productId"] == product) edited["lineId"] = doc["lines"][0]["id"];
        shop.command("editorUpdateIssued", {{"id", saleId},
                                            {"input",
                                             {{"type", "invoice"},
                                              {"partyId", doc["partyId"]},
                                              {"issueDate", doc["issueDate"]},
                                              {"discountLevel", doc["discountLevel"]},
                                              {"lines", json::array({edited})}}},
                                            {"version", doc["version"]},
                                            {"payments", json::object()},
                                            {"commission", nullptr}});
      };
      label += " edit";
    } else if (what == 4) {
      const std::string partner = owners[1 + pickOne(2)];
      const std::int64_t qty = (pickOne(2) == 0 ? 1 : -1) * 1000 * (1 + pickOne(2));
      run = [this, partner, qty, product] {
        shop.command("productMoveToPartner",
                     {{"productId", product}, {"partnerId", partner}, {"qty", qty}});
      };
      label += " move";
    } else {
      if (issuedDocs.empty()) continue;
      const std::string doc = issuedDocs[pickOne(static_cast<int>(issuedDocs.size()))];
      run = [this, doc] {
        shop.command("docCancel", {{"id", doc}, {"purpose", "cancel"}, {"mode", nullptr}});
      };
      label += " cancel";
    }
    if (!run) run = [this, id] { shop.command("docIssue", {{"id", id}}); };
    shop.clock.ms += 1;
    const std::string before = tables();
    const std::string key = errorKey(run);
    if (key.empty()) {
      if (!id.empty()) issuedDocs.push_back(id);
    } else {
      EXPECT_EQ(tables(), before) << label << " refused " << key;
      if (!id.empty()) shop.command("dropDraft", {{"id", id}});
    }
    check(label + (key.empty() ? "" : " refused " + key));
  }
  // With the setting on, the run bought batches for partners, and sold from them.
  if (GetParam()) {
    EXPECT_GT(shop.db()
                  .get("SELECT count(*) FROM stock_owner_move om JOIN stock_movement m ON m.id = "
                       "om.movement_id JOIN document_line_batch lb ON lb.line_id = "
                       "m.document_line_id JOIN product_batch b ON b.id = lb.batch_id "
                       "WHERE m.kind = 'sale' AND b.partner_id = om.partner_id")
                  ->get<std::int64_t>(0),
              0);
  }
  // The run went through partners' sales and returns, not only the shop's.
  for (const char* kind : {"sale", "sale_return", "purchase"}) {
    EXPECT_GT(shop.db()
                  .get("SELECT count(*) FROM stock_owner_move om JOIN stock_movement m ON m.id = "
                       "om.movement_id "
                       "WHERE m.kind = ?1 AND om.voided_at IS NULL",
                       kind)
                  ->get<std::int64_t>(0),
              0)
        << kind;
  }
}

INSTANTIATE_TEST_SUITE_P(Setting, OwnersOfLots, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "StockFollowsLots" : "StockDoesNotFollowLots";
                         });

// The owner column and the "Profit and partner stock" card of an invoice's page, as text:
// each line's owners, then the figures ("figures hidden" when they are not given).
std::string ownershipText(TestShop& shop, const std::string& documentId) {
  const json o = shop.query("docDetail", {{"id", documentId}})["ownership"];
  if (o.is_null()) return "none";
  std::ostringstream out;
  for (const data::Row& row : shop.db().all(
           "SELECT id, line_no FROM document_line WHERE document_id = ?1 ORDER BY line_no",
           documentId)) {
    const std::string id = row.get<std::string>(0);
    if (!o["lines"].contains(id)) continue;
    out << "line " << row.get<std::int64_t>(1) << ":";
    for (const json& mark : o["lines"][id]) {
      out << " " << mark["name"].get<std::string>() << "[" << mark["slot"] << "] "
          << mark["qty"].get<std::int64_t>() / 1000;
    }
    out << "\n";
  }
  const json& f = o["figures"];
  if (f.is_null()) return out.str() + "figures hidden\n";
  out << "sales " << f["sales"] << " cost " << f["cost"] << " profit " << f["profit"] << " margin "
      << f["marginBp"] << " missing " << f["costMissing"] << "\n";
  for (const json& share : f["shares"])
    out << "share " << share["name"].get<std::string>() << " " << share["amount"] << "\n";
  for (const json& stock : f["partnerStock"])
    out << "stock " << stock["name"].get<std::string>() << " " << stock["value"] << "\n";
  return out.str();
}

TEST_F(Owners, AnInvoicePageShowsWhoseUnitsWereSoldAndWhatEachMade) {
  standardStock();
  // Ore bought without a cost: its sale has no cost to show.
  issued(shop, "purchase", "acme", {line("ore", 1, 0)}, test::dated("2026-01-02"));
  const std::string sale = issued(shop, "invoice", "alice",
                                  {line("gem", 4, 1000),
                                   line("ore", 1, 700),
                                   {{"description", "Fitting"}, {"qty", 1000}, {"rate", 500}}},
                                  test::dated("2026-03-10"));
  // Shop 2 then B 2 (B is the second partner: colour slot 1). B's rule is "full": its 2 units
  // sold for 2000 and cost it 200. The shop has the rest of 5200 − 400.
  EXPECT_EQ(ownershipText(shop, sale),
            "line 1: Shop[-1] 2 B[1] 2\n"
            "line 2: Shop[-1] 1\n"
            "sales 5200 cost 400 profit 4800 margin 9231 missing 1\n"
            "share Shop 3000\n"
            "share B 1800\n"
            "stock B 100\n");

  // Someone who may not see reports gets the owners but not the figures.
  shop.accessRule = [](std::string_view permission) {
    if (permission == "reports.view") throw data::DomainError("permission.denied", "No access");
  };
  EXPECT_EQ(ownershipText(shop, sale),
            "line 1: Shop[-1] 2 B[1] 2\nline 2: Shop[-1] 1\nfigures hidden\n");
  shop.accessRule = nullptr;

  // A commission partner keeps its sale less the shop's 10%; a sale from the shop alone
  // has no owner column; drafts and other kinds have no card.
  const std::string c = partner("C", {{"kind", "commission"}, {"bp", 1000}});
  buy("ore", 2, c, "2026-03-11");
  const std::string fromC =
      issued(shop, "invoice", "alice", {line("ore", 2, 1000)}, test::dated("2026-03-12"));
  EXPECT_EQ(ownershipText(shop, fromC),
            "line 1: C[2] 2\n"
            "sales 2000 cost 200 profit 1800 margin 9000 missing 0\n"
            "share Shop 200\nshare C 1600\nstock C 0\n");
  buy("gem", 1, std::nullopt, "2026-03-12");
  const std::string own =
      issued(shop, "invoice", "alice", {line("gem", 1, 1000)}, test::dated("2026-03-12"));
  EXPECT_EQ(ownershipText(shop, own),
            "sales 1000 cost 100 profit 900 margin 9000 missing 0\nshare Shop 900\n");
  EXPECT_EQ(ownershipText(shop, test::makeDraft(shop, "invoice", "alice", {line("gem", 1, 1000)},
                                                test::dated("2026-03-12"))),
            "none");
  EXPECT_EQ(ownershipText(shop, issued(shop, "purchase", "acme", {line("gem", 1, 100)},
                                       test::dated("2026-03-12"))),
            "none");
}

}  // namespace
}  // namespace vorn::areas::partner_stock
