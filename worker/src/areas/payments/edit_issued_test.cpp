// Editing issued documents through the worker's own operations on a real shop file: the
// stock voided and posted afresh, receipts above a lowered total released as an advance,
// a return's credit note following it, and the refusals that leave every table as it was.
#include <gtest/gtest.h>

#include "areas/payments/shop_books_test.hpp"
#include "testing/document_drafts.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::payments {
namespace {

using nlohmann::json;
using test::errorKey;
using test::issued;
using test::line;
using test::TestShop;
using test::everyTable;
using testing::moneyBooks;

// Each test issues or drafts documents in a fresh shop, changes them through the editor's commands
// and compares the resulting rows. The usual path is inputOf, which turns a loaded document back
// into editor input, then a change to that JSON, then save, which sends it with the version stored
// at that moment. Results are read from the tables or from text listings of money and stock. The
// fixture's shop and its opening purchase are shared by the helpers, and the purchase supplies the
// stock that the sales draw on.
class EditIssued : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.load(
        "party alice client\n"
        "party bob client\n"
        "party acme supplier\n"
        "product pen stock\n"
        "product cap stock\n"
        "product note\n");
    // With negative stock forbidden, an edit that would take out more than was bought is refused;
    // the stock.insufficient cases depend on this.
    shop.db().run("UPDATE organization SET allow_negative_stock = 0 WHERE id = ?1", shop.orgId());
    // Ten pens at 400 and five caps at 200 make the purchase total of 5,000 seen in the listings,
    // and set the stock limits for every test.
    purchase = issued(shop, "purchase", "acme", {line("pen", 10, 400), line("cap", 5, 200)});
  }

  void receive(const std::string& id, std::int64_t amount, const char* on, bool writeOff = false) {
    // The clock moves on a millisecond before each receipt, so that receipts made in a row do not
    // share a creation time.
    shop.clock.ms += 1;
    shop.command("docReceive",
                 {{"documentId", id}, {"paidOn", on}, {"amount", amount}, {"writeOff", writeOff}});
  }

  // What the editor sends back for a loaded document: its header and each stored line
  // under its lineId.
  json inputOf(const std::string& id) {
    const json doc = shop.query("loadDocument", {{"id", id}});
    json input = {{"type", doc["type"]},
                  {"partyId", doc["partyId"]},
                  {"issueDate", doc["issueDate"]},
                  {"discountLevel", doc["discountLevel"]},
                  {"lines", json::array()}};
    for (const json& stored : doc["lines"]) {
      // The stored id sent as lineId is what marks the line as an existing one; a line without it
      // counts as new. taxIds goes back empty whatever was loaded.
      json l = {{"lineId", stored["id"]},
                {"description", stored["description"]},
                {"qty", stored["qty"]},
                {"rate", stored["rate"]},
                {"taxIds", json::array()}};
      // These two keys are left out, not sent as null, when the line has no product or no source
      // line.
      if (!stored["productId"].is_null()) l["productId"] = stored["productId"];
      if (!stored["sourceLineId"].is_null()) l["sourceLineId"] = stored["sourceLineId"];
      input["lines"].push_back(std::move(l));
    }
    return input;
  }

  std::int64_t version(const std::string& id) {
    // The row is dereferenced unchecked, so the id must belong to an existing document.
    return shop.db().get("SELECT version FROM document WHERE id = ?1", id)->get<std::int64_t>(0);
  }

  // The version is read just before the command, so a save through this helper is never stale.
  // Tests of a stale version call the command themselves.
  json save(const std::string& id, json input, json payments = json::object(), json commission = nullptr) {
    shop.clock.ms += 1;
    return shop.command("editorUpdateIssued", {{"id", id},
                                               {"input", std::move(input)},
                                               {"version", version(id)},
                                               {"payments", std::move(payments)},
                                               {"commission", std::move(commission)}});
  }

  // Finds a line by its position, counted from 1. Positions follow the order of the lines sent, so
  // after a reordering the same line has to be asked for under its new number.
  std::string lineOf(const std::string& id, int lineNo = 1) {
    return shop.db()
        .get("SELECT id FROM document_line WHERE document_id = ?1 AND line_no = ?2", id, lineNo)
        ->get<std::string>(0);
  }

  TestShop shop;
  std::string purchase;
};

