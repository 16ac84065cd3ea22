// Warranty on a real shop file: the covers issuing, cancelling and returning write, customer
// claims with their history, a serial unit replaced on its sold line, and units sent back to
// their supplier. Covers, claims and serial numbers are compared as text.
#include <gtest/gtest.h>

#include "areas/warranty/covers.hpp"
#include "testing/document_drafts.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::warranty {
namespace {

using nlohmann::json;
using test::errorKey;
using test::issued;
using test::line;
using test::TestShop;

// Runs warranty commands against a small shop and compares the stored result as text. SetUp loads
// parties and products and issues one purchase; most tests then call sell for an invoice and open
// claims on its covers. The small readers turn covers, claims, serials and stock into short
// strings or numbers. Tests of refusals take everything() before and after, to prove that a
// refused command left no trace. Stock quantities and the qty of commands are in thousandths, so
// 1000 is one unit, while the line helper takes whole units.
class Warranty : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so no test sees another's claims or stock. The
  // 59 days are January's 31 and February's 28. The LL suffix matters: 59 times 86400000 is about
  // 5.1 billion, too large for a 32-bit int.
  void SetUp() override {
    // Today is 1 March 2026: returns and stock changes made today come after January's
    // purchase and sale.
    shop.clock.ms = test::kNewYear2026 + 59LL * 86400000;
    shop.load("party alice client\n"
              "party bob client\n"
              "party acme supplier\n"
              "party zeta supplier\n"
              "product phone stock serials\n"
              "product tablet stock serials\n"
              "product cable stock\n"
              "product sticker stock\n");
    // The sticker is left out on purpose, so that the tests can show a product without warranty
    // getting no cover.
    shop.db().run("UPDATE product SET allow_fraction = 0, warranty_value = 12, warranty_unit = 'months' "
                  "WHERE id IN ('phone', 'tablet', 'cable')");
    // Five phones of which three carry serial numbers; a tablet; cables; stickers without warranty.
    purchase = issued(shop, "purchase", "acme",
                      {line("phone", 5, 500, {{"serials", {"P1", "P2", "P3"}}}),
                       line("tablet", 1, 700, {{"serials", {"T1"}}}), line("cable", 10, 40), line("sticker", 5, 10)});
  }

