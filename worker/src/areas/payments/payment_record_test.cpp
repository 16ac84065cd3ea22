// Vouchers, payments on one document and voucher numbers, through the worker's operations
// on a real shop file, with the money books compared as text.
#include <gtest/gtest.h>

#include <tuple>

#include "areas/payments/shop_books_test.hpp"
#include "testing/document_drafts.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::payments {
namespace {

using nlohmann::json;
using test::errorKey;
using test::TestShop;
using testing::moneyBooks;

// Runs vouchers from recording to listing against a fresh shop per test, with one client, one
// supplier, a service to sell and a product to buy. The helpers issue documents and record
// payments; most tests then compare the resulting books as text.
class Vouchers : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.load(
        "party alice client\n"
        "party acme supplier\n"
        "product fix kind=service\n"
        "product box\n");
  }
  // An issued document of one line of `rate`, dated `on`. A service is sold, never bought:
  // purchases buy boxes.
  std::string billed(const char* type, const char* party, std::int64_t rate, const char* on,
                     json extra = json::object()) {
    const char* product = std::string_view(type).starts_with("purchase") ? "box" : "fix";
    return test::issued(shop, type, party, {test::line(product, 1, rate, {{"description", "Fix"}})},
                        test::dated(on, std::move(extra)));
  }
  json record(const char* party, const char* direction, json input, const char* on = "2026-01-05") {
    // Moves the clock on so that each recorded voucher gets a later time than the one before,
    // which keeps orders that depend on creation time predictable.
    shop.clock.ms += 1;
    input["paidOn"] = on;
    return shop.command("paymentRecord",
                        {{"partyId", party}, {"direction", direction}, {"input", input}});
  }
  TestShop shop;
};

// Invoices are numbered as issued but paid by date: INV2 is from the 1st, INV3 from the 2nd and
// INV1 from the 3rd. The first 450 therefore splits into 100, 300 and 50.
TEST_F(Vouchers, AmountSpreadsOverOpenInvoicesOldestFirst) {
  billed("invoice", "alice", 200, "2026-01-03");
  billed("invoice", "alice", 100, "2026-01-01");
  billed("invoice", "alice", 300, "2026-01-02");
  EXPECT_EQ(record("alice", "in", {{"amount", 450}}), "v:in:1");
  // 150 is left on the third: 500 more pays it and keeps 350 as the client's advance.
  EXPECT_EQ(record("alice", "in", {{"amount", 500}}), "v:in:2");
  // The text lists documents before payments; cutting at the first "pay " leaves the payment lines
  // alone to compare.
  const std::string books = moneyBooks(shop);
  EXPECT_EQ(books.substr(books.find("pay ")),
            "pay INV2 in receipt 100 v=1 party=alice\n"
            "pay INV3 in receipt 300 v=1 party=alice\n"
            "pay INV1 in receipt 50 v=1 party=alice\n"
            "pay INV1 in receipt 150 v=2 party=alice\n"
            "pay - in receipt 350 v=2 party=alice\n");
}

TEST_F(Vouchers, PurchaseReturnOffsetsWhatTheShopPays) {
  const std::string purchase = billed("purchase", "acme", 1000, "2026-01-01");
  // The return is of a line of the purchase.
  const std::string sourceLine =
      shop.db()
          .get("SELECT id FROM document_line WHERE document_id = ?1", purchase)
          ->get<std::string>(0);
  // The extra fields replace the default line with one that names its source line, at the return's
  // own rate of 300.
  const std::string ret = billed("purchase_return", "acme", 300, "2026-01-02",
                                 {{"sourceDocumentId", purchase},
                                  {"lines",
                                   {{{"productId", "box"},
                                     {"description", "Fix"},
                                     {"qty", 1000},
                                     {"rate", 300},
                                     {"taxIds", json::array()},
                                     {"sourceLineId", sourceLine}}}}});
  // Returns above the purchases paid are refused.
  EXPECT_EQ(errorKey([&] {
              // A return of 300 against a purchase payment of 200 would leave the voucher at -100,
              // so it is refused even with an amount of 0.
              record("acme", "out",
                     {{"amount", 0},
                      {"allocations",
                       {{{"documentId", ret}, {"amount", 300}},
                        {{"documentId", purchase}, {"amount", 200}}}}});
            }),
            "payment.offset_exceeds");
  // The amount is the net of the allocations: 1000 for the purchase less 300 for the return is
  // 700.
  EXPECT_EQ(record("acme", "out",
                   {{"amount", 700},
                    {"allocations",
                     {{{"documentId", purchase}, {"amount", 1000}},
                      {{"documentId", ret}, {"amount", 300}}}}}),
            "v:out:1");
  const std::string books = moneyBooks(shop);
  // The return's row runs "in" while vd=out ties it to the outgoing voucher; this pair is what the
  // list and the form recognise as an offset.
  EXPECT_EQ(books.substr(books.find("pay ")),
            "pay PUR1 out receipt 1000 v=1 party=acme\n"
            "pay PURRET1 in receipt 300 v=1 party=acme vd=out\n");
}