// The receipts come to 9,000 and the new total is 7,000, so 2,000 has to be released. The newest
// receipt, 3,000, covers that alone, which is why the older one is not touched.
TEST_F(EditIssued, ATotalBelowWhatWasReceivedReleasesTheNewestReceiptsAsAnAdvance) {
  const std::string inv = issued(shop, "invoice", "alice", {line("pen", 1, 10000)});
  receive(inv, 6000, "2026-01-03");
  receive(inv, 3000, "2026-01-04");
  const std::int64_t loaded = version(inv);

  json input = inputOf(inv);
  input["lines"][0]["rate"] = 7000;
  save(inv, input);

  // The 3,000 receipt goes: 1,000 of it stays on the invoice and 2,000 becomes Alice's
  // advance, both under its voucher. The 6,000 receipt stands. The sale is voided and
  // posted again for the same line.
  EXPECT_EQ(moneyBooks(shop),
            "doc " + purchase + " purchase PUR1 issued total=5000 paid=0\n"
            "doc " + inv + " invoice INV1 issued total=7000 paid=7000\n"
            "pay INV1 in receipt 6000 v=1 party=alice\n"
            "pay INV1 in receipt 3000 v=2 party=alice reversed\n"
            "pay INV1 in receipt 1000 v=2 party=alice\n"
            "pay - in receipt 2000 v=2 party=alice\n"
            "move pen purchase 10 PUR1\n"
            "move cap purchase 5 PUR1\n"
            "move pen sale -1 INV1 voided\n"
            "move pen sale -1 INV1\n");
  // The edit raises the version by one in all, although it also rewrote receipts and stock
  // movements.
  EXPECT_EQ(version(inv), loaded + 1);
  // Exactly one live movement for the line shows that the sale was neither lost nor counted twice
  // when it was posted again.
  EXPECT_EQ(shop.db()
                .get("SELECT count(*) FROM stock_movement WHERE document_id = ?1 AND voided_at IS NULL "
                     "AND document_line_id = ?2",
                     inv, lineOf(inv))
                ->get<std::int64_t>(0),
            1);
}

TEST_F(EditIssued, LinesAreKeptDroppedAndAddedAndTheStockFollows) {
  const std::string inv =
      issued(shop, "invoice", "alice", {line("pen", 3, 1000), line("cap", 2, 500)});
  const std::string penLine = lineOf(inv, 1);
  json input = inputOf(inv);
  // The cap goes, the pen comes down to two and moves below a new line.
  json pen = input["lines"][0];
  // Quantities in the editor's JSON are in thousandths, unlike the whole units given to line():
  // 2000 is two pens.
  pen["qty"] = 2000;
  input["lines"] = {line("note", 1, 90), pen};
  save(inv, input);

  EXPECT_EQ(shop.db().get("SELECT number, status FROM document WHERE id = ?1", inv)->toJson(),
            (json{{"number", "INV1"}, {"status", "issued"}}));
  // The pen line moved from first to second place but kept its id, so anything that refers to the
  // line still finds it.
  EXPECT_EQ(lineOf(inv, 2), penLine);
  // One note at 90 and two pens at 1,000 make 2,090.
  EXPECT_EQ(shop.db().get("SELECT total FROM document WHERE id = ?1", inv)->get<std::int64_t>(0), 2090);
  // The earlier sale of three no longer shows; the new one takes two from ten. Eight pens remain
  // at a cost of 400, worth 3,200, and 800 went out with the sale.
  EXPECT_EQ(shop.stock("pen"),
            "2026-01-02 purchase 10 | 10 400 4000 4000 0\n"
            "2026-01-02 sale -2 | 8 400 3200 -800 800\n");
  // With its line dropped, the cap's sale is gone from the listing and all five caps are back.
  EXPECT_EQ(shop.stock("cap"), "2026-01-02 purchase 5 | 5 200 1000 1000 0\n");
  // Numbers stay on the document's own sequence: nothing was taken for the edit.
  EXPECT_EQ(shop.db().get("SELECT next_seq FROM document_sequence WHERE doc_type = 'invoice'")->get<std::int64_t>(0),
            2);
}