  std::string serial(const char* text) {
    return shop.db().get("SELECT id FROM product_serial WHERE serial = ?1", std::string(text))->get<std::string>(0);
  }
  // n counts from zero in line order, so the default answers the first line. On the invoice from
  // sell that is the phone line.
  std::string lineOf(const std::string& documentId, int n = 0) {
    return shop.db()
        .get("SELECT id FROM document_line WHERE document_id = ?1 ORDER BY line_no LIMIT 1 OFFSET ?2", documentId, n)
        ->get<std::string>(0);
  }
  // alice buys 3 phones (P1 and P2 picked), 2 cables and a sticker.
  std::string sell() {
    return issued(shop, "invoice", "alice",
                  {line("phone", 3, 900, {{"serialIds", {serial("P1"), serial("P2")}}}), line("cable", 2, 90),
                   line("sticker", 1, 20)});
  }
  // The invoice's covers: kind, product, serial, dates and status, in a fixed order.
  std::string covers(const std::string& documentId) {
    // Sorting on serial IS NULL puts covers with a serial before the plain one of the same
    // product. Covers of every status are listed, so a line missing from the text means the cover
    // row is gone or no longer belongs to the document.
    std::string out;
    for (const data::Row& r : shop.db().all(
             "SELECT c.kind, COALESCE(c.product_id, c.build_id), COALESCE(s.serial, '-'), c.start_on, c.end_on, "
             "c.status FROM warranty_cover c LEFT JOIN product_serial s ON s.id = c.serial_id "
             "WHERE c.document_id = ?1 ORDER BY c.product_id, s.serial IS NULL, s.serial",
             documentId)) {
      for (int i = 0; i < r.size(); ++i) out += (i ? " " : "") + r.get<std::string>(i);
      out += "\n";
    }
    return out;
  }
  // With a serial the product argument plays no part in the lookup. Without one, only the plain
  // cover is found, so asking for phone alone gives the cover of the unserialled phone. The cover
  // must exist, because the row is read unchecked.
  std::string coverOf(const std::string& documentId, const char* product, const char* serialText = nullptr) {
    auto row = serialText ? shop.db().get("SELECT id FROM warranty_cover WHERE document_id = ?1 AND serial_id = ?2",
                                          documentId, serial(serialText))
                          : shop.db().get("SELECT id FROM warranty_cover WHERE document_id = ?1 AND product_id = ?2 "
                                          "AND serial_id IS NULL",
                                          documentId, std::string(product));
    return row->get<std::string>(0);
  }
  std::string coverStatus(const std::string& coverId) {
    return shop.db().get("SELECT status FROM warranty_cover WHERE id = ?1", coverId)->get<std::string>(0);
  }
  // Gives the status alone, or for example "sold on" and the line id when the serial is tied to a
  // sold line. One comparison then checks both.
  std::string serialState(const char* text) {
    auto r = shop.db().get("SELECT status, COALESCE(sold_line_id, '-') FROM product_serial WHERE serial = ?1",
                           std::string(text));
    return r->get<std::string>(0) + (r->get<std::string>(1) == "-" ? "" : " on " + r->get<std::string>(1));
  }
  // Values in extra replace the defaults of the same name. The spaces around the issue are
  // deliberate: the history checks expect it trimmed. The clock moves 1 ms first, so the claim
  // gets a later time than what was written before it.
  std::string open(const std::string& coverId, const char* on = "2026-02-01", json extra = json::object()) {
    json args = {{"coverId", coverId}, {"issue", " Not charging "}, {"on", on}};
    args.update(extra);
    shop.clock.ms += 1;
    return shop.command("claimOpen", args)["id"].get<std::string>();
  }
  void cancel(const std::string& id) {
    shop.clock.ms += 1;
    shop.command("docCancel", {{"id", id}, {"purpose", "cancel"}, {"mode", nullptr}});
  }
  // A linked return shows as a final R, so the text "open -" proves that both the closing date and
  // the return link are empty.
  std::string claimState(const std::string& id) {
    auto r = shop.db().get("SELECT outcome, COALESCE(outcome_on, '-'), COALESCE(return_document_id, '-') "
                           "FROM warranty_claim WHERE id = ?1",
                           id);
    return r->get<std::string>(0) + " " + r->get<std::string>(1) + (r->get<std::string>(2) == "-" ? "" : " R");
  }
  // The claim's history as "kind note" lines.
  std::string history(const std::string& id) {
    std::string out;
    const json detail = shop.query("claimDetail", {{"id", id}});
    for (const json& e : detail["history"]) {
      out += e["kind"].get<std::string>() + (e["note"].is_null() ? "" : " " + e["note"].get<std::string>()) + "\n";
    }
    return out;
  }
  // Adds up the movements that are not voided, in thousandths of a unit. A product without
  // movements gives 0 instead of NULL.
  std::int64_t onHand(const char* product) {
    return shop.db()
        .get("SELECT COALESCE(SUM(qty), 0) FROM stock_movement WHERE product_id = ?1 AND voided_at IS NULL",
             std::string(product))
        ->get<std::int64_t>(0);
  }
  // Every table a warranty refusal could touch, as text.
  std::string everything() {
    // Rows are read in rowid order so that two snapshots of unchanged data are equal character by
    // character. A table that a new command can write to has to be added here, or a refusal that
    // leaves rows in it goes unnoticed.
    std::string out = shop.books();
    for (const char* table : {"warranty_cover", "warranty_claim", "warranty_claim_event", "supplier_claim",
                              "product_serial", "serial_event", "document", "document_line"}) {
      for (const data::Row& r : shop.db().all(std::string("SELECT * FROM ") + table + " ORDER BY rowid")) {
        out += r.toJson().dump() + "\n";
      }
    }
    return out;
  }

  TestShop shop;
  // The id of acme's purchase from SetUp, for supplier claims that must name the purchase they
  // belong to.
  std::string purchase;
};

