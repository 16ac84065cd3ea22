// Returns on a real shop file: what a source line has left to return (issued returns count,
// drafts do not, every save checks again), the discount share a return carries, serial
// numbers, batches and partners' units going back where they came from, the scan of the
// new-return page, and the form's commands held to the stored document's kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "testing/document_drafts.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::returns {
namespace {

using nlohmann::json;
using test::errorKey;
using test::issued;
using test::line;
using test::TestShop;

// Each test gets a new fixture and so a new shop. The helpers go through the shop's commands and
// queries and read tables directly only for ids and states, so a refusal anywhere in a helper
// surfaces as the error the test compares.
class Returns : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.load("party alice client\n"
              "party acme supplier\n"
              "product pen stock\n"
              "product phone stock serials\n"
              "product tablet stock serials\n"
              "product lot stock batch\n");
    // Set straight in the table after loading; both products are tracked by serial number, where
    // one number stands for one whole unit.
    shop.db().run("UPDATE product SET allow_fraction = 0 WHERE id IN ('phone', 'tablet')");
    // Stock for the tests that sell pens. `line` takes whole units, while the return commands take
    // thousandths: 5 sold here is 5000 there.
    issued(shop, "purchase", "acme", {line("pen", 50, 40)});
  }
  // `n` counts from 0 in line order, so `lineOf(sale, 1)` is the second line. The row is used
  // unchecked: the document must have more than `n` lines.
  std::string lineOf(const std::string& id, int n = 0) {
    return shop.db()
        .get("SELECT id FROM document_line WHERE document_id = ?1 ORDER BY line_no LIMIT 1 OFFSET ?2", id, n)
        ->get<std::string>(0);
  }
  // Makes a draft return and gives its id. The clock moves on first, so two drafts started in a
  // row do not share a millisecond.
  std::string start(const char* kind, const std::string& sourceId, json lines) {
    shop.clock.ms += 1;
    return shop.command("returnStart", {{"kind", kind}, {"sourceId", sourceId}, {"lines", std::move(lines)}})
        .get<std::string>();
  }
  // The whole answer of the load query: the editor's view, the source lines with their limits, the
  // source id and the party's name.
  json loadForm(const char* kind, const std::string& id) {
    return shop.query("returnLoad", {{"kind", kind}, {"id", id}});
  }
  // The input the editor page saves for the form as loaded: its draft with the editor's own
  // keys (line keys, codes, names of serial numbers and batches) left out.
  json load(const char* kind, const std::string& id) {
    const json draft = loadForm(kind, id)["view"]["initial"];
    json input = json::object();
    // Only the keys named here are copied, and one the draft lacks stays absent instead of
    // becoming null.
    for (const char* key : {"partyId", "issueDate", "dueDate", "discountLevel", "overallDiscount", "shipping",
                            "adjustment", "note", "terms", "headNote", "footNote", "taxRates"}) {
      if (draft.contains(key)) input[key] = draft[key];
    }
    json lines = json::array();
    for (const json& l : draft["lines"]) {
      json line = json::object();
      for (const char* key : {"lineId", "productId", "description", "unit", "qty", "rate", "discount", "taxIds",
                              "taxRates", "sourceLineId", "serialIds", "partnerId"}) {
        if (l.contains(key)) line[key] = l[key];
      }
      // A pick is cut down to its batch and quantity; whatever else the form shows beside it is
      // not part of what is saved.
      if (l.contains("batchPicks")) {
        line["batchPicks"] = json::array();
        for (const json& pick : l["batchPicks"]) line["batchPicks"].push_back({{"batchId", pick["batchId"]}, {"qty", pick["qty"]}});
      }
      lines.push_back(std::move(line));
    }
    input["lines"] = std::move(lines);
    // `input` is what a save or issue command takes; `lines` holds the limits, asked for again, so
    // they show what is left at this call.
    return {{"input", input}, {"lines", loadForm(kind, id)["lines"]}};
  }
  // The form's stored input with the first line's quantity set to `qty` thousandths.
  json inputWith(const char* kind, const std::string& id, std::int64_t qty) {
    // Loads the stored form on each call, so the result reflects earlier saves, and a refusal to
    // load comes out of here too. Lines after the first stay as stored.
    json input = load(kind, id)["input"];
    input["lines"][0]["qty"] = qty;
    return input;
  }
  // Issues the draft exactly as stored. The form is loaded first, so `kind` must match the stored
  // document or the load refuses before the issue command is sent.
  std::string issue(const char* kind, const std::string& id) {
    shop.clock.ms += 1;
    return shop.command("returnIssue", {{"id", id}, {"input", load(kind, id)["input"]}}).get<std::string>();
  }
  // Registers the units and receives them at a cost of 500 each, so they can be sold without a
  // purchase. The ids come back in the order of `serials`.
  std::vector<std::string> registerSerials(const char* product, std::vector<std::string> serials) {
    shop.clock.ms += 1;
    shop.command("serialRegister", {{"productId", product}, {"serials", serials}, {"receive", {{"unitCost", 500}}}});
    std::vector<std::string> ids;
    for (const std::string& s : serials) {
      // Looked up by product as well as number, because two products can carry the same serial
      // number, as SAME does in the scan test.
      ids.push_back(shop.db()
                        .get("SELECT id FROM product_serial WHERE product_id = ?1 AND serial = ?2", product, s)
                        ->get<std::string>(0));
    }
    return ids;
  }
  // The stored state of one unit; the tests meet in_stock, sold and void. The id must exist, as
  // the row is not checked.
  std::string serialStatus(const std::string& id) {
    return shop.db().get("SELECT status FROM product_serial WHERE id = ?1", id)->get<std::string>(0);
  }

  // Shared by all helpers of one test. Tests also set its access rule, which stays in force for
  // every later command until it is replaced or cleared.
  TestShop shop;
};

