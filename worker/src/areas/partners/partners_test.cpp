// Partners and their accounts on a real shop file: the share rule, the account read from
// sales, returns and entries, the opening balance, settlements, archiving, the list and
// the statement in its message and file forms.
#include <gtest/gtest.h>

#include "areas/partner_stock/services.hpp"
#include "areas/partners/account.hpp"
#include "data/dates.hpp"
#include "data/display_format.hpp"
#include "data/domain_error.hpp"
#include "testing/document_drafts.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::partners {
namespace {

using nlohmann::json;
using test::errorKey;
using test::issued;
using test::line;
using test::TestShop;

// Checks the share rule as a plain calculation, then drives the partner commands and queries
// against a test shop. The fixture loads one client, one supplier and one stock product, and its
// helpers add partners and turn entries and accounts into text that is compared in one go. Within
// a test the steps build on the rows left by earlier ones, so moving a step changes what later
// ones expect.
TEST(ShareRule, WhatTheShopKeeps) {
  struct Case {
    const char* kind;
    std::int64_t bp;
    data::Money sale;
    data::Money cost;
    data::Money shop;
  };
  // Commission is taken from the sale and ignores the cost: 123456 at 1000 bp is 12345.6, rounded
  // to 12346. Profit share is taken from sale less cost: 10000 - 4000 = 6000, and half of that is
  // 3000.
  const Case cases[] = {
      {"commission", 1000, 123456, 0, 12346},     // 10 % of 1,234.56, the partner is due 1,111.10
      {"profit_share", 5000, 10000, 12000, 0},    // below cost: the shop keeps nothing
      {"profit_share", 5000, 10000, 4000, 3000},  // half the profit
      {"full", 0, 10000, 4000, 0},
      {"commission", 3333, 1, 0, 0},  // half a minor unit and less rounds to nothing
      {"commission", 5000, 1, 0, 1},  // exactly half rounds up
  };
  for (const Case& c : cases) {
    EXPECT_EQ(partner_stock::shopKeeps(c.kind, c.bp, c.sale, c.cost), c.shop)
        << c.kind << " " << c.bp << " " << c.sale;
  }
}

class Partners : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.load(
        "party alice client\n"
        "party acme supplier\n"
        "product gem stock\n");
    shop.db().run("UPDATE organization SET allow_negative_stock = 0 WHERE id = ?1", shop.orgId());
  }
  json save(json args) {
    // Moves the test clock on, so that two saves in a row do not run at the same millisecond.
    shop.clock.ms += 1;
    return shop.command("partnerSave", args);
  }
  // The padded phone and the blank note are there to be trimmed: they should be stored as
  // "0771234567" and null. Without an opening argument no opening entry is written.
  std::string add(const char* name, json rule = {{"kind", "full"}, {"bp", 0}},
                  json opening = nullptr) {
    return save({{"existingId", nullptr},
                 {"partner",
                  {{"name", name}, {"phone", " 0771234567 "}, {"note", " "}, {"rule", rule}}},
                 {"opening", opening},
                 {"previous", nullptr}})
        .get<std::string>();
  }
  // Live and all entries of a partner: "kind amount on" per live one, then "(n in all)".
  std::string entries(const std::string& partnerId) {
    // The count takes in voided rows, so it shows whether a save wrote anything: one live line
    // with "(2 in all)" means an earlier entry was voided and replaced.
    std::string out;
    for (const data::Row& row :
         shop.db().all("SELECT kind, amount, entry_on FROM partner_entry WHERE partner_id = ?1 AND "
                       "voided_at IS NULL ORDER BY rowid",
                       partnerId)) {
      out += row.get<std::string>(0) + " " + std::to_string(row.get<std::int64_t>(1)) + " " +
             row.get<std::string>(2) + "\n";
    }
    return out + "(" +
           std::to_string(
               shop.db()
                   .get("SELECT count(*) FROM partner_entry WHERE partner_id = ?1", partnerId)
                   ->get<std::int64_t>(0)) +
           " in all)";
  }
  // Prints one row per account line, with "-" for a missing ref, then the totals in a fixed order.
  // Each total is followed by a space, so the expected text ends in one too.
  std::string accountText(const json& account) {
    std::string out;
    for (const json& l : account["lines"]) {
      out += l["on"].get<std::string>() + " " + l["kind"].get<std::string>() + " " +
             (l["ref"].is_null() ? "-" : l["ref"].get<std::string>()) + " (" +
             l["text"].get<std::string>() + ") +" +
             std::to_string(l["dueToPartner"].get<std::int64_t>()) + " -" +
             std::to_string(l["owedByPartner"].get<std::int64_t>()) + "\n";
    }
    for (const char* key : {"sales", "shopShare", "costs", "paid", "received", "openingEntries",
                            "balance", "unpaidByCustomers"}) {
      out += std::string(key) + "=" + std::to_string(account[key].get<std::int64_t>()) + " ";
    }
    return out;
  }

  TestShop shop;
};