TEST(WarrantyPeriod, EndsOnTheSameDayOrTheMonthsLastDay) {
  // One month from 31 January 2026 would be 31 February, so it ends on the 28th. Three months from
  // 30 November 2023 ends on 29 February 2024, because that is a leap year. Days are simply added:
  // 2 January plus 30 days is 1 February.
  struct Case {
    const char* start;
    int value;
    const char* unit;
    const char* end;
  } cases[] = {{"2026-01-02", 12, "months", "2027-01-02"}, {"2026-01-31", 1, "months", "2026-02-28"},
               {"2024-02-29", 1, "years", "2025-02-28"},   {"2026-12-31", 1, "days", "2027-01-01"},
               {"2026-01-02", 30, "days", "2026-02-01"},   {"2023-11-30", 3, "months", "2024-02-29"}};
  for (const Case& c : cases) {
    EXPECT_EQ(periodEnd(c.start, c.value, c.unit), c.end) << c.start << " + " << c.value << " " << c.unit;
  }
}

TEST_F(Warranty, AnInvoiceCoversEachSerialAndTheRestOfItsLinesAndCancellingVoidsThem) {
  const std::string sale = sell();
  // Three phones with two serial numbers: two serial covers and one plain; no cover for the
  // sticker, whose product has no warranty.
  EXPECT_EQ(covers(sale),
            "unit cable - 2026-01-02 2027-01-02 active\n"
            "unit phone P1 2026-01-02 2027-01-02 active\n"
            "unit phone P2 2026-01-02 2027-01-02 active\n"
            "unit phone - 2026-01-02 2027-01-02 active\n");
  // Cancelling changes only the status. The rows and their dates stay, so the same four lines are
  // expected again.
  cancel(sale);
  EXPECT_EQ(covers(sale),
            "unit cable - 2026-01-02 2027-01-02 void\n"
            "unit phone P1 2026-01-02 2027-01-02 void\n"
            "unit phone P2 2026-01-02 2027-01-02 void\n"
            "unit phone - 2026-01-02 2027-01-02 void\n");
}

TEST_F(Warranty, AnEditRewritesTheActiveCoversAndKeepsTheClaimedOne) {
  const std::string sale = sell();
  // The claim turns P1's cover from active to claimed, and this is what protects it from the edit
  // below.
  open(coverOf(sale, "phone", "P1"));
  const json doc = shop.query("loadDocument", {{"id", sale}});
  // The phones become P1 and P3 with nothing unserialled; the cable and sticker go.
  json phones = line("phone", 2, 900, {{"serialIds", {serial("P1"), serial("P3")}}});
  // Sending the existing line id makes this an edit of the phone line rather than a new line in
  // its place.
  phones["lineId"] = doc["lines"][0]["id"];
  shop.clock.ms += 1;
  shop.command("editorUpdateIssued",
               {{"id", sale},
                {"input", {{"type", "invoice"}, {"partyId", doc["partyId"]}, {"issueDate", "2026-01-04"},
                           {"discountLevel", doc["discountLevel"]}, {"lines", json::array({phones})}}},
                {"version", doc["version"]},
                {"payments", json::object()},
                {"commission", nullptr}});
  // The issue date moved to 4 January. P1's claimed cover keeps its old dates, while P3's new one
  // starts on the new date. The active covers of P2, the plain phone and the cable are gone, not
  // void.
  EXPECT_EQ(covers(sale),
            "unit phone P1 2026-01-02 2027-01-02 claimed\n"
            "unit phone P3 2026-01-04 2027-01-04 active\n");
}

TEST_F(Warranty, ATillSaleWritesItsCovers) {
  // The total of 890 is the cable at 90 plus the tablet at 800. The covers run from the sale's
  // issue date, 3 January, and not from today, 1 March.
  json done = shop.command(
      "posCheckout",
      {{"draft", {{"type", "invoice"}, {"discountLevel", "overall"}, {"lines", {line("cable", 1, 90), line("tablet", 1, 800, {{"serialIds", {serial("T1")}}})}}}},
       {"paid", false},
       {"total", 890},
       {"partyId", "bob"},
       {"issueDate", "2026-01-03"},
       {"tendered", nullptr}});
  EXPECT_EQ(covers(done["id"].get<std::string>()),
            "unit cable - 2026-01-03 2027-01-03 active\n"
            "unit tablet T1 2026-01-03 2027-01-03 active\n");
}

