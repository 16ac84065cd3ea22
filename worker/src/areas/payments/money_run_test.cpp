// A long random run of issuing, receiving, vouchers, reversals, edits of issued invoices
// and cancellations against a plain model of the shop: after every step each document's paid amount, each party's
// advance and the stock on hand must be what the model says.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "areas/payments/services.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::payments {
namespace {

using nlohmann::json;
using test::errorKey;
using test::TestShop;

// What the model expects of one invoice. Paid stays between zero and total, as anything above goes
// to the party's advance. A cancelled invoice remains in the list with live false, so later steps
// also try actions on it and expect the refusal.
struct Invoice {
  std::string id;
  std::string party;
  std::int64_t units = 0;
  std::int64_t total = 0;
  std::int64_t paid = 0;
  bool live = true;
};

// Each step picks one action, runs it through the shop's commands and applies the same effect to
// the model by plain arithmetic. The comparison at the end of the loop then reads the database.
// Refused issues and edits continue past it, so a wrong side effect of theirs shows at the next
// step that reaches it.
TEST(MoneyRun, BalancesAdvancesAndStockFollowTheModel) {
  TestShop shop;
  shop.load("party alice client\nparty bob client\nparty acme supplier\nproduct pen stock\n");
  // With negative stock off, selling more than is on hand is refused, which the model predicts.
  shop.db().run("UPDATE organization SET allow_negative_stock = 0 WHERE id = ?1", shop.orgId());
  // Units are whole pieces here and thousandths in the shop, hence the factor of 1000.
  auto draft = [&](const char* type, const std::string& party, std::int64_t units,
                   std::int64_t rate) {
    shop.clock.ms += 1;
    return shop
        .command("createDraft", {{"input",
                                  {{"type", type},
                                   {"partyId", party},
                                   {"issueDate", "2026-01-02"},
                                   {"discountLevel", "overall"},
                                   {"lines",
                                    {{{"productId", "pen"},
                                      {"description", "Pen"},
                                      {"qty", units * 1000},
                                      {"rate", rate},
                                      {"taxIds", json::array()}}}}}}})
        .get<std::string>();
  };
  // Puts in the 40 pens that onHand starts from.
  shop.command("docIssue", {{"id", draft("purchase", "acme", 40, 100)}});

  // The fixed seed makes a failure repeatable. The distribution's algorithm is left to the
  // standard library, so another library may give a different run.
  std::mt19937 random(20261215);
  // Gives 0 to n - 1, so n must be at least 1; callers check for empty lists first.
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  const std::string parties[] = {"alice", "bob"};
  std::vector<Invoice> invoices;
  // A party not seen yet reads as zero through operator[].
  std::map<std::string, std::int64_t> advance;
  std::int64_t onHand = 40;

  for (int step = 0; step < 160; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    shop.clock.ms += 1;
    const int action = pick(6);
    // Issuing is forced while there are no invoices, because most other branches pick from the
    // list.
    if (action == 0 || invoices.empty()) {
      Invoice inv;
      inv.party = parties[pick(2)];
      inv.units = 1 + pick(6);
      // Built as units times a rate of 100 to 390, so the division below is exact: 3 units at 150
      // make 450, and 450 / 3 gives 150 back.
      inv.total = inv.units * (100 + 10 * pick(30));
      inv.id = draft("invoice", inv.party, inv.units, inv.total / inv.units);
      const std::string key = errorKey([&] { shop.command("docIssue", {{"id", inv.id}}); });
      // The refused draft is dropped and never enters the model.
      if (inv.units > onHand) {
        EXPECT_EQ(key, "stock.insufficient");
        shop.command("dropDraft", {{"id", inv.id}});
        continue;
      }
      ASSERT_EQ(key, "");
      onHand -= inv.units;
      invoices.push_back(inv);
    } else if (action == 1) {
      Invoice& inv = invoices[pick(static_cast<int>(invoices.size()))];
      const std::int64_t amount = 1 + pick(1500);
      const std::string key = errorKey([&] {
        shop.command("docReceive", {{"documentId", inv.id},
                                    {"paidOn", "2026-01-03"},
                                    {"amount", amount},
                                    {"writeOff", false}});
      });
      // The void check comes before the check for an amount due, so a cancelled invoice gives this
      // key although its paid amount is zero.
      if (!inv.live) {
        EXPECT_EQ(key, "payment.document_not_issued");
      } else if (inv.paid >= inv.total) {
        EXPECT_EQ(key, "payment.nothing_due");
      } else {
        ASSERT_EQ(key, "");
        // With 200 due and 500 received, 200 is applied and 300 goes to the advance.
        const std::int64_t applied = std::min(amount, inv.total - inv.paid);
        inv.paid += applied;
        advance[inv.party] += amount - applied;
      }
    } else if (action == 2) {
      const std::string party = parties[pick(2)];
      std::int64_t left = 1 + pick(3000);
      shop.command("paymentRecord", {{"partyId", party},
                                     {"direction", "in"},
                                     {"input", {{"amount", left}, {"paidOn", "2026-01-04"}}}});
      // The payment fills the party's open invoices in order of issue. 500 against dues of 200 and
      // 400 gives 200 and 300, with nothing left for the advance. Once left is zero the remaining
      // parts are zero too, so no break is needed.
      for (Invoice& inv : invoices) {
        if (inv.party != party || !inv.live || inv.paid >= inv.total) continue;
        const std::int64_t part = std::min(left, inv.total - inv.paid);
        inv.paid += part;
        left -= part;
      }
      advance[party] += left;
    } else if (action == 3) {
      // Picks among stored rows, not whole receipts: a payment spread over several invoices has a
      // row for each, and reversing one takes back just that share.
      auto rows = shop.db().all(
          "SELECT id, document_id, party_id, amount FROM payment WHERE reversed_at IS NULL");
      if (rows.empty()) continue;
      const data::Row& row = rows[pick(static_cast<int>(rows.size()))];
      shop.command("docReversePayment", {{"paymentId", row.get<std::string>(0)}});
      const std::int64_t amount = row.get<std::int64_t>(3);
      // A row without a document is advance money, so reversing it lowers the party's advance and
      // no invoice.
      if (row.isNull(1)) {
        advance[row.get<std::string>(2)] -= amount;
      } else {
        for (Invoice& inv : invoices) {
          if (inv.id == row.get<std::string>(1)) inv.paid -= amount;
        }
      }
    } else if (action == 4) {
      // The invoice edited to another quantity and price: receipts above the new total
      // become the party's advance.
      Invoice& inv = invoices[pick(static_cast<int>(invoices.size()))];
      const std::int64_t units = 1 + pick(6);
      const std::int64_t rate = 100 + 10 * pick(30);
      // Read right before the save, so that the edit is not refused as stale.
      auto doc = shop.db().get("SELECT version FROM document WHERE id = ?1", inv.id);
      auto lineId = shop.db().get("SELECT id FROM document_line WHERE document_id = ?1", inv.id);
      // The line id marks this as a change of the existing line. No payments are sent, so receipts
      // change only through the release of an excess.
      const json args = {{"id", inv.id},
                         {"version", doc->get<std::int64_t>(0)},
                         {"input",
                          {{"type", "invoice"},
                           {"partyId", inv.party},
                           {"issueDate", "2026-01-02"},
                           {"discountLevel", "overall"},
                           {"lines",
                            {{{"lineId", lineId->get<std::string>(0)},
                              {"productId", "pen"},
                              {"description", "Pen"},
                              {"qty", units * 1000},
                              {"rate", rate},
                              {"taxIds", json::array()}}}}}},
                         {"commission", nullptr}};
      const std::string key = errorKey([&] { shop.command("editorUpdateIssued", args); });
      if (!inv.live) {
        EXPECT_EQ(key, "document.void_immutable");
        continue;
      }
      // The invoice's own units count as available again: with 2 on hand and 5 on the invoice, up
      // to 7 can be sold.
      if (units > onHand + inv.units) {
        EXPECT_EQ(key, "stock.insufficient");
        continue;
      }
      ASSERT_EQ(key, "");
      onHand += inv.units - units;
      inv.units = units;
      inv.total = units * rate;
      // If 900 was paid and the total falls to 600, the invoice stays paid at 600 and 300 moves to
      // the advance. A raised total leaves the paid amount alone.
      if (inv.paid > inv.total) {
        advance[inv.party] += inv.paid - inv.total;
        inv.paid = inv.total;
      }
    } else {
      Invoice& inv = invoices[pick(static_cast<int>(invoices.size()))];
      // Cancelling either turns the paid amount into the party's advance or takes the payments
      // back altogether. In both cases the invoice ends with nothing paid and its units return to
      // stock.
      const bool keep = pick(2) == 0;
      const json args = {
          {"id", inv.id}, {"purpose", "cancel"}, {"mode", keep ? "advance" : "delete"}};
      if (!inv.live) {
        EXPECT_EQ(errorKey([&] { shop.command("docCancel", args); }), "document.void_immutable");
        continue;
      }
      const json outcome = shop.command("docCancel", args);
      ASSERT_EQ(outcome, (json{{"outcome", "done"}}));
      if (keep) advance[inv.party] += inv.paid;
      inv.paid = 0;
      inv.live = false;
      onHand += inv.units;
    }

    // Cancelled invoices are compared too: they keep their total, with nothing paid.
    for (const Invoice& inv : invoices) {
      auto row = shop.db().get(
          "SELECT d.total, coalesce(p.paid, 0), d.status FROM document d "
          "LEFT JOIN v_document_paid p ON p.document_id = d.id WHERE d.id = ?1",
          inv.id);
      ASSERT_EQ(row->get<std::int64_t>(0), inv.total);
      ASSERT_EQ(row->get<std::int64_t>(1), inv.paid) << inv.id;
      ASSERT_EQ(row->get<std::string>(2), inv.live ? "issued" : "void");
      // documentBalance sums the payments itself, so it is checked separately from the view read
      // above.
      ASSERT_EQ(documentBalance(shop, inv.id).balance, inv.total - inv.paid) << inv.id;
    }
    for (const std::string& party : parties) {
      // The advance is not stored as a figure; it is the sum of the party's standing payments that
      // have no document.
      ASSERT_EQ(shop.db()
                    .get("SELECT coalesce(sum(amount), 0) FROM payment WHERE party_id = ?1 AND "
                         "document_id IS NULL "
                         "AND reversed_at IS NULL",
                         party)
                    ->get<std::int64_t>(0),
                advance[party])
          << party;
    }
    ASSERT_EQ(shop.db()
                  .get("SELECT sum(qty) FROM stock_movement WHERE product_id = 'pen' AND voided_at "
                       "IS NULL")
                  ->get<std::int64_t>(0),
              onHand * 1000);
    // The cost cache, replayed from the live movements, ends at the same on hand.
    const std::string books = shop.books();
    // Cuts out the last line that holds a "| " by searching backwards for the line break before
    // it. If there is none, npos + 1 wraps to 0 and the text is taken from its start.
    const std::string last = books.substr(books.rfind('\n', books.rfind("| ")) + 1);
    // Reads the number after the line's first "| ". It is in whole units, so unlike the movement
    // sum it is compared without the factor of 1000.
    ASSERT_EQ(std::stoll(last.substr(last.find("| ") + 2)), onHand) << last;
  }
}

}  // namespace
}  // namespace vorn::areas::payments