// One sale is followed through mixed ownership, a change of the share rule and a return, and is
// then read both as an account and as Partner Sales rows.
TEST_F(Partners, TheAccountValuesSalesByTheLineAndReturnsByTheRuleOfTheSale) {
  const std::string c = add("Cara", {{"kind", "commission"}, {"bp", 1000}});
  issued(shop, "purchase", "acme", {line("gem", 2, 100)}, test::dated("2026-01-02"));
  // The partnerId on the line makes these 3 units Cara's, and their cost of 3 x 100 = 300 is
  // charged to her as stock_cost.
  const std::string bought =
      issued(shop, "purchase", "acme", {line("gem", 3, 100, {{"partnerId", c}})},
             test::dated("2026-01-03"));
  // 5 units at 100.00: the shop's 2 first, then Cara's 3, worth 300.00 of the line's 500.00.
  const std::string sale =
      issued(shop, "invoice", "alice", {line("gem", 5, 10000)}, test::dated("2026-01-10"));
  // The rule changes between the sale and the return. The return must still use the 10 percent of
  // the sale, giving 10000 - 1000 = 9000; under the new full rule it would be 10000. The name,
  // phone and note are not sent and must stay.
  save({{"existingId", c}, {"partner", {{"rule", {{"kind", "full"}, {"bp", 0}}}}}});
  const std::string saleLine = shop.db()
                                   .get("SELECT id FROM document_line WHERE document_id = ?1", sale)
                                   ->get<std::string>(0);
  // The return names the sale's line, which ties it to the share rule that applied then.
  issued(shop, "sales_return", "alice", {line("gem", 1, 10000, {{"sourceLineId", saleLine}})},
         test::dated("2026-01-11", {{"sourceDocumentId", sale}}));
  const std::string number = [&](const std::string& id) {
    return shop.db().get("SELECT number FROM document WHERE id = ?1", id)->get<std::string>(0);
  }(bought);
  const json page = shop.query("partnerPage", {{"id", c}});
  const std::string saleNo =
      shop.db().get("SELECT number FROM document WHERE id = ?1", sale)->get<std::string>(0);
  const std::string returnNo =
      shop.db().get("SELECT number FROM document WHERE type = 'sales_return'")->get<std::string>(0);
  // The balance is 27000 due for the sale, less 300 for the stock and 9000 for the return: 17700.
  // Sales are 30000 - 10000 = 20000, and the shop's share is 3000 - 1000 = 2000.
  EXPECT_EQ(
      accountText(page["account"]),
      "2026-01-03 stock_cost " + number + " (gem) +0 -300\n" +  //
          "2026-01-10 sale " + saleNo + " (gem) +27000 -0\n" +  // 300.00 less the shop's 10 %
          "2026-01-11 sale_return " + returnNo + " (gem) +0 -9000\n" +
          "sales=20000 shopShare=2000 costs=300 paid=0 received=0 openingEntries=0 balance=17700 "
          "unpaidByCustomers=27000 ");
  // The returned unit is Cara's again, at its cost of 100. Quantities count thousandths, so one
  // unit is 1000.
  EXPECT_EQ(page["stock"],
            json::array({{{"productId", "gem"}, {"name", "gem"}, {"qty", 1000}, {"value", 100}}}));
  EXPECT_EQ(page["partner"]["phone"], "0771234567");
  EXPECT_EQ(page["partner"]["note"], nullptr);

  // The Partner Sales rows of the same sale and return, by period.
  const auto sales = [&](const char* from, const char* to, bool byProduct) {
    std::string out;
    for (const partner_stock::PartnerSalesRow& row :
         partner_stock::partnerSalesRows(shop, from, to, byProduct)) {
      out += row.partnerName + " " + row.productName + " " + std::to_string(row.qty) + " " +
             std::to_string(row.sales) + " " + std::to_string(row.due) + " " +
             std::to_string(row.shopShare) + "\n";
    }
    return out;
  };
  // January holds both moves: 3000 - 1000 in quantity and 27000 - 9000 due. Without byProduct the
  // product name is empty, which leaves two spaces after "Cara".
  EXPECT_EQ(sales("2026-01-01", "2026-01-31", false), "Cara  2000 20000 18000 2000\n");
  // The period ends the day before the return, so the sale stands in full; its last day, the 10th,
  // is included.
  EXPECT_EQ(sales("2026-01-01", "2026-01-10", true), "Cara gem 3000 30000 27000 3000\n");
  EXPECT_EQ(sales("2026-02-01", "2026-02-28", true), "");
}