// Follows one line of 5 pens: 2 go back on an issued return, two drafts then claim the remaining 3
// each, and issuing one leaves the other with nothing.
TEST_F(Returns, IssuedReturnsCountDraftsDoNotAndEverySaveChecksAgain) {
  const std::string sale = issued(shop, "invoice", "alice", {line("pen", 5, 100)});
  const std::string sold = lineOf(sale);
  issue("sales", start("sales", sale, {{{"sourceLineId", sold}, {"qty", 2000}}}));

  // 3 of the 5 are left: 3.001 is refused and writes nothing.
  const std::string before = everyTable(shop);
  // Four refusals in turn: one thousandth too many, a quantity of nought, no lines at all, and a
  // line id the invoice does not have. The table snapshot is compared after all of them, so one
  // stray write by any fails the test.
  EXPECT_EQ(errorKey([&] { start("sales", sale, {{{"sourceLineId", sold}, {"qty", 3001}}}); }), "return.exceeds_sold");
  EXPECT_EQ(errorKey([&] { start("sales", sale, {{{"sourceLineId", sold}, {"qty", 0}}}); }), "return.invalid_qty");
  EXPECT_EQ(errorKey([&] { start("sales", sale, json::array()); }), "return.no_lines");
  EXPECT_EQ(errorKey([&] { start("sales", sale, {{{"sourceLineId", lineOf(sale) + "x"}, {"qty", 1000}}}); }),
            "return.unknown_line");
  EXPECT_EQ(everyTable(shop), before);

  // Two drafts of 3 each: neither counts until it is issued.
  const std::string first = start("sales", sale, {{{"sourceLineId", sold}, {"qty", 3000}}});
  // The same source line chosen twice, 2000 and 1000, must become a single draft line of 3000.
  const std::string second = start("sales", sale, {{{"sourceLineId", sold}, {"qty", 2000}, {"serialIds", json::array()}},
                                                   {{"sourceLineId", sold}, {"qty", 1000}}});
  EXPECT_EQ(load("sales", second)["input"]["lines"].size(), 1u) << "choices of one line add up";
  // Still 3000 although the first draft already holds 3000: neither that draft nor this one lowers
  // the limit.
  EXPECT_EQ(load("sales", second)["lines"][0]["limit"], 3000);
  issue("sales", first);

  // The other draft now holds more than is left: saving it again is refused, drafts too.
  EXPECT_EQ(load("sales", second)["lines"][0]["limit"], 0);
  const std::string held = everyTable(shop);
  EXPECT_EQ(errorKey([&] {
              // The draft was within its limit when it was made. The save must compare with what
              // is left now, or a stale draft would pass.
              shop.command("returnSaveDraft", {{"id", second}, {"input", inputWith("sales", second, 3000)}});
            }),
            "return.exceeds_sold");
  // Issuing makes the same check by itself and does not rely on an earlier save having passed.
  EXPECT_EQ(errorKey([&] { issue("sales", second); }), "return.exceeds_sold");
  EXPECT_EQ(everyTable(shop), held);

  // The issued return wrote its credit note.
  EXPECT_TRUE(shop.db().get("SELECT 1 FROM document WHERE type = 'credit_note' AND source_document_id = ?1", first));
  // Nothing is left to return: the sources page leaves the invoice out and the dialog refuses it.
  EXPECT_EQ(shop.query("returnSources", {{"kind", "sales"}, {"limit", 50}})["rows"].size(), 0u);
  EXPECT_EQ(errorKey([&] { shop.query("returnChoose", {{"kind", "sales"}, {"id", sale}}); }), "return.not_returnable");
}