TEST_F(EditIssued, ASalesReturnCarriesItsCreditNoteAndCannotGoBelowTheCreditUsed) {
  const std::string inv = issued(shop, "invoice", "alice", {line("pen", 4, 1000)});
  // Two of the four pens sold come back. Issuing the return also creates the credit note that the
  // rest of the test follows; sourceLineId ties the return to the line sold.
  const std::string ret =
      issued(shop, "sales_return", "alice", {line("pen", 2, 1000, {{"sourceLineId", lineOf(inv)}})},
             {{"sourceDocumentId", inv}});
  // Picks the credit note by type alone, which works because this test creates just one.
  const auto note = [&] {
    return shop.db()
        .get("SELECT id, number, total, issue_date, version FROM document WHERE type = 'credit_note'")
        ->toJson();
  };
  const json before = note();
  json input = inputOf(ret);
  input["lines"][0]["qty"] = 1000;
  input["issueDate"] = "2026-01-05";
  save(ret, input);
  // The credit note is amended, not replaced: id and number stay, the version rises by one, and
  // total and date follow the return. One pen at 1,000 gives the 1,000.
  EXPECT_EQ(note(), (json{{"id", before["id"]},
                          {"number", "CRN1"},
                          {"total", 1000},
                          {"issue_date", "2026-01-05"},
                          {"version", before["version"].get<std::int64_t>() + 1}}));
  // One pen came back instead of two.
  EXPECT_EQ(shop.db()
                .get("SELECT sum(qty) FROM stock_movement WHERE product_id = 'pen' AND voided_at IS NULL")
                ->get<std::int64_t>(0),
            7000);

  // Refund 800 from the credit note: the return may not go below it.
  shop.load("payment refund alice 800 out doc=" + before["id"].get<std::string>() + "\n");
  // Loaded again because the first save changed the return; the input now holds one pen and the
  // later date.
  input = inputOf(ret);
  input["lines"][0]["rate"] = 700;
  EXPECT_EQ(errorKey([&] { save(ret, input); }), "credit.below_used");
  // The limit itself is allowed: with 800 refunded, a total of 700 is refused and 800 passes.
  input["lines"][0]["rate"] = 800;
  save(ret, input);
  EXPECT_EQ(note()["total"], 800);
}

TEST_F(EditIssued, ALineMayComeDownToWhatWasDeliveredAndAPartyChangeIsFreeWhileNothingIsTied) {
  const std::string inv = issued(shop, "invoice", "alice", {line("pen", 3, 1000)});
  // Two of the three pens are delivered, which makes 2000 the lowest quantity the invoice line may
  // take.
  shop.command("docMakeDeliveryNote",
               {{"invoiceId", inv}, {"lines", {{{"sourceLineId", lineOf(inv)}, {"qty", 2000}}}}});
  json input = inputOf(inv);
  // Exactly the delivered quantity is accepted; RefusalsChangeNothing covers 1000, which is below
  // it.
  input["lines"][0]["qty"] = 2000;
  save(inv, input);
  EXPECT_EQ(shop.db().get("SELECT qty FROM document_line WHERE id = ?1", lineOf(inv))->get<std::int64_t>(0), 2000);

  // A second invoice is needed for the party change: the first one has a delivery note, and that
  // locks its party.
  const std::string free = issued(shop, "invoice", "alice", {line("cap", 1, 500)});
  input = inputOf(free);
  input["partyId"] = "bob";
  save(free, input);
  EXPECT_EQ(shop.db().get("SELECT party_id FROM document WHERE id = ?1", free)->get<std::string>(0), "bob");
}