TEST_F(Warranty, AClaimPastTheEndNeedsAReasonAndRefusalsChangeNothing) {
  const std::string sale = sell();
  const std::string cable = coverOf(sale, "cable");
  const std::string before = everything();
  // The cable's cover ends on 2027-01-02, so a claim on 2027-01-03 is one day late. A reason made
  // only of spaces counts as none.
  struct Case {
    const char* name;
    json args;
    const char* key;
  } cases[] = {
      {"ended yesterday", {{"coverId", cable}, {"issue", "Broken"}, {"on", "2027-01-03"}}, "claim.expired"},
      {"blank reason", {{"coverId", cable}, {"issue", "Broken"}, {"on", "2027-01-03"}, {"overrideReason", "  "}},
       "claim.expired"},
      {"blank issue", {{"coverId", cable}, {"issue", "   "}}, "claim.issue_required"},
      {"no such cover", {{"coverId", "nope"}, {"issue", "Broken"}}, "claim.cover_not_found"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorKey([&] { shop.command("claimOpen", c.args); }), c.key) << c.name;
  }
  EXPECT_EQ(everything(), before);

  // On the last day no reason is needed and none is kept; a day later the reason is kept.
  const std::string onLastDay = open(cable, "2027-01-02", {{"overrideReason", "ignored"}});
  EXPECT_TRUE(shop.db().get("SELECT 1 FROM warranty_claim WHERE id = ?1 AND override_reason IS NULL", onLastDay));
  EXPECT_EQ(coverStatus(cable), "claimed");
  // The cover already has an open claim. This one is dated well inside the warranty, so the date
  // cannot be what refuses it.
  EXPECT_EQ(errorKey([&] { open(cable); }), "claim.already_open");
  // Closing as repaired frees the cover again, which is what lets the late claim be opened next on
  // the same cover.
  shop.command("claimResolve", {{"id", onLastDay}, {"resolution", {{"outcome", "repaired"}, {"on", "2027-01-05"}}}});
  EXPECT_EQ(coverStatus(cable), "active");
  const std::string late = open(cable, "2027-01-06", {{"overrideReason", "Loyal customer"}});
  EXPECT_TRUE(
      shop.db().get("SELECT 1 FROM warranty_claim WHERE id = ?1 AND override_reason = 'Loyal customer'", late));
  // The cover now has two claims, and the history of the first shows only its own events.
  EXPECT_EQ(history(onLastDay), "opened Not charging\nrepaired\n");

  // A cancelled invoice's covers take no claim.
  shop.command("claimResolve", {{"id", late}, {"resolution", {{"outcome", "rejected"}, {"note", "Water damage"}}}});
  cancel(sale);
  EXPECT_EQ(errorKey([&] { open(cable); }), "claim.cover_void");
}