TEST_F(Vouchers, NextNumberPassesNumberedAndOldUnnumberedReceipts) {
  // The stored sequence says 30, yet a receipt numbered R-41 already exists, so the test shows
  // that existing numbers count as well as the sequence.
  shop.db().run(
      "INSERT INTO document_sequence (org_id, doc_type, prefix, next_seq) VALUES (?1, 'receipt', "
      "'R-', 30) "
      "ON CONFLICT (org_id, doc_type) DO UPDATE SET prefix = 'R-', next_seq = 30",
      shop.orgId());
  for (const char* number : {"R-7", "R-41", "R-9", "X-99"}) {
    shop.db().run(
        "INSERT INTO payment (id, org_id, party_id, direction, kind, amount, paid_on, voucher_no, "
        "created_at) "
        "VALUES (?1, ?2, 'alice', 'in', 'receipt', 10, '2026-01-01', ?1, 0)",
        number, shop.orgId());
  }
  // 41 is the highest number under the prefix "R-" and lies above the sequence's 30, so 42
  // follows. X-99 has another prefix and does not push the number to 100.
  EXPECT_EQ(record("alice", "in", {{"amount", 5}}), "v:in:R-42");

  // No numbered receipts: three old unnumbered receipts put the next at 4. A credit note's
  // refund also has no number, but it is no old receipt and does not count.
  TestShop fresh;
  fresh.load("party bob client\n");
  // Rising created_at values give the old receipts fixed places: old0 is 1, old1 is 2 and old2 is
  // 3.
  for (int i = 0; i < 3; ++i) {
    fresh.db().run(
        "INSERT INTO payment (id, org_id, party_id, direction, kind, amount, paid_on, created_at) "
        "VALUES (?1, ?2, 'bob', 'in', 'receipt', 10, '2026-01-01', ?3)",
        "old" + std::to_string(i), fresh.orgId(), std::int64_t{i});
  }
  fresh.load("document crn credit_note party=bob number=CRN1\n");
  fresh.db().run(
      "INSERT INTO payment (id, org_id, document_id, party_id, direction, kind, amount, paid_on, "
      "created_at) "
      "VALUES ('refund', ?1, 'crn', 'bob', 'out', 'receipt', 10, '2026-01-01', 9)",
      fresh.orgId());
  EXPECT_EQ(fresh.command("paymentRecord", {{"partyId", "bob"},
                                            {"direction", "in"},
                                            {"input", {{"amount", 5}, {"paidOn", "2026-01-02"}}}}),
            "v:in:4");
  // The refund is no voucher to edit; an old receipt is, and takes the next number.
  const json input = {{"amount", 7}, {"paidOn", "2026-01-02"}};
  EXPECT_EQ(errorKey([&] {
              fresh.command("paymentEdit", {{"key", "p:refund"}, {"input", input}});
            }),
            "payment.voucher_not_found");
  // The last receipt took 4, so the edited one becomes 5 and not 2, its place among the old
  // receipts.
  EXPECT_EQ(fresh.command("paymentEdit", {{"key", "p:old1"}, {"input", input}}), "v:in:5");
}