TEST_F(EditIssued, PaymentChangesAreMadeWithTheEdit) {
  const std::string inv = issued(shop, "invoice", "alice", {line("pen", 1, 5000)});
  receive(inv, 1000, "2026-01-03");
  receive(inv, 2000, "2026-01-04");
  // Ordered by paid date, so index 0 is the 1,000 receipt with voucher 1 and index 1 the 2,000
  // receipt with voucher 2.
  const auto receipts = shop.db().all(
      "SELECT id FROM payment WHERE document_id = ?1 ORDER BY paid_on", inv);
  json input = inputOf(inv);
  input["lines"][0]["rate"] = 4000;
  // One save carries a removal, a change and an addition. Against the new total of 4,000 the
  // changed receipt counts 2,500, so 1,500 of the added 2,000 fits and 500 is left over.
  save(inv, input,
       {{"remove", {receipts[0].get<std::string>(0)}},
        {"edit", {{{"id", receipts[1].get<std::string>(0)}, {"amount", 2500}, {"paidOn", "2026-01-06"}}}},
        {"add", {{{"amount", 2000}, {"paidOn", "2026-01-07"}}}}});
  // The edited receipt keeps its voucher; the new one takes the next and pays the 1,500
  // left, the rest of it an advance.
  const std::string books = moneyBooks(shop);
  // The block is searched for inside the listing, which also holds the purchase and the stock
  // moves. The changed receipt appears twice, 2,000 reversed and 2,500 posted, because its amount
  // is not overwritten in place.
  EXPECT_NE(books.find("doc " + inv + " invoice INV1 issued total=4000 paid=4000\n"
                       "pay INV1 in receipt 1000 v=1 party=alice reversed\n"
                       "pay INV1 in receipt 2000 v=2 party=alice reversed\n"
                       "pay INV1 in receipt 2500 v=2 party=alice\n"
                       "pay INV1 in receipt 1500 v=3 party=alice\n"
                       "pay - in receipt 500 v=3 party=alice\n"),
            std::string::npos)
      << books;
}

TEST_F(EditIssued, CommissionRowsFollowTheLinesAndTheEditorsDraft) {
  shop.load("product fix kind=service\n");
  shop.db().run(
      "INSERT INTO staff (id, org_id, name, role, created_at, updated_at) VALUES ('sam', ?1, 'Sam', 'owner', 0, 0)",
      shop.orgId());
  // Kept as a draft first, because the invoice's own commission is handed over with editorIssue
  // below, while the technician's commission sits on the service line.
  const std::string inv = test::makeDraft(
      shop, "invoice", "alice",
      {line("fix", 1, 1000,
            {{"technician",
              {{"staffId", "sam"}, {"commission", {{"kind", "percent"}, {"value", 1000}}}}}}),
       line("note", 1, 500)});
  // The value is typed text in whole currency units and is stored in hundredths: "2" becomes 200,
  // and "3" further down becomes 300.
  shop.command("editorIssue",
               {{"documentId", inv}, {"commission", {{"staffId", "sam"}, {"kind", "amount"}, {"value", "2"}}}});
  const auto commissions = [&] {
    std::string out;
    // rowid settles the order of rows with the same created_at, so the text compared stays stable.
    for (const data::Row& row : shop.db().all(
             "SELECT line_id IS NOT NULL, kind, value, paid_amount FROM commission ORDER BY created_at, rowid")) {
      out += (row.get<bool>(0) ? "line " : "invoice ") + row.get<std::string>(1) + " " +
             std::to_string(row.get<std::int64_t>(2)) + " paid=" + std::to_string(row.get<std::int64_t>(3)) + "\n";
    }
    return out;
  };
  // An ASSERT, since the later steps make no sense unless both rows exist at the start.
  ASSERT_EQ(commissions(), "line percent 1000 paid=0\ninvoice amount 200 paid=0\n");

  // The service line cannot go while its commission is partly paid.
  json input = inputOf(inv);
  // Keeps the note line alone, so saving this input drops the service line and with it the line's
  // commission.
  input["lines"] = {input["lines"][1]};
  // Only the line's commission is marked as paid, so the refusal can come from nothing but the
  // dropped service line.
  shop.db().run("UPDATE commission SET paid_amount = 50 WHERE line_id IS NOT NULL");
  const std::string before = everyTable(shop);
  EXPECT_EQ(errorKey([&] { save(inv, input); }), "commission.paid");
  EXPECT_EQ(everyTable(shop), before);

  // Unpaid, its row goes with it; the editor's draft sets the invoice's own commission.
  shop.db().run("UPDATE commission SET paid_amount = 0 WHERE line_id IS NOT NULL");
  const json draft = {{"staffId", "sam"}, {"kind", "amount"}, {"value", "3"}};
  // The line's row goes and the invoice's row changes from 200 to 300, both in one save.
  save(inv, input, json::object(), {{"draft", draft}, {"saved", nullptr}});
  EXPECT_EQ(commissions(), "invoice amount 300 paid=0\n");
  // Partly paid, the invoice's commission stays as it is; unpaid, no draft removes it.
  shop.db().run("UPDATE commission SET paid_amount = 100");
  // A null draft asks for removal. A partly paid invoice commission is then kept without an error,
  // whereas a partly paid line commission made the save fail above.
  save(inv, input, json::object(), {{"draft", nullptr}, {"saved", draft}});
  EXPECT_EQ(commissions(), "invoice amount 300 paid=100\n");
  shop.db().run("UPDATE commission SET paid_amount = 0");
  save(inv, input, json::object(), {{"draft", nullptr}, {"saved", draft}});
  EXPECT_EQ(commissions(), "");
}