TEST_F(Partners, TheOpeningIsOneLiveEntryKeptByTheStoredOpeningNotThePagesCopy) {
  const std::string p = add("Piet", {{"kind", "full"}, {"bp", 0}},
                            {{"amount", 0}, {"way", "owed_by_partner"}, {"on", "2026-01-05"}});
  EXPECT_EQ(entries(p), "(0 in all)");
  // The partner object is empty, so these saves leave name and rule as they are. The previous
  // argument plays the page's copy of the opening, which partnerSave does not read.
  const auto opening = [&](json amount, json way, const char* on, json previous = nullptr) {
    save({{"existingId", p},
          {"partner", json::object()},
          {"opening", {{"amount", amount}, {"way", way}, {"on", on}}},
          {"previous", previous}});
  };
  opening(5000, "due_to_partner", "2026-01-10");
  // Saving the same opening again must return early, so the count below stays at 1.
  opening(5000, "due_to_partner", "2026-01-10");
  EXPECT_EQ(entries(p), "opening_due_to_partner 5000 2026-01-10\n(1 in all)");
  // A new amount keeps the date the opening was first entered on.
  opening(7000, nullptr, "2026-02-01");
  // The way was sent as null and is taken from the live opening; the given date of 2026-02-01 is
  // ignored.
  EXPECT_EQ(entries(p), "opening_due_to_partner 7000 2026-01-10\n(2 in all)");
  // A form loaded before that change still believes the opening is 5000: saving 5000 from
  // it changes the opening back instead of being taken for "nothing changed".
  opening(5000, "due_to_partner", "2026-01-10",
          {{"amount", 5000}, {"way", "due_to_partner"}, {"on", "2026-01-10"}});
  EXPECT_EQ(entries(p), "opening_due_to_partner 5000 2026-01-10\n(3 in all)");
  EXPECT_EQ(shop.query("partnerForm", {{"id", p}})["opening"],
            json({{"amount", 5000}, {"way", "due_to_partner"}, {"on", "2026-01-10"}}));
  // Voiding the opening entry takes it out of the account and the form.
  const std::string openingId =
      shop.db().get("SELECT id FROM partner_entry WHERE voided_at IS NULL")->get<std::string>(0);
  shop.command("partnerVoidEntry", {{"id", openingId}});
  EXPECT_EQ(shop.query("partnerForm", {{"id", p}})["opening"], nullptr);
  EXPECT_EQ(shop.query("partnerPage", {{"id", p}})["account"]["balance"], 0);
  // With no live opening left, an amount of 0 has nothing to void or write, so the count stays at
  // 3.
  opening(0, "owed_by_partner", "2026-03-01");
  EXPECT_EQ(entries(p), "(3 in all)");
  // A negative amount is not taken for "no opening": it gets past the early return and is refused
  // by amountArg.
  EXPECT_EQ(errorKey([&] { opening(-5, "due_to_partner", "2026-03-01"); }),
            "payment.invalid_amount");
  // The amount is valid here; the unknown way is what fails, under the same error key.
  EXPECT_EQ(errorKey([&] { opening(5, "sideways", "2026-03-01"); }), "payment.invalid_amount");
}

