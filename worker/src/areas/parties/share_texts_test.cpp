/*
 * Checks the chat texts against a shop's database: cleanShareText is called directly with a table
 * of inputs, while document, voucher and account texts are fetched through the docWhatsapp,
 * paymentSummary and partyHub queries. The fixture prepares a named shop with one client, and its
 * helpers write invoices and receipts straight into the tables, so that numbers and dates in the
 * expected texts are fixed. Money is stored in hundredths, so 55100 reads "Rs 551.00". Later steps
 * of a test build on the rows left by earlier ones.
 */
#include "areas/parties/share_texts.hpp"

#include <gtest/gtest.h>

#include "data/dates.hpp"
#include "data/display_format.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::parties {
namespace {

using nlohmann::json;
using test::errorKey;

class ShareTexts : public ::testing::Test {
 protected:
  // The display format is set before anything is formatted, because the expected texts spell out
  // "Rs" and day-first dates. The client's phone is kept as typed, spaces included, and is
  // expected back unchanged.
  void SetUp() override {
    data::applyDisplayFormat("symbol", "comma3", "DD-MM-YYYY");
    shop.db().run("UPDATE organization SET name = 'Corner Shop' WHERE id = ?1", shop.orgId());
    cara = shop.command("partyCreate",
                        {{"kind", "client"}, {"name", "Cara"}, {"phone", "077 123 4567"}})["id"];
  }
  // Writes an issued invoice for the client, numbered "N-" plus the id. It adds no lines and no
  // payment, so the whole total is open until receipt() is called for it.
  void invoice(const std::string& id, const std::string& date, std::int64_t total) {
    shop.db().run(
        "INSERT INTO document (id, org_id, type, number, status, party_id, issue_date, total, "
        "created_at, updated_at) "
        "VALUES (?1, ?2, 'invoice', ?3, 'issued', ?4, ?5, ?6, ?7, ?7)",
        id, shop.orgId(), "N-" + id, cara, date, total, shop.now());
  }
  // Writes a receipt of money coming in, dated 2026-01-02. A null doc makes it an advance, and a
  // null voucher makes it a receipt without a number. Both are tested before a string_view is
  // built, since building one from a null pointer is undefined. Calls sharing a voucher number
  // form one voucher.
  void receipt(const std::string& id, const char* doc, std::int64_t amount, const char* voucher) {
    shop.db().run(
        "INSERT INTO payment (id, org_id, document_id, party_id, direction, kind, method_id, "
        "amount, paid_on, "
        "voucher_no, created_at) VALUES (?1, ?2, ?3, ?4, 'in', 'receipt', "
        "(SELECT id FROM payment_method WHERE name = 'Cash'), ?5, '2026-01-02', ?6, ?7)",
        id, shop.orgId(), doc ? data::Param(std::string_view(doc)) : data::Param(nullptr), cara,
        amount, voucher ? data::Param(std::string_view(voucher)) : data::Param(nullptr),
        shop.now());
  }