// The sources page, one row at a time in either order: each row's fields and the cursor
// that carries on from it; an invoice with nothing left drops out.
TEST_F(Returns, TheSourcesPagePagesInEitherOrder) {
  // A loaded party's name equals its id, so the name is changed to tell `partyName` from `partyId`
  // in the row.
  shop.db().run("UPDATE party SET name = 'Alice Perera' WHERE id = 'alice'");
  // Worth 600 against the newer invoice's 100, so ordering by date and ordering by total give
  // opposite results and neither can pass for the other.
  const std::string older =
      issued(shop, "invoice", "alice", {line("pen", 2, 300)}, test::dated("2026-01-05"));
  const std::string newer =
      issued(shop, "invoice", "alice", {line("pen", 1, 100)}, test::dated("2026-01-09"));
  // Lies between the other two in both date and total (200), so if it were listed by mistake it
  // would turn up in the middle of either order.
  const std::string gone =
      issued(shop, "invoice", "alice", {line("pen", 1, 200)}, test::dated("2026-01-07"));
  issue("sales", start("sales", gone, {{{"sourceLineId", lineOf(gone)}, {"qty", 1000}}}));

  // No sort is given here, and the newest invoice comes first. With a limit of 1, `more` has to
  // tell that the older one follows.
  const json first = shop.query("returnSources", {{"kind", "sales"}, {"limit", 1}});
  ASSERT_EQ(first["rows"].size(), 1u);
  const json& row = first["rows"][0];
  const auto number =
      shop.db().get("SELECT number FROM document WHERE id = ?1", newer)->get<std::string>(0);
  EXPECT_EQ(row["id"], newer);
  EXPECT_EQ(row["number"], number);
  EXPECT_EQ(row["issueDate"], "2026-01-09");
  EXPECT_EQ(row["partyId"], "alice");
  EXPECT_EQ(row["partyName"], "Alice Perera");
  EXPECT_EQ(row["total"], 100);
  EXPECT_EQ(first["more"], true);

  // Both orders run downwards: the latest date first, the largest total first.
  const std::vector<std::pair<const char*, std::vector<std::string>>> orders = {
      {"date", {newer, older}}, {"total", {older, newer}}};
  for (const auto& [sort, expected] : orders) {
    std::vector<std::string> seen;
    json after = nullptr;
    // Two rows at one a page need two rounds. The cap of four ends the loop even if a cursor did
    // not move on, and the repeated rows then fail the comparison.
    for (int page = 0; page < 4; ++page) {
      const json answer = shop.query(
          "returnSources", {{"kind", "sales"}, {"sort", sort}, {"after", after}, {"limit", 1}});
      for (const json& r : answer["rows"]) seen.push_back(r["id"]);
      if (answer["more"] != true) break;
      // The cursor belongs to a row, so the next page starts after the last row seen. A page that
      // says there is more must hold at least one row for this to work.
      after = answer["rows"].back()["cursor"];
    }
    EXPECT_EQ(seen, expected) << sort;
  }
}