TEST_F(Partners, SettlementsVoidsArchiveAndTheList) {
  EXPECT_EQ(shop.query("partnerCount"), 0);
  const std::string p = add("Piet");
  add("anna");
  EXPECT_EQ(shop.query("partnerCount"), 2);
  // Trimmed and folded, this is the name Piet already has.
  EXPECT_EQ(errorKey([&] { add(" PIET "); }), "partner.name_taken");
  EXPECT_EQ(errorKey([&] { add("  "); }), "partner.name_required");
  EXPECT_EQ(errorKey([&] {
              // One above the limit of 10000, which itself is allowed.
              add("Kim", {{"kind", "commission"}, {"bp", 10001}});
            }),
            "partner.rule_invalid");
  EXPECT_EQ(errorKey([&] { add("Kim", {{"kind", "half"}, {"bp", 10}}); }), "partner.rule_invalid");

  shop.clock.ms += 1;
  const std::string paid = shop.command("partnerSettle", {{"partnerId", p},
                                                          {"amount", 2500},
                                                          {"way", "paid_to_partner"},
                                                          {"on", "2026-01-05"},
                                                          {"methodId", nullptr},
                                                          {"note", "  cash  "},
                                                          {"slipUri", ""}})
                               .get<std::string>();
  // Piet holds no stock, so the balance of -2500 alone must block the archiving.
  EXPECT_EQ(errorKey([&] { shop.command("partnerArchive", {{"id", p}}); }), "partner.in_use");
  json list = shop.query("partnerList", {{"search", ""}, {"archived", false}});
  EXPECT_EQ(list["rows"].size(), 2u);
  // The name order ignores case here: compared byte by byte, "Piet" would come before "anna".
  EXPECT_EQ(list["rows"][0]["name"], "anna");
  EXPECT_EQ(list["rows"][1]["balance"], -2500);
  EXPECT_EQ(list["rows"][1]["lastOn"], "2026-01-05");

  shop.command("partnerVoidEntry", {{"id", paid}});
  const json voidedAt =
      shop.db().get("SELECT voided_at FROM partner_entry WHERE id = ?1", paid)->toJson();
  // A second void that wrote again would now store a later time, so an equal voided_at proves that
  // the first one was kept.
  shop.clock.ms += 1000;
  shop.command("partnerVoidEntry", {{"id", paid}});
  EXPECT_EQ(shop.db().get("SELECT voided_at FROM partner_entry WHERE id = ?1", paid)->toJson(),
            voidedAt);

  // With the payment voided the balance is back at 0, and archiving goes through.
  shop.command("partnerArchive", {{"id", p}});
  EXPECT_EQ(
      errorKey([&] {
        // The amount, way and date are valid, so the refusal comes from the archived partner,
        // which is reported like a missing one.
        shop.command(
            "partnerSettle",
            {{"partnerId", p}, {"amount", 1}, {"way", "paid_to_partner"}, {"on", "2026-01-06"}});
      }),
      "partner.not_found");
  // "i" is found in Piet but not in anna, so the archived partner is the one row expected.
  list = shop.query("partnerList", {{"search", "i"}, {"archived", true}});
  EXPECT_EQ(list["hasArchived"], true);
  ASSERT_EQ(list["rows"].size(), 1u);
  EXPECT_EQ(list["rows"][0]["archived"], true);
  EXPECT_EQ(shop.query("partnerList", {{"search", ""}, {"archived", false}})["rows"].size(), 1u);
  EXPECT_EQ(shop.query("partnerCount"), 1);  // the archived partner is left out
  // Archiving freed the name, so a second Piet can be added, and that one then blocks the return
  // of the first.
  add("Piet");
  EXPECT_EQ(errorKey([&] { shop.command("partnerRestore", {{"id", p}}); }), "partner.name_taken");
}

// An opening of 10000 due to the partner less 2500 paid leaves 7500, which the message must give
// as the total to pay.
TEST_F(Partners, TheStatementAsAMessageAndAsFiles) {
  const std::string p = add("Piet", {{"kind", "full"}, {"bp", 0}},
                            {{"amount", 10000}, {"way", "due_to_partner"}, {"on", "2026-01-01"}});
  shop.command("partnerSettle", {{"partnerId", p},
                                 {"amount", 2500},
                                 {"way", "paid_to_partner"},
                                 {"on", "2026-01-05"},
                                 {"note", "April"}});
  const json page = shop.query("partnerPage", {{"id", p}});
  // The expected amounts go through the same formatter as the message, so the test does not fix
  // the money format.
  const auto money = [](data::Money m) { return data::formatMoneyText(m); };
  EXPECT_EQ(page["whatsapp"]["phone"], "0771234567");
  EXPECT_EQ(page["whatsapp"]["text"],
            "*My business*\n\nDear Piet,\n\nHere is your account summary as of " +
                data::formatDateText(data::todayIso(shop.clock)) +
                ".\n\nOpening balance to pay you: " + money(10000) +
                "\nPaid to you: " + money(2500) + "\n\n*Total to pay you: " + money(7500) +
                "*\n\n_System by VORN POS_");
  const json files = shop.query("partnerStatementFile", {{"id", p}});
  // Both forms are made from one report document, so the same texts must be found in each.
  for (const char* form : {"html", "excel"}) {
    const std::string text = files[form];
    EXPECT_NE(text.find("Piet - Partner Statement"), std::string::npos) << form;
    EXPECT_NE(text.find("Paid to Partner (April)"), std::string::npos) << form;
    EXPECT_NE(text.find("Balance to Pay Partner"), std::string::npos) << form;
  }
  // rfind from position 0 tests for a prefix; the ending is left open because the name is built
  // with the current time.
  EXPECT_EQ(files["fileBase"].get<std::string>().rfind("Piet-Partner-Statement-", 0), 0u);
  // An unknown partner gives a null page, while partnerStatementFile throws partner.not_found for
  // one.
  EXPECT_EQ(shop.query("partnerPage", {{"id", "nobody"}}), nullptr);
}

}  // namespace
}  // namespace vorn::areas::partners