  test::TestShop shop;
  std::string cara;
};

TEST(ShareTextCleaning, DashesPictographsAndSpaces) {
  struct Case {
    const char* id;
    std::string in;
    std::string out;
  };
  // The cases pair a removal with the space it leaves behind. Taking the emoji out of "Ann
  // \U0001F600," leaves "Ann ,", so the space before the comma must go as well; the heart with its
  // selector leaves two spaces, which must become one.
  const std::vector<Case> cases = {
      {"en and em dash", "A \u2013 B \u2014 C", "A - B - C"},
      {"emoji at the end with its space", "Thanks \U0001F600", "Thanks"},
      {"emoji before a comma", "Dear Ann \U0001F600,\nBye", "Dear Ann,\nBye"},
      {"sun, heart and selector", "\u2600 Hot \u2764\uFE0F day", "Hot day"},
      {"runs of spaces and tabs", "a  \t b", "a b"},
      {"space before full stop", "Done .", "Done."},
      {"space before a line break", "one \ntwo", "one\ntwo"},
      {"other letters stay", "Ελληνικά  ශ්‍රී",
       "Ελληνικά ශ්‍රී"},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the id tells which
  // one failed.
  for (const Case& c : cases) EXPECT_EQ(cleanShareText(c.in), c.out) << c.id;
}

TEST_F(ShareTexts, ADocumentWithItsLinesPaidAndBalance) {
  // The dash and emoji are put in the party's name to show that stored data is cleaned too, not
  // just the fixed wording.
  shop.command("partyUpdate",
               {{"id", cara}, {"patch", {{"name", "Cara \u2013 Kandy \U0001F600"}}}});
  invoice("i7", "2026-01-05", 55100);
  // Quantities are in thousandths and rates in hundredths: 1500 at 20000 is 1.5 x 200.00 = 300.00,
  // and 2000 at 12550 is 251.00, which add up to the invoice's 551.00. The first description has
  // two lines, of which the text shows the first.
  shop.db().run(
      "INSERT INTO document_line (id, document_id, line_no, description, qty, rate) VALUES "
      "('l1', 'i7', 1, 'Green tea\nloose leaf', 1500, 20000), ('l2', 'i7', 2, 'Cake', 2000, "
      "12550)");
  receipt("p1", "i7", 10000, "R-1");
  const json share = shop.query("docWhatsapp", {{"id", "i7"}});
  EXPECT_EQ(share["phone"], "077 123 4567");
  EXPECT_EQ(
      share["text"],
      "*Corner Shop*\n\nDear Cara - Kandy,\n\nHere are the details of Invoice N-i7 dated "
      "05-01-2026.\n\n"
      "Items\n1. Green tea: 1.5 X Rs 200.00 = Rs 300.00\n2. Cake: 2 X Rs 125.50 = Rs 251.00\n\n"
      "Total: Rs 551.00\nPaid: Rs 100.00\n*Balance due: Rs 451.00*\n\n_System by VORN POS_");

  // The second receipt brings the paid sum to 10000 + 45100 = 55100. A void bill must show its
  // cancelled line and still report what was paid.
  shop.db().run("UPDATE document SET status = 'void' WHERE id = 'i7'");
  receipt("p2", "i7", 45100, "R-2");
  const std::string text = shop.query("docWhatsapp", {{"id", "i7"}})["text"];
  EXPECT_NE(
      text.find("Total: Rs 551.00\n*This bill is cancelled.*\nPaid: Rs 551.00\n*Fully paid*\n"),
      std::string::npos)
      << text;
  EXPECT_EQ(errorKey([&] { shop.query("docWhatsapp", {{"id", "nope"}}); }), "document.not_found");
}

TEST_F(ShareTexts, AVoucherAndTheAccountWithSixUnsettledBills) {
  // A name of blanks counts as no name, so the heading falls back to "VORN POS".
  shop.db().run("UPDATE organization SET name = '  ' WHERE id = ?1", shop.orgId());
  for (int day = 1; day <= 6; ++day)
    invoice("b" + std::to_string(day), "2026-01-0" + std::to_string(day), 1000);
  // One voucher of two rows: 300 against b1 and 200 as an advance. The text must give their sum,
  // 5.00, and then the split. What is left due is 6 x 10.00 - 5.00 = 55.00.
  receipt("p1", "b1", 300, "R-9");
  receipt("p2", nullptr, 200, "R-9");

  EXPECT_EQ(
      shop.query("paymentSummary", {{"key", "v:in:R-9"}})["text"],
      "*VORN POS*\n\nDear Cara,\n\nWe received Rs 5.00 from you on 02-01-2026 by Cash. Thank you.\n"
      "Reference: R-9\nFor: N-b1 Rs 3.00\nKept as advance: Rs 2.00\n\n*Total due from you: Rs "
      "55.00*\n\n"
      "_System by VORN POS_");

  const json hub = shop.query("partyHub", {{"kind", "client"}, {"id", cara}});
  ASSERT_EQ(hub["bills"].size(), 6u);
  // The oldest bill comes first, with 1000 - 300 = 700 open; the advance of 200 does not lower it.
  EXPECT_EQ(hub["bills"][0]["balance"], 700);
  // Both rows of R-9 appear as a single payment.
  EXPECT_EQ(hub["payments"].size(), 1u);
  EXPECT_EQ(hub["payments"][0]["key"], "v:in:R-9");
  // Today is taken from the shop's own clock, so the expected text does not depend on the day the
  // test runs.
  const std::string today = data::formatDateText(data::todayIso(shop.clock));
  // Five bills are listed and the sixth is counted in "and 1 more", yet the total covers all six
  // less the advance.
  EXPECT_EQ(
      hub["whatsapp"]["text"],
      "*VORN POS*\n\nDear Cara,\n\nHere is your account summary as of " + today +
          ".\n\nBills to settle\nN-b1 | 01-01-2026: Rs 7.00\nN-b2 | 02-01-2026: Rs 10.00\n"
          "N-b3 | 03-01-2026: Rs 10.00\nN-b4 | 04-01-2026: Rs 10.00\nN-b5 | 05-01-2026: Rs 10.00\n"
          "and 1 more\n\nRecent payments\nR-9 | 02-01-2026: Rs 5.00\n\n*Total due from you: Rs "
          "55.00*\n\n"
          "_System by VORN POS_");
  EXPECT_EQ(hub["whatsapp"]["phone"], "077 123 4567");
  EXPECT_NE(hub["bills"][5]["whatsapp"]["text"].get<std::string>().find("Invoice N-b6"),
            std::string::npos);

  // An old receipt without a number is known by its place; a voucher whose rows are all
  // reversed is gone.
  receipt("p3", nullptr, 100, nullptr);
  EXPECT_NE(shop.query("paymentSummary", {{"key", "p:p3"}})["text"].get<std::string>().find(
                "Reference: 1\n"),
            std::string::npos);
  shop.db().run("UPDATE payment SET reversed_at = 5 WHERE voucher_no = 'R-9'");
  EXPECT_EQ(errorKey([&] { shop.query("paymentSummary", {{"key", "v:in:R-9"}}); }), "payment.gone");
  EXPECT_EQ(errorKey([&] {
              shop.query("paymentSummary", {{"key", "v:out:R-9"}});
            }),
            "payment.gone");
  EXPECT_EQ(errorKey([&] { shop.query("paymentSummary", {{"key", "p:p1"}}); }), "payment.gone");
}

// Covers the supplier's wording and a client whose balance is below zero.
TEST_F(ShareTexts, SuppliersReadWhatTheShopOwesAndAdvancesReadAsSuch) {
  const std::string mill =
      shop.command("partyCreate", {{"kind", "supplier"}, {"name", "Mill"}})["id"];
  // Written by hand because invoice() is tied to the client and to the invoice type. The purchase
  // has no lines, so the text keeps its "Items" heading with nothing beneath.
  shop.db().run(
      "INSERT INTO document (id, org_id, type, number, status, party_id, issue_date, total, "
      "created_at, updated_at) "
      "VALUES ('pu1', ?1, 'purchase', 'P-1', 'issued', ?2, '2026-01-03', 1000, 1, 1)",
      shop.orgId(), mill);
  const std::string purchase = shop.query("docWhatsapp", {{"id", "pu1"}})["text"];
  EXPECT_NE(
      purchase.find("Purchase P-1 dated 03-01-2026.\n\nItems\n\nTotal: Rs 10.00\nPaid: Rs 0.00\n"
                    "*Balance to pay: Rs 10.00*"),
      std::string::npos)
      << purchase;
  EXPECT_TRUE(shop.query("docWhatsapp", {{"id", "pu1"}})["phone"].is_null());
  const std::string account =
      shop.query("partyHub", {{"kind", "supplier"}, {"id", mill}})["whatsapp"]["text"];
  // With no payments made, the total follows the bills directly, without a payments section.
  EXPECT_NE(account.find("P-1 | 03-01-2026: Rs 10.00\n\n*Total to pay you: Rs 10.00*"),
            std::string::npos)
      << account;

  // With no bills, the receipt takes the client's balance to -2500, which must read as an advance
  // of Rs 25.00 without a minus sign.
  receipt("adv", nullptr, 2500, "R-3");
  const std::string client =
      shop.query("partyHub", {{"kind", "client"}, {"id", cara}})["whatsapp"]["text"];
  EXPECT_NE(
      client.find(
          "Bills to settle\nNo bills waiting\n\nRecent payments\nR-3 | 02-01-2026: Rs 25.00\n\n"
          "*Advance balance: Rs 25.00*"),
      std::string::npos)
      << client;
}

}  // namespace
}  // namespace vorn::areas::parties