TEST_F(Vouchers, EditKeepsTheNumberAndDeleteLeavesTheInvoiceUnpaid) {
  const std::string inv = billed("invoice", "alice", 1000, "2026-01-01");
  const std::string key = record("alice", "in", {{"amount", 600}}).get<std::string>();
  shop.clock.ms += 1;
  // The key is built from direction and number, so getting the same key back proves that the edit
  // kept the number.
  EXPECT_EQ(shop.command("paymentEdit",
                         {{"key", key}, {"input", {{"amount", 700}, {"paidOn", "2026-01-06"}}}}),
            key);
  // The paid sum is 700 and not 1300, because the 600 recorded first was reversed by the edit.
  EXPECT_EQ(shop.db()
                .get("SELECT paid FROM v_document_paid WHERE document_id = ?1", inv)
                ->get<std::int64_t>(0),
            700);
  // The form of the edited voucher: its own number and amount, the invoice with what was
  // paid on it before this voucher.
  const json form = shop.query("paymentForm", {{"key", key}});
  // The stored number comes back as it is, rather than the next free one that a new voucher would
  // show.
  EXPECT_EQ(form["voucherNo"], "1");
  EXPECT_EQ(form["direction"], "in");
  EXPECT_EQ(form["voucher"]["amount"], 700);
  // The invoice has 700 paid, all of it by the voucher being edited, so "paid" is 700 - 700 = 0
  // and the full 1000 can be allocated again.
  EXPECT_EQ(form["documents"], (json{{{"id", inv},
                                      {"type", "invoice"},
                                      {"number", "INV1"},
                                      {"issueDate", "2026-01-01"},
                                      {"open", 1000},
                                      {"paid", 0},
                                      {"offset", false}}}));
  // Without a key the direction follows the party's kind, and acme is a supplier.
  EXPECT_EQ(shop.query("paymentForm", {{"partyId", "acme"}})["direction"], "out");
  shop.clock.ms += 1;
  shop.command("paymentDelete", {{"key", key}});
  const std::string books = moneyBooks(shop);
  // Both payments are reversed by now, the first through the edit and the second through the
  // delete, so the invoice counts as unpaid.
  EXPECT_EQ(books.substr(0, books.find("pay ")),
            "doc " + inv + " invoice INV1 issued total=1000 paid=0\n");
  // Neither row is removed: the books keep the 600 and the 700 under voucher number 1, each marked
  // as reversed.
  EXPECT_EQ(books.substr(books.find("pay ")),
            "pay INV1 in receipt 600 v=1 party=alice reversed\n"
            "pay INV1 in receipt 700 v=1 party=alice reversed\n");
  EXPECT_EQ(errorKey([&] {
              shop.command("paymentDelete", {{"key", key}});
            }),
            "payment.voucher_not_found");
  // The form reports a missing voucher under its own error key, unlike edit and delete.
  EXPECT_EQ(errorKey([&] { shop.query("paymentForm", {{"key", key}}); }), "payment.gone");
}

TEST_F(Vouchers, ReceiveWithWriteOffAndReversal) {
  const std::string inv = billed("invoice", "alice", 250, "2026-01-01");
  // Nothing received, the whole balance written off; the page's balance is not asked for.
  shop.command("docReceive", {{"documentId", inv},
                              {"paidOn", "2026-01-02"},
                              {"amount", 0},
                              {"writeOff", true},
                              {"balance", 999999},
                              {"partyId", "acme"},
                              {"direction", "out"}});
  // The invoice decides everything the call tried to set: 250 is written off instead of 999999,
  // for alice instead of acme, and "in" instead of "out".
  EXPECT_EQ(shop.payments(),
            "payment 2026-01-02 in writeoff 250 party=alice doc=INV1 method=Cash\n");
  // The write-off has brought the balance to 0, so even a receipt of 10 is refused.
  EXPECT_EQ(
      errorKey([&] {
        shop.command(
            "docReceive",
            {{"documentId", inv}, {"paidOn", "2026-01-02"}, {"amount", 10}, {"writeOff", false}});
      }),
      "payment.nothing_due");
  // The write-off is the only payment in this shop so far, so the query needs no condition.
  const std::string id = shop.db().get("SELECT id FROM payment")->get<std::string>(0);
  // The first reversal makes the 250 due again, which the last receipt relies on. Repeating it on
  // the same row is refused, as a reversed payment may not change again.
  shop.command("docReversePayment", {{"paymentId", id}});
  EXPECT_EQ(errorKey([&] {
              shop.command("docReversePayment", {{"paymentId", id}});
            }),
            "ledger.append_only");
  // 100 received of 250 and the rest written off.
  shop.command(
      "docReceive",
      {{"documentId", inv}, {"paidOn", "2026-01-03"}, {"amount", 100}, {"writeOff", true}});
  // The write-off covers what the receipt leaves: 250 - 100 = 150. It has no voucher number, shown
  // as v=-, while the receipt takes number 1.
  const std::string books = moneyBooks(shop);
  EXPECT_EQ(books.substr(books.find("pay ")),
            "pay INV1 in writeoff 250 v=- party=alice reversed\n"
            "pay INV1 in receipt 100 v=1 party=alice\n"
            "pay INV1 in writeoff 150 v=- party=alice\n");
}