// Each refusal rolls the whole command back: every table of the file is as it was.
TEST_F(EditIssued, RefusalsChangeNothing) {
  // Ten thousand less the 6,000 received leaves 4,000 to write off. This invoice therefore carries
  // both a receipt and a write-off for the cases below.
  const std::string paid = issued(shop, "invoice", "alice", {line("pen", 1, 10000)});
  receive(paid, 6000, "2026-01-03", true);  // 4,000 written off
  const std::string delivered = issued(shop, "invoice", "alice", {line("pen", 3, 1000)});
  shop.command("docMakeDeliveryNote",
               {{"invoiceId", delivered}, {"lines", {{{"sourceLineId", lineOf(delivered)}, {"qty", 2000}}}}});
  const std::string returned =
      issued(shop, "invoice", "bob", {line("cap", 2, 500), line("note", 1, 100)});
  const std::string ret = issued(shop, "sales_return", "bob",
                                 {line("cap", 1, 500, {{"sourceLineId", lineOf(returned)}})},
                                 {{"sourceDocumentId", returned}});
  const std::string creditNote =
      shop.db().get("SELECT id FROM document WHERE type = 'credit_note'")->get<std::string>(0);
  // The credit note is worth 500, one cap. This refund of 400 and the allocation of 100 below use
  // it up completely.
  shop.load("payment refund bob 400 out doc=" + creditNote + "\n");
  const std::string credited = issued(shop, "invoice", "bob", {line("cap", 1, 900)});
  shop.db().run(
      "INSERT INTO credit_allocation (id, org_id, credit_note_id, invoice_id, amount, created_at) "
      "VALUES ('alloc', ?1, ?2, ?3, 100, 0)",
      shop.orgId(), creditNote, credited);
  const std::string voided = issued(shop, "invoice", "bob", {line("cap", 1, 500)});
  shop.command("docCancel", {{"id", voided}, {"purpose", "cancel"}, {"mode", "delete"}});
  // Eight of the ten pens bought are sold: the purchase cannot lose more than two.
  issued(shop, "invoice", "bob", {line("pen", 4, 100)});
  // A draft leaves the stock alone, so its pen is not among the eight sold: 1 on the paid invoice,
  // 3 on the delivered one and 4 for Bob.
  const std::string draft = test::makeDraft(shop, "invoice", "alice", {line("pen", 1, 100)});

  // Loads the document and applies one change to the input without saving. All inputs are built
  // before the first case runs, which holds up because no case may alter the data.
  auto edited = [&](const std::string& id, auto change) {
    json input = inputOf(id);
    change(input);
    return input;
  };
  // One refusal: the document, the input sent, arguments that replace the usual ones, and the
  // error key expected.
  struct Case {
    const char* name;
    std::string id;
    json input;
    json extra;
    const char* key;
  };
  // The figures sit just past a limit. Rate 3000 is under the 4,000 written off, rate 50 under the
  // 100 allocated, and three caps exceed the two sold. Five pens bought cannot cover eight sold,
  // and raising the delivered invoice to six makes eleven sold out of ten.
  const Case cases[] = {
      {"party with a payment",
       paid,
       edited(paid, [](json& in) { in["partyId"] = "bob"; }),
       {},
       "document.party_locked"},
      {"party with a delivery note",
       delivered,
       edited(delivered, [](json& in) { in["partyId"] = "bob"; }),
       {},
       "document.party_locked"},
      {"delivered line dropped",
       delivered,
       edited(delivered, [](json& in) { in["lines"] = {line("cap", 1, 100)}; }),
       {},
       "document.line_in_use"},
      {"below what was delivered",
       delivered,
       edited(delivered, [](json& in) { in["lines"][0]["qty"] = 1000; }),
       {},
       "document.qty_below_used"},
      {"a line of another document",
       paid,
       edited(paid, [&](json& in) { in["lines"][0]["lineId"] = lineOf(delivered); }),
       {},
       "document.invalid_reference"},
      {"a line named twice",
       delivered,
       edited(delivered, [](json& in) { in["lines"].push_back(in["lines"][0]); }),
       {},
       "document.invalid_reference"},
      {"below the write-off",
       paid,
       edited(paid, [](json& in) { in["lines"][0]["rate"] = 3000; }),
       {},
       "document.writeoff_above_total"},
      {"below the credit allocated",
       credited,
       edited(credited, [](json& in) { in["lines"][0]["rate"] = 50; }),
       {},
       "document.paid_above_total"},
      {"return below its refund",
       ret,
       edited(ret, [](json& in) { in["lines"][0]["rate"] = 300; }),
       {},
       "credit.below_used"},
      {"return above what was sold",
       ret,
       edited(ret, [](json& in) { in["lines"][0]["qty"] = 3000; }),
       {},
       "return.exceeds_sold"},
      {"purchase below what was sold",
       purchase,
       edited(purchase, [](json& in) { in["lines"][0]["qty"] = 5000; }),
       {},
       "stock.insufficient"},
      {"invoice above stock",
       delivered,
       edited(delivered, [](json& in) { in["lines"][0]["qty"] = 6000; }),
       {},
       "stock.insufficient"},
      {"no lines",
       paid,
       edited(paid, [](json& in) { in["lines"] = json::array(); }),
       {},
       "document.no_lines"},
      {"stale version", paid, inputOf(paid), {{"version", version(paid) - 1}}, "document.changed"},
      {"void document", voided, inputOf(voided), {}, "document.void_immutable"},
      {"credit note", creditNote, inputOf(ret), {}, "credit.edit_through_return"},
      {"draft", draft, inputOf(draft), {}, "document.not_issued"},
      {"payment changed twice",
       paid,
       inputOf(paid),
       {{"payments",
         {{"remove", {"x"}}, {"edit", {{{"id", "x"}, {"amount", 1}, {"paidOn", "2026-01-03"}}}}}}},
       "payment.not_found"},
      {"payment of another document",
       delivered,
       inputOf(delivered),
       {{"payments",
         {{"remove",
           {shop.db()
                .get("SELECT id FROM payment WHERE document_id = ?1", paid)
                ->get<std::string>(0)}}}}},
       "payment.not_found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The current version is sent by default, so that a case fails for its own reason and not as
    // stale; the stale case overrides it through extra.
    json args = {{"id", c.id}, {"input", c.input}, {"version", version(c.id)}, {"commission", nullptr}};
    // An extra written as {} is a null JSON value, not an empty object, and update accepts objects
    // only.
    if (c.extra.is_object()) args.update(c.extra);
    // Taken anew for each case, so a difference is reported under the case that caused it.
    const std::string before = everyTable(shop);
    EXPECT_EQ(errorKey([&] { shop.command("editorUpdateIssued", args); }), c.key);
    EXPECT_EQ(everyTable(shop), before);
  }
}

TEST_F(EditIssued, ADraftSaveCarriesTheLoadedVersion) {
  const std::string id = test::makeDraft(shop, "invoice", "alice", {line("pen", 1, 100)});
  const std::int64_t loaded = version(id);
  json input = inputOf(id);
  input["lines"][0]["rate"] = 200;
  // Saving with the loaded version succeeds and raises the stored one, so the same number is out
  // of date for the next call.
  shop.command("updateDraft", {{"id", id}, {"input", input}, {"version", loaded}});
  // A second page still holding the first version is refused; a caller without one saves.
  const std::string before = everyTable(shop);
  EXPECT_EQ(errorKey([&] { shop.command("updateDraft", {{"id", id}, {"input", input}, {"version", loaded}}); }),
            "document.changed");
  EXPECT_EQ(everyTable(shop), before);
  shop.command("updateDraft", {{"id", id}, {"input", input}});
  // Two saves went through, the first and the one without a version, so the count is up by two;
  // the refused save added nothing.
  EXPECT_EQ(version(id), loaded + 2);
}

}  // namespace
}  // namespace vorn::areas::payments