TEST_F(Warranty, ClosingAClaimChecksEachOutcomesNeeds) {
  const std::string sale = sell();
  const std::string cable = coverOf(sale, "cable");
  const std::string claim = open(cable);
  // A second invoice for the same customer and product. Its return resembles a valid refund in
  // every way except the invoice it belongs to.
  const std::string other = issued(shop, "invoice", "alice", {line("cable", 1, 90)});
  const std::string foreignReturn =
      shop.command("returnStart", {{"kind", "sales"}, {"sourceId", other}, {"lines", {{{"sourceLineId", lineOf(other)}, {"qty", 1000}}}}})
          .get<std::string>();
  shop.command("docIssue", {{"id", foreignReturn}});
  const std::string before = everything();
  // Two cables were sold, which is 2000 in thousandths, so 3000 is one too many, and 0 would
  // replace nothing.
  struct Case {
    const char* name;
    json resolution;
    const char* key;
  } cases[] = {
      {"rejected without a note", {{"outcome", "rejected"}, {"note", " "}}, "claim.note_required"},
      {"refunded without a return", {{"outcome", "refunded"}}, "claim.return_mismatch"},
      {"refunded by another invoice's return", {{"outcome", "refunded"}, {"returnDocumentId", foreignReturn}},
       "claim.return_mismatch"},
      {"replaced by none", {{"outcome", "replaced"}, {"qty", 0}}, "claim.qty_invalid"},
      {"replaced by more than was sold", {{"outcome", "replaced"}, {"qty", 3000}}, "claim.qty_invalid"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorKey([&] { shop.command("claimResolve", {{"id", claim}, {"resolution", c.resolution}}); }), c.key)
        << c.name;
  }
  EXPECT_EQ(errorKey([&] { shop.command("claimNote", {{"id", claim}, {"text", "  "}}); }), "claim.note_required");
  EXPECT_EQ(everything(), before);

  shop.command("claimNote", {{"id", claim}, {"text", " Called the customer "}});
  // A plain unit replaced: two cables given out again, the cover active.
  const std::int64_t cables = onHand("cable");
  // The two replacement cables leave stock, so 2000 less is on hand. The faulty ones are not
  // counted back in.
  shop.command("claimResolve", {{"id", claim}, {"resolution", {{"outcome", "replaced"}, {"qty", 2000}, {"on", "2026-02-03"}}}});
  EXPECT_EQ(onHand("cable"), cables - 2000);
  EXPECT_EQ(claimState(claim), "replaced 2026-02-03");
  EXPECT_EQ(coverStatus(cable), "active");
  EXPECT_EQ(history(claim), "opened Not charging\nnote Called the customer\nreplaced\n");
  // A closed claim cannot be closed a second time, even with an outcome that needs nothing else.
  EXPECT_EQ(errorKey([&] { shop.command("claimResolve", {{"id", claim}, {"resolution", {{"outcome", "repaired"}}}}); }),
            "claim.closed");
}

TEST_F(Warranty, ASerialReplacementSwapsTheUnitOnItsLineAndLeavesStockAsItWas) {
  const std::string sale = sell();
  const std::string cover = coverOf(sale, "phone", "P1");
  const std::string claim = open(cover);
  const std::string before = everything();
  // T1 is in stock but is a tablet. P2 is a phone but is already sold on this same invoice. Each
  // case fails for one reason only.
  struct Case {
    const char* name;
    json resolution;
    const char* key;
  } cases[] = {
      {"no replacement", {{"outcome", "replaced"}}, "claim.replacement_required"},
      {"another product's serial", {{"outcome", "replaced"}, {"replacementSerialId", serial("T1")}}, "serial.wrong_product"},
      {"a sold serial", {{"outcome", "replaced"}, {"replacementSerialId", serial("P2")}}, "serial.unavailable"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorKey([&] { shop.command("claimResolve", {{"id", claim}, {"resolution", c.resolution}}); }), c.key)
        << c.name;
  }
  EXPECT_EQ(everything(), before);

  const std::int64_t phones = onHand("phone");
  shop.command("claimResolve", {{"id", claim}, {"resolution", {{"outcome", "replaced"}, {"replacementSerialId", serial("P3")}}}});
  EXPECT_EQ(onHand("phone"), phones);  // one faulty unit in, one replacement out
  EXPECT_EQ(serialState("P3"), "sold on " + lineOf(sale));
  // The bare status also shows that P1 is no longer tied to the sold line, since a link would add
  // "on" and the line id.
  EXPECT_EQ(serialState("P1"), "faulty");
  // P3 takes over the dates of P1's cover. A replacement does not start a new twelve months, and
  // P1 has no cover left on the invoice.
  EXPECT_EQ(covers(sale),
            "unit cable - 2026-01-02 2027-01-02 active\n"
            "unit phone P2 2026-01-02 2027-01-02 active\n"
            "unit phone P3 2026-01-02 2027-01-02 active\n"
            "unit phone - 2026-01-02 2027-01-02 active\n");
  EXPECT_EQ(shop.query("claimDetail", {{"id", claim}})["replacementSerial"], "P3");
  // The replacement is the one a return now takes back.
  EXPECT_EQ(serialState("P2"), "sold on " + lineOf(sale));
}