// An advance taken for a repair job is applied when the job's invoice is issued, oldest
// first, the part that does not fit kept as a new advance of the same job; an edited
// advance keeps what it was taken for.
TEST_F(Vouchers, RepairAdvancesMeetTheirInvoice) {
  shop.db().run(
      "INSERT INTO repair_job (id, org_id, seq, number, party_id, received_on, device_type, "
      "created_at, "
      "updated_at) VALUES ('job', ?1, 1, 'RJ1', 'alice', '2026-01-01', 'phone', 0, 0)",
      shop.orgId());
  // Both advances have the same created_at of 0, so only their payment dates and ids tell them
  // apart. Each id also serves as the voucher number, which makes the rows easy to find in the
  // books.
  for (const auto& [id, amount, on] :
       {std::tuple{"a1", 300, "2026-01-01"}, std::tuple{"a2", 500, "2026-01-02"}}) {
    shop.db().run(
        "INSERT INTO payment (id, org_id, party_id, direction, kind, amount, paid_on, voucher_no, "
        "repair_job_id, created_at) VALUES (?1, ?2, 'alice', 'in', 'receipt', ?3, ?4, ?1, 'job', "
        "0)",
        id, shop.orgId(), std::int64_t{amount}, on);
  }
  // An advance of the same client taken for nothing in particular stays an advance.
  shop.db().run(
      "INSERT INTO payment (id, org_id, party_id, direction, kind, amount, paid_on, voucher_no, "
      "created_at) "
      "VALUES ('free', ?1, 'alice', 'in', 'receipt', 900, '2026-01-01', 'free', 0)",
      shop.orgId());
  // The invoice is for 600, less than the 300 + 500 advanced, so the second advance has to be
  // split.
  json input = {{"type", "invoice"},
                {"partyId", "alice"},
                {"issueDate", "2026-01-03"},
                {"discountLevel", "overall"},
                {"lines",
                 {{{"productId", "fix"},
                   {"description", "Fix"},
                   {"qty", 1000},
                   {"rate", 600},
                   {"taxIds", json::array()}}}}};
  shop.clock.ms += 1;
  const std::string inv = shop.command("createDraft", {{"input", input}}).get<std::string>();
  // The job must point to the invoice before docIssue runs, since that link is what connects the
  // invoice with the job's advances.
  shop.db().run("UPDATE repair_job SET invoice_document_id = ?1", inv);
  shop.clock.ms += 1;
  shop.command("docIssue", {{"id", inv}});
  const std::string books = moneyBooks(shop);
  // The first advance fits whole, leaving 600 - 300 = 300 to pay. The second gives 300 of its 500
  // and keeps 200 as an advance. The original rows are reversed and the new ones keep their
  // voucher numbers.
  EXPECT_EQ(books.substr(books.find("pay ")),
            "pay - in receipt 300 v=a1 party=alice reversed\n"
            "pay - in receipt 500 v=a2 party=alice reversed\n"
            "pay - in receipt 900 v=free party=alice\n"
            "pay INV1 in receipt 300 v=a1 party=alice split\n"
            "pay INV1 in receipt 300 v=a2 party=alice split\n"
            "pay - in receipt 200 v=a2 party=alice split\n");
  // The three standing rows are the 300 and 300 on the invoice and the 200 left over; all of them
  // still carry the job.
  EXPECT_EQ(
      shop.db()
          .get("SELECT count(*) FROM payment WHERE repair_job_id = 'job' AND reversed_at IS NULL")
          ->get<std::int64_t>(0),
      3);

  // The 200 left of the second advance is edited to 250: it is still the job's.
  shop.clock.ms += 1;
  // Of the new amount of 550, 300 is allocated to the invoice and the remaining 250 becomes the
  // advance. The input names no job, so the link has to come from the voucher's old rows.
  shop.command("paymentEdit", {{"key", "v:in:a2"},
                               {"input",
                                {{"amount", 550},
                                 {"paidOn", "2026-01-02"},
                                 {"allocations", {{{"documentId", inv}, {"amount", 300}}}}}}});
  // Each row reads as amount and a flag for having a document: 300:1 is the part on the invoice
  // and 250:0 the advance, both still linked to the job.
  EXPECT_EQ(shop.db()
                .get("SELECT group_concat(amount || ':' || coalesce(document_id IS NOT NULL, 0), ' "
                     "') FROM payment "
                     "WHERE repair_job_id = 'job' AND reversed_at IS NULL AND voucher_no = 'a2'")
                ->get<std::string>(0),
            "300:1 250:0");
}