// A discount comes back in proportion: an amount as its share of the returned quantity (per
// line) or of the returned lines' worth (whole bill), half away from nought; a percent as it is.
TEST_F(Returns, DiscountSharesOfTheReturnedPart) {
  // `units` and `back` are whole units. `expected` is read in the discount's own terms: minor
  // units for an amount, basis points for a percent.
  struct Case {
    const char* name;
    bool itemLevel;
    json discount;
    std::int64_t units, rate, back;
    std::int64_t expected;
  };
  // The sums: 100 × 1/4 = 25; 10 × 3/7 = 4.29, kept as 4; for the whole bill, 3 × 100 = 300 of
  // 1,000 came back, so 50 × 300/1,000 = 15. The percents stay at 1250 and 500 however much is
  // returned.
  const Case cases[] = {
      {"100 off 4 units, 1 back", true, {{"kind", "amount"}, {"minor", 100}}, 4, 100, 1, 25},
      {"10 off 7 units, 3 back (4.29)", true, {{"kind", "amount"}, {"minor", 10}}, 7, 100, 3, 4},
      {"12.5% per line", true, {{"kind", "percent"}, {"bp", 1250}}, 4, 100, 1, 1250},
      {"50 off a bill of 1,000, 300 back", false, {{"kind", "amount"}, {"minor", 50}}, 10, 100, 3, 15},
      {"5% off the bill", false, {{"kind", "percent"}, {"bp", 500}}, 10, 100, 3, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A line's discount is sent together with the item discount level; the bill's discount goes on
    // the document and leaves the line without one.
    const std::string sale =
        c.itemLevel ? issued(shop, "invoice", "alice", {line("pen", c.units, c.rate, {{"discount", c.discount}})},
                             {{"discountLevel", "item"}})
                    : issued(shop, "invoice", "alice", {line("pen", c.units, c.rate)}, {{"overallDiscount", c.discount}});
    const std::string ret = start("sales", sale, {{{"sourceLineId", lineOf(sale)}, {"qty", c.back * 1000}}});
    const json input = load("sales", ret)["input"];
    // The share is looked for at the level where the sale had it: on the returned line, or on the
    // return as a whole.
    const json& discount = c.itemLevel ? input["lines"][0]["discount"] : input["overallDiscount"];
    const json expected = c.discount["kind"] == "amount" ? json{{"kind", "amount"}, {"minor", c.expected}}
                                                         : json{{"kind", "percent"}, {"bp", c.expected}};
    EXPECT_EQ(discount, expected);
  }
}

// P1 and P2 are sold and P3 stays in stock, so the refusals can use a real unit that was not on
// the invoice line.
TEST_F(Returns, SerialNumbersComeBackOnePerUnit) {
  const std::vector<std::string> ids = registerSerials("phone", {"P1", "P2", "P3"});
  const std::string sale = issued(shop, "invoice", "alice", {line("phone", 2, 900, {{"serialIds", {ids[0], ids[1]}}})});
  const std::string sold = lineOf(sale);
  const std::string before = everyTable(shop);
  // Refused first with no serial number for one unit, then with one number for two units: the
  // count has to match the quantity.
  EXPECT_EQ(errorKey([&] { start("sales", sale, {{{"sourceLineId", sold}, {"qty", 1000}}}); }), "return.serial_required");
  EXPECT_EQ(errorKey([&] {
              start("sales", sale, {{{"sourceLineId", sold}, {"qty", 2000}, {"serialIds", {ids[0]}}}});
            }),
            "return.serial_required");
  EXPECT_EQ(errorKey([&] {
              // The count is right this time, but P3 was never sold on this line, which is a
              // different refusal.
              start("sales", sale, {{{"sourceLineId", sold}, {"qty", 1000}, {"serialIds", {ids[2]}}}});
            }),
            "serial.not_sold_on_line");
  EXPECT_EQ(everyTable(shop), before);

  const json choice = shop.query("returnChoose", {{"kind", "sales"}, {"id", sale}});
  EXPECT_EQ(choice["lines"][0]["serials"], (json{{{"id", ids[0]}, {"label", "P1"}}, {{"id", ids[1]}, {"label", "P2"}}}));
  // Only P2 goes back. P1 must stay sold and be the one unit still offered, which the next checks
  // read from the unit's state and from the dialog.
  issue("sales", start("sales", sale, {{{"sourceLineId", sold}, {"qty", 1000}, {"serialIds", {ids[1]}}}}));
  EXPECT_EQ(serialStatus(ids[1]), "in_stock");
  EXPECT_EQ(serialStatus(ids[0]), "sold");
  EXPECT_EQ(shop.query("returnChoose", {{"kind", "sales"}, {"id", sale}})["lines"][0]["serials"],
            (json{{{"id", ids[0]}, {"label", "P1"}}}));

  // Bought units go back to the supplier with theirs.
  const std::string purchase =
      issued(shop, "purchase", "acme", {line("tablet", 2, 700, {{"serials", {"T1", "T2"}}})});
  // The purchase created the tablets from the numbers on its line, so the id of T2 has to be read
  // back before it can be chosen.
  const std::string tablet =
      shop.db().get("SELECT id FROM product_serial WHERE serial = 'T2'")->get<std::string>(0);
  issue("purchase", start("purchase", purchase, {{{"sourceLineId", lineOf(purchase)}, {"qty", 1000}, {"serialIds", {tablet}}}}));
  // A unit sent back to the supplier ends as void, unlike a sold unit returned by a client, which
  // is in stock again.
  EXPECT_EQ(serialStatus(tablet), "void");
}

// Covers the five answers to a scan: a number on two items, a number with one source, a unit not
// sold, a product's code, and nothing found.
TEST_F(Returns, TheScanFindsTheOneSourceOfAUnitOrSaysWhy) {
  const std::vector<std::string> phones = registerSerials("phone", {"SAME", "SOLO", "HOME"});
  const std::vector<std::string> tablets = registerSerials("tablet", {"SAME"});
  const std::string first = issued(shop, "invoice", "alice", {line("phone", 2, 900, {{"serialIds", {phones[0], phones[1]}}})});
  issued(shop, "invoice", "alice", {line("tablet", 1, 900, {{"serialIds", {tablets[0]}}})});
  shop.db().run("UPDATE product SET code = 'PEN-1' WHERE id = 'pen'");
  auto scan = [&](const char* code) { return shop.query("returnScan", {{"kind", "sales"}, {"code", code}}); };

  // SAME was sold both as a phone and as a tablet, so no single source can be opened. The
  // lower-case scan still matches, and the text repeats the code as scanned.
  EXPECT_EQ(scan("same"), (json{{"kind", "refuse"},
                                {"text", "Serial number same is on more than one item. Open the document and tick the unit."}}));
  // One unit on one invoice: the answer names the document, its line and the unit, enough to open
  // the return with that unit chosen.
  EXPECT_EQ(scan("solo"), (json{{"kind", "open"}, {"sourceId", first}, {"lineId", lineOf(first)}, {"serialId", phones[1]}}));
  // Registered and received but never sold, so there is no invoice to return it from.
  EXPECT_EQ(scan("HOME"), (json{{"kind", "refuse"}, {"text", "Serial number HOME is in the shop."}}));
  EXPECT_EQ(scan("PEN-1"), (json{{"kind", "product"}, {"productId", "pen"}, {"name", "pen"}}));
  // An unknown code is not refused; it is handed on as a search, with a notice.
  EXPECT_EQ(scan("zzz"), (json{{"kind", "search"}, {"code", "zzz"}, {"notice", "Nothing to return was found for zzz."}}));
}

// First batches, then a partner's goods. In both, the return command names only a line and a
// quantity, and the origin has to be found from the sale.
TEST_F(Returns, BatchesAndPartnersUnitsGoBackWhereTheyCameFrom) {
  shop.clock.ms += 1;
  shop.command("batchStockIn", {{"productId", "lot"}, {"qty", 3000}, {"unitCost", 100},
                                {"entry", {{"batchNo", "EARLY"}, {"expiryOn", "2026-03-01"}}}});
  shop.clock.ms += 1;
  shop.command("batchStockIn", {{"productId", "lot"}, {"qty", 3000}, {"unitCost", 100},
                                {"entry", {{"batchNo", "LATE"}, {"expiryOn", "2026-09-01"}}}});
  // Four units are more than either batch of 3 holds, so the sale has to draw on both.
  const std::string sale = issued(shop, "invoice", "alice", {line("lot", 4, 300)});
  const std::string ret = start("sales", sale, {{{"sourceLineId", lineOf(sale)}, {"qty", 1000}}});
  EXPECT_EQ(load("sales", ret)["lines"][0]["batches"].size(), 2u) << "the batches the sale took";
  issue("sales", ret);
  // The sale took EARLY 3 and LATE 1; the return gives the later one back first.
  auto left = [&](const char* batch) {
    return shop.db().get("SELECT qty FROM product_batch WHERE batch_no = ?1", batch)->get<std::int64_t>(0);
  };
  EXPECT_EQ(left("EARLY"), 0);
  // LATE had 3 and gave 1, leaving 2; the returned unit makes it 3 again, while EARLY stays at 0.
  EXPECT_EQ(left("LATE"), 3000);

  // A partner's units bought, sold and returned come back to the partner.
  shop.clock.ms += 1;
  const std::string partner =
      shop.command("partnerSave", {{"existingId", nullptr},
                                   {"partner", {{"name", "Nimal"}, {"phone", "0771234567"}, {"note", ""},
                                                {"rule", {{"kind", "full"}, {"bp", 0}}}}},
                                   {"opening", nullptr},
                                   {"previous", nullptr}})
          .get<std::string>();
  shop.load("product gem stock\n");
  // The only gems in the shop are these 5 of the partner's, so the sale of 3 can draw on nobody
  // else's.
  const std::string bought = issued(shop, "purchase", "acme", {line("gem", 5, 100, {{"partnerId", partner}})});
  const std::string gems = issued(shop, "invoice", "alice", {line("gem", 3, 400)});
  const std::string back = start("sales", gems, {{{"sourceLineId", lineOf(gems)}, {"qty", 2000}}});
  issue("sales", back);
  // Lists a document's ownership moves that are not voided, in the order written, as text: whose
  // units, the kind of movement, and whole units (2000 becomes 2).
  auto owners = [&](const std::string& documentId) {
    std::ostringstream out;
    for (const data::Row& row : shop.db().all(
             "SELECT om.partner_id, m.kind, om.qty FROM stock_owner_move om JOIN stock_movement m ON m.id = om.movement_id "
             "WHERE m.document_id = ?1 AND om.voided_at IS NULL ORDER BY om.rowid",
             documentId)) {
      out << (row.get<std::string>(0) == partner ? "partner" : "other") << " " << row.get<std::string>(1) << " "
          << row.get<std::int64_t>(2) / 1000 << "\n";
    }
    return out.str();
  };
  // One line exactly: both returned units are the partner's again, with no move for another owner.
  EXPECT_EQ(owners(back), "partner sale_return 2\n");
  // A purchase return carries the partner of the line it returns.
  const std::string sendBack = start("purchase", bought, {{{"sourceLineId", lineOf(bought)}, {"qty", 1000}}});
  EXPECT_EQ(load("purchase", sendBack)["input"]["lines"][0]["partnerId"], partner);
}

// The commands work on the stored document: its kind, party and source, and the permission of
// its kind, whatever the page sends.
TEST_F(Returns, TheStoredDocumentDecidesKindPartyAndPermission) {
  const std::string sale = issued(shop, "invoice", "alice", {line("pen", 5, 100)});
  const std::string ret = start("sales", sale, {{{"sourceLineId", lineOf(sale)}, {"qty", 1000}}});
  // A draft sales return asked for as another kind, and then the invoice itself asked for as a
  // return, all answer as if the document did not exist.
  EXPECT_EQ(errorKey([&] { load("purchase", ret); }), "document.not_found");
  EXPECT_EQ(errorKey([&] { load("delivery_note", ret); }), "document.not_found");
  EXPECT_EQ(errorKey([&] { load("sales", sale); }), "document.not_found");
  EXPECT_EQ(errorKey([&] { start("purchase", sale, {{{"sourceLineId", lineOf(sale)}, {"qty", 1000}}}); }),
            "document.not_found");

  // The quantity is a real change; the type and party are set to wrong values to show that the
  // save passes them over and keeps the stored ones.
  json input = inputWith("sales", ret, 2000);
  input["type"] = "invoice";
  input["partyId"] = "acme";
  shop.clock.ms += 1;
  const json saved = shop.command("returnSaveDraft", {{"id", ret}, {"input", input}, {"version", 1}});
  EXPECT_EQ(saved, (json{{"id", ret}, {"version", 2}}));
  const auto doc = shop.db().get("SELECT type, party_id FROM document WHERE id = ?1", ret);
  EXPECT_EQ(doc->get<std::string>(0), "sales_return");
  EXPECT_EQ(doc->get<std::string>(1), "alice");
  // The same save again still says version 1 while the document is at 2, so it is refused instead
  // of overwriting.
  EXPECT_EQ(errorKey([&] { shop.command("returnSaveDraft", {{"id", ret}, {"input", input}, {"version", 1}}); }),
            "document.changed");

  // A purchase return asks purchases.manage, whatever the page calls it.
  const std::string purchase = issued(shop, "purchase", "acme", {line("pen", 2, 40)});
  const std::string back = start("purchase", purchase, {{{"sourceLineId", lineOf(purchase)}, {"qty", 1000}}});
  std::vector<std::string> asked;
  shop.accessRule = [&](std::string_view permission) { asked.emplace_back(permission); };
  shop.command("returnSaveDraft", {{"id", back}, {"input", load("purchase", back)["input"]}});
  // Searched for in the list rather than compared with it, since the command may ask for other
  // permissions too.
  EXPECT_NE(std::find(asked.begin(), asked.end(), "purchases.manage"), asked.end());
  shop.accessRule = [](std::string_view permission) {
    if (permission == "purchases.manage") throw data::DomainError("permission.denied", "No access");
  };
  // The input is taken from the sales return, so that loading the purchase return cannot raise the
  // refusal in place of the save.
  EXPECT_EQ(errorKey([&] { shop.command("returnSaveDraft", {{"id", back}, {"input", load("sales", ret)["input"]}}); }),
            "permission.denied");
  // Starting one is refused before any source is looked up, a missing one too.
  EXPECT_EQ(errorKey([&] { start("purchase", "no-such-purchase", {{{"sourceLineId", "x"}, {"qty", 1000}}}); }),
            "permission.denied");
  // Lifts the rule so that the issue and cancel below run without it.
  shop.accessRule = nullptr;

  // A void return is not loaded for editing.
  issue("sales", ret);
  shop.clock.ms += 1;
  shop.command("docCancel", {{"id", ret}, {"purpose", "cancel"}, {"mode", nullptr}});
  EXPECT_EQ(errorKey([&] { load("sales", ret); }), "document.void_immutable");
}

// The form opens as the document editor opens any stored document, with the source's limits
// beside it; a background save moves the version on and the draft is no longer fresh.
TEST_F(Returns, TheFormIsTheEditorsViewOfTheReturnWithItsLimits) {
  // Two lines of the same product at different rates, so a return that took the wrong one shows up
  // by its rate: 100 instead of 30.
  const std::string sale = issued(shop, "invoice", "alice", {line("pen", 5, 100), line("pen", 2, 30)});
  const std::string ret = start("sales", sale, {{{"sourceLineId", lineOf(sale, 1)}, {"qty", 1000}}});
  const json form = loadForm("sales", ret);
  const json& view = form["view"];
  EXPECT_EQ(view["type"], "sales_return");
  EXPECT_EQ(view["doc"]["status"], "draft");
  EXPECT_EQ(view["doc"]["version"], 1);
  EXPECT_EQ(view["doc"]["sourceDocumentId"], sale);
  EXPECT_EQ(view["partyLock"], "source");
  EXPECT_EQ(view["madeFromSource"], true);
  EXPECT_EQ(view["initial"]["partyId"], "alice");
  ASSERT_EQ(view["initial"]["lines"].size(), 1u) << "only the chosen line";
  EXPECT_EQ(view["initial"]["lines"][0]["sourceLineId"], lineOf(sale, 1));
  EXPECT_EQ(view["initial"]["lines"][0]["rate"], 30);
  // The limit is the full 2000 sold although this draft holds 1000, as a draft does not count
  // against itself.
  EXPECT_EQ(form["lines"], (json{{{"sourceLineId", lineOf(sale, 1)}, {"sold", 2000}, {"limit", 2000},
                                  {"serials", json::array()}, {"batches", json::array()}}}));
  EXPECT_EQ(form["sourceId"], sale);
  EXPECT_EQ(form["partyName"], "alice");

  shop.clock.ms += 1;
  EXPECT_EQ(shop.command("returnSaveDraft", {{"id", ret}, {"input", inputWith("sales", ret, 2000)}, {"version", 1}}),
            (json{{"id", ret}, {"version", 2}}));
  // One save is enough to end the fresh state, even though the source document stays the same.
  EXPECT_EQ(loadForm("sales", ret)["view"]["madeFromSource"], false);
  EXPECT_EQ(loadForm("sales", ret)["view"]["initial"]["lines"][0]["qty"], 2000);
}

// Two equal drafts, one of them saved again with a new quantity. With `onlyUntouched` the same
// command must drop the first and leave the second.
TEST_F(Returns, LeavingAFreshDraftDropsItAChangedOneStays) {
  const std::string sale = issued(shop, "invoice", "alice", {line("pen", 5, 100)});
  const std::string fresh = start("sales", sale, {{{"sourceLineId", lineOf(sale)}, {"qty", 1000}}});
  const std::string changed = start("sales", sale, {{{"sourceLineId", lineOf(sale)}, {"qty", 1000}}});
  shop.command("returnSaveDraft", {{"id", changed}, {"input", inputWith("sales", changed, 2000)}});
  for (const std::string& id : {fresh, changed}) shop.command("returnDiscard", {{"id", id}, {"onlyUntouched", true}});
  EXPECT_FALSE(shop.db().get("SELECT 1 FROM document WHERE id = ?1", fresh));
  EXPECT_TRUE(shop.db().get("SELECT 1 FROM document WHERE id = ?1", changed));
  // Without `onlyUntouched` a changed draft goes as well.
  shop.command("returnDiscard", {{"id", changed}});
  EXPECT_FALSE(shop.db().get("SELECT 1 FROM document WHERE id = ?1", changed));
}

// A delivery note made from an invoice is edited within what is left to deliver, counting
// the other notes, drafts included.
TEST_F(Returns, ADeliveryNoteStaysWithinWhatIsLeftToDeliver) {
  const std::string sale = issued(shop, "invoice", "alice", {line("pen", 5, 100)});
  const json chosen = {{{"sourceLineId", lineOf(sale)}, {"qty", 2000}}};
  const std::string note = shop.command("docMakeDeliveryNote", {{"invoiceId", sale}, {"lines", chosen}}).get<std::string>();
  // A second note for 2 of the same 5 units, left as a draft.
  shop.command("docMakeDeliveryNote", {{"invoiceId", sale}, {"lines", chosen}});
  // 5 sold less 2 on the other draft is 3000. The note's own 2 are left out, or the limit would be
  // 1000 and saving it unchanged would fail.
  EXPECT_EQ(load("delivery_note", note)["lines"][0]["limit"], 3000);
  EXPECT_EQ(errorKey([&] { load("sales", note); }), "document.not_found");

  const std::string before = everyTable(shop);
  EXPECT_EQ(errorKey([&] {
              // 3001 and the other note's 2000 come to 5001, one thousandth more than was sold;
              // 3000 below fills the 5 exactly.
              shop.command("returnSaveDraft", {{"id", note}, {"input", inputWith("delivery_note", note, 3001)}});
            }),
            "document.exceeds_source");
  EXPECT_EQ(everyTable(shop), before);
  shop.command("returnSaveDraft", {{"id", note}, {"input", inputWith("delivery_note", note, 3000)}});
  EXPECT_FALSE(issue("delivery_note", note).empty());
  shop.clock.ms += 1;
  // Once issued, the note is changed through its own command, with the input loaded from the
  // issued document.
  shop.command("returnUpdateIssued", {{"id", note}, {"input", inputWith("delivery_note", note, 1000)}});
  EXPECT_EQ(shop.db().get("SELECT qty FROM document_line WHERE document_id = ?1", note)->get<std::int64_t>(0), 1000);
}

}  // namespace
}  // namespace vorn::areas::returns