TEST_F(Warranty, ARefundThroughAReturnClosesTheClaimAndCancellingTheReturnOpensItAgain) {
  const std::string sale = sell();
  const std::string p1 = coverOf(sale, "phone", "P1");
  const std::string p2 = coverOf(sale, "phone", "P2");
  const std::string claim = open(p1);
  json start = shop.command("claimRefundStart", {{"id", claim}});
  ASSERT_EQ(start["kind"], "draft");
  const std::string refund = start["id"].get<std::string>();
  // Asking again finds the same draft.
  EXPECT_EQ(shop.command("claimRefundStart", {{"id", claim}})["id"], refund);
  shop.clock.ms += 1;
  shop.command("docIssue", {{"id", refund}});
  // Only the first eight characters, the word refunded, are compared, because the closing date and
  // the return mark follow them.
  EXPECT_EQ(claimState(claim).substr(0, 8), "refunded");
  EXPECT_EQ(coverStatus(p1), "void");
  // The return took back P1 only, so the other phone on the same line keeps its cover.
  EXPECT_EQ(coverStatus(p2), "active");

  // A second return takes P2 back; cancelling it brings back P2's cover alone.
  const std::string second =
      shop.command("returnStart", {{"kind", "sales"}, {"sourceId", sale},
                                   {"lines", {{{"sourceLineId", lineOf(sale)}, {"qty", 1000}, {"serialIds", {serial("P2")}}}}}})
          .get<std::string>();
  shop.command("docIssue", {{"id", second}});
  EXPECT_EQ(coverStatus(p2), "void");
  cancel(second);
  EXPECT_EQ(coverStatus(p2), "active");
  EXPECT_EQ(coverStatus(p1), "void");

  cancel(refund);
  // Cancelling the return empties the closing date and the return link as well as the outcome.
  EXPECT_EQ(claimState(claim), "open -");
  // The cover goes back to claimed, not active, because its claim is open again.
  EXPECT_EQ(coverStatus(p1), "claimed");
  EXPECT_EQ(history(claim), "opened Not charging\nrefunded The unit was returned\nreopened The return was cancelled\n");
}

TEST_F(Warranty, FindListsCoversUnderWarrantyOrEndedWithTheirOpenClaim) {
  const std::string sale = sell();
  const std::string claim = open(coverOf(sale, "cable"));
  auto find = [&](json args) {
    std::string out;
    const json found = shop.query("claimFind", args);
    for (const json& r : found["rows"]) {
      out += r["productName"].get<std::string>() + (r["serial"].is_null() ? "" : " " + r["serial"].get<std::string>()) +
             " " + std::to_string(r["daysLeft"].get<int>()) + (r["openClaim"].is_null() ? "" : " open") + "\n";
    }
    return out;
  };
  // Every cover from this sale ends on 2027-01-02. That day still counts as under warranty with 0
  // days left, and the next day is ended with -1. Lower and upper case do not matter in the
  // search.
  EXPECT_EQ(find({{"day", "2027-01-02"}, {"state", "under"}, {"search", "p2"}}), "phone P2 0\n");
  EXPECT_EQ(find({{"day", "2027-01-03"}, {"state", "ended"}, {"search", "CAB"}}), "cable -1 open\n");
  EXPECT_EQ(find({{"day", "2027-01-03"}, {"state", "under"}}), "");
  EXPECT_EQ(find({{"search", "100%"}}), "");
  EXPECT_EQ(shop.query("claimCounts", json::object())["open"], 1);
  EXPECT_EQ(shop.query("claimPage", {{"outcome", "open"}, {"limit", 10}})["rows"][0]["id"], claim);
}