TEST_F(Vouchers, ListGroupsRowsIntoVouchersAndPagesThem) {
  billed("invoice", "alice", 100, "2026-01-01");
  billed("invoice", "alice", 300, "2026-01-02");
  shop.load("party bob client\n");
  record("alice", "in", {{"amount", 450}}, "2026-01-20");  // 100 + 300 and an advance of 50
  record("bob", "in", {{"amount", 70}, {"note", "deposit"}}, "2026-02-03");
  record("acme", "out", {{"amount", 90}}, "2026-02-04");  // the other direction
  // An old receipt without a number: listed by its place, 1.
  shop.db().run(
      "INSERT INTO payment (id, org_id, party_id, direction, kind, amount, paid_on, created_at) "
      "VALUES ('old', ?1, 'bob', 'in', 'receipt', 25, '2026-01-20', 0)",
      shop.orgId());

  // Flattens a page to key/number/amount/group total for each row, then "more" or "end", so that
  // order, grouping and paging are checked in one comparison.
  auto keys = [](const json& page) {
    std::string out;
    for (const json& row : page["rows"]) {
      out += row["key"].get<std::string>() + "/" + row["voucherNo"].get<std::string>() + "/" +
             std::to_string(row["amount"].get<std::int64_t>()) + "/" + row["groupTotal"].dump() +
             " ";
    }
    return out + (page["more"].get<bool>() ? "more" : "end");
  };
  const json first = shop.query("paymentPage", {{"direction", "in"}, {"limit", 2}});
  // By date the groups are months. January's total is 450 + 25 = 475 although the 25 is not on
  // this page, so a header does not depend on where the page ends.
  EXPECT_EQ(keys(first), "v:in:2/2/70/70 v:in:1/1/450/475 more");
  EXPECT_EQ(first["rows"][1]["advance"], 50);
  EXPECT_EQ(first["rows"][1]["documents"].size(), 2u);
  // The cursor of the last row shown starts the next page right after it. That row shares its date
  // with the old receipt, so the date alone could not mark the place.
  const json next = shop.query(
      "paymentPage", {{"direction", "in"}, {"limit", 2}, {"after", first["rows"][1]["cursor"]}});
  EXPECT_EQ(keys(next), "p:old/1/25/475 end");

  // Sorting by voucher forms no groups, so the group total is null.
  EXPECT_EQ(
      keys(shop.query("paymentPage", {{"direction", "in"}, {"limit", 5}, {"sort", "voucher"}})),
      // Equal numbers fall to the earliest first row.
      "v:in:2/2/70/null p:old/1/25/null v:in:1/1/450/null end");
  // By client the groups are parties: bob's total is 70 + 25 = 95 on both his rows, with the newer
  // one first.
  EXPECT_EQ(
      keys(shop.query("paymentPage", {{"direction", "in"}, {"limit", 5}, {"sort", "client"}})),
      "v:in:1/1/450/450 v:in:2/2/70/95 p:old/1/25/95 end");
  // Only one of the voucher's two invoices matches, in another letter case, yet the row still
  // shows the whole 450.
  EXPECT_EQ(
      keys(shop.query("paymentPage", {{"direction", "in"}, {"limit", 5}, {"search", "inv2"}})),
      "v:in:1/1/450/450 end");
  // The minimum of 30 drops the old receipt of 25 and leaves 450 + 70 = 520.
  EXPECT_EQ(shop.query("paymentTotals", {{"direction", "in"}, {"minAmount", 30}}),
            (json{{"count", 2}, {"total", 520}}));
  EXPECT_EQ(shop.query("paymentTotals", {{"direction", "out"}}),
            (json{{"count", 1}, {"total", 90}}));
}

}  // namespace
}  // namespace vorn::areas::payments