TEST_F(Warranty, ASupplierClaimTakesTheUnitOutAndRepairedBringsTheSameSerialBack) {
  sell();
  // A sold serial, and one out at an installation site, cannot be sent.
  shop.db().run("UPDATE product_serial SET status = 'void', cctv_project_id = 'site' WHERE serial = 'T1'");
  const std::string before = everything();
  // Each case breaks one rule. The last one names acme's purchase on a claim against zeta, so the
  // purchase exists but belongs to another supplier.
  struct Case {
    const char* name;
    json args;
    const char* key;
  } cases[] = {
      {"sold", {{"productId", "phone"}, {"supplierId", "acme"}, {"issue", "Dead"}, {"serialId", serial("P1")}},
       "supplier_claim.serial_unavailable"},
      {"at a site", {{"productId", "tablet"}, {"supplierId", "acme"}, {"issue", "Dead"}, {"serialId", serial("T1")}},
       "supplier_claim.serial_unavailable"},
      {"no unit", {{"productId", "phone"}, {"supplierId", "acme"}, {"issue", "Dead"}}, "supplier_claim.serial_required"},
      {"a client", {{"productId", "cable"}, {"supplierId", "alice"}, {"issue", "Dead"}}, "supplier_claim.supplier_required"},
      {"no issue", {{"productId", "cable"}, {"supplierId", "acme"}, {"issue", " "}}, "supplier_claim.issue_required"},
      {"no quantity", {{"productId", "cable"}, {"supplierId", "acme"}, {"issue", "Dead"}, {"qty", 0}}, "supplier_claim.qty_invalid"},
      {"another supplier's purchase",
       {{"productId", "cable"}, {"supplierId", "zeta"}, {"issue", "Dead"}, {"purchaseDocumentId", purchase}},
       "supplier_claim.purchase_required"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorKey([&] { shop.command("supplierClaimOpen", c.args); }), c.key) << c.name;
  }
  EXPECT_EQ(everything(), before);

  const std::int64_t phones = onHand("phone");
  // No quantity is given, and the serial stands for one unit, so stock falls by 1000.
  const std::string sent = shop.command("supplierClaimOpen", {{"productId", "phone"}, {"supplierId", "acme"},
                                                              {"issue", "Dead"}, {"serialId", serial("P3")}})["id"];
  EXPECT_EQ(onHand("phone"), phones - 1000);
  EXPECT_EQ(serialState("P3"), "void");
  EXPECT_EQ(shop.query("supplierClaimOpenCount"), 1);
  // The id is kept before the unit comes back. Finding the same id afterwards proves that the
  // written-off serial was revived and not added as a new row.
  const std::string p3 = serial("P3");
  shop.command("supplierClaimResolve", {{"id", sent}, {"resolution", {{"outcome", "repaired"}}}});
  EXPECT_EQ(onHand("phone"), phones);
  EXPECT_EQ(serial("P3"), p3);
  EXPECT_EQ(serialState("P3"), "in_stock");
  EXPECT_EQ(errorKey([&] { shop.command("supplierClaimResolve", {{"id", sent}, {"resolution", {{"outcome", "repaired"}}}}); }),
            "supplier_claim.closed");
}

TEST_F(Warranty, ASerialRegisteredAgainMeanwhileCannotComeBack) {
  const std::string sent = shop.command("supplierClaimOpen", {{"productId", "phone"}, {"supplierId", "acme"},
                                                              {"issue", "Dead"}, {"serialId", serial("P3")}})["id"];
  // The same number is received again while the first unit is at the supplier, so P3 is in stock
  // once more before the claim is answered.
  shop.command("serialRegister", {{"productId", "phone"}, {"serials", {"P3"}}, {"receive", {{"unitCost", 500}}}});
  const std::string before = everything();
  // Resolving posts the stock entry before the serial is refused as a duplicate. The unchanged
  // snapshot therefore proves that the entry was rolled back.
  EXPECT_EQ(errorKey([&] { shop.command("supplierClaimResolve", {{"id", sent}, {"resolution", {{"outcome", "repaired"}}}}); }),
            "serial.duplicate");
  EXPECT_EQ(everything(), before);
  // A rejection without taking the unit back leaves it written off; a note is required.
  EXPECT_EQ(errorKey([&] { shop.command("supplierClaimResolve", {{"id", sent}, {"resolution", {{"outcome", "rejected"}}}}); }),
            "supplier_claim.note_required");
  // Counted only now, because registering P3 again has added a phone since the claim was opened.
  const std::int64_t phones = onHand("phone");
  shop.command("supplierClaimResolve",
               {{"id", sent}, {"resolution", {{"outcome", "rejected"}, {"note", "Out of warranty"}}}});
  EXPECT_EQ(onHand("phone"), phones);
}

TEST_F(Warranty, ACreditNeedsTheSuppliersPurchaseAndSendsTheUnitOutOnItsReturn) {
  // Opened without a purchase, so there is no purchase line a credit could be returned against.
  const std::string bare =
      shop.command("supplierClaimOpen", {{"productId", "cable"}, {"supplierId", "acme"}, {"issue", "Frayed"}})["id"];
  const std::string before = everything();
  EXPECT_EQ(errorKey([&] { shop.command("supplierClaimResolve", {{"id", bare}, {"resolution", {{"outcome", "credited"}}}}); }),
            "supplier_claim.purchase_required");
  EXPECT_EQ(everything(), before);

  const std::string sent =
      shop.command("supplierClaimOpen", {{"productId", "phone"}, {"supplierId", "acme"}, {"issue", "Dead"},
                                         {"serialId", serial("P3")}, {"purchaseDocumentId", purchase}})["id"];
  const std::int64_t phones = onHand("phone");
  shop.command("supplierClaimResolve", {{"id", sent}, {"resolution", {{"outcome", "credited"}, {"on", "2026-01-05"}}}});
  EXPECT_EQ(onHand("phone"), phones);  // back in, and out again on the purchase return
  json detail = shop.query("supplierClaimDetail", {{"id", sent}});
  ASSERT_FALSE(detail["returnId"].is_null());
  const std::string ret = detail["returnId"].get<std::string>();
  auto doc = shop.db().get("SELECT type, status, party_id, total FROM document WHERE id = ?1", ret);
  // The return is for one phone at the 500 it was bought for, made out to the supplier and already
  // issued.
  EXPECT_EQ(doc->get<std::string>(0) + " " + doc->get<std::string>(1) + " " + doc->get<std::string>(2) + " " +
                std::to_string(doc->get<std::int64_t>(3)),
            "purchase_return issued acme 500");
  // The serial came back to stock for a moment and left again on the return, so it ends as written
  // off.
  EXPECT_EQ(serialState("P3"), "void");
  EXPECT_EQ(detail["outcome"], "credited");
}

TEST_F(Warranty, EachCommandAsksItsPermission) {
  const std::string sale = sell();
  const std::string claim = open(coverOf(sale, "cable"));
  // The phone without a serial has a cover of its own and no claim yet, so the permission is the
  // only thing in the way of the first case.
  struct Case {
    const char* name;
    json args;
    const char* permission;
  } cases[] = {
      {"claimOpen", {{"coverId", coverOf(sale, "phone")}, {"issue", "x"}}, "sales.edit"},
      {"claimResolve", {{"id", claim}, {"resolution", {{"outcome", "repaired"}}}}, "sales.edit"},
      {"claimNote", {{"id", claim}, {"text", "x"}}, "sales.edit"},
      {"claimRefundStart", {{"id", claim}}, "sales.create"},
      {"claimFind", json::object(), "sales.edit"},
      {"supplierClaimOpen", {{"productId", "cable"}, {"supplierId", "acme"}, {"issue", "x"}}, "inventory.manage"},
      {"supplierClaimForm", {{"productId", "cable"}}, "inventory.manage"},
  };
  for (const Case& c : cases) {
    const std::string before = everything();
    // Only the permission named by the case is refused, and others pass. A command that asked for
    // a different one would get through and fail the check below.
    shop.accessRule = [&](std::string_view permission) {
      if (permission == c.permission) {
        throw data::DomainError("permission.denied", "Not allowed: " + std::string(permission));
      }
    };
    EXPECT_EQ(errorKey([&] { shop.call(c.name, c.args); }), "permission.denied") << c.name;
    // The permission has to be asked before anything is written. It also keeps the claim open for
    // the cases that follow.
    EXPECT_EQ(everything(), before) << c.name;
  }
}

}  // namespace
}  // namespace vorn::areas::warranty
