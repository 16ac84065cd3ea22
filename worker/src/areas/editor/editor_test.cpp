// The editor's operations on a real shop file: the scan, serial numbers by what the line is
// for, the load of a document, a copy and the defaults, the money already recorded on an
// invoice, the commission block under the shop's feature, the technician of a repair job's
// invoice, the commission of a typed value, the permissions of the small writes and the
// drop of a draft made from another document.
#include <gtest/gtest.h>

#include "testing/document_drafts.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::editor {
namespace {

using nlohmann::json;
using test::errorKey;
using test::issued;
using test::line;
using test::makeDraft;
using test::TestShop;

// 2026-03-10 12:00 UTC: the same calendar day in every time zone within twelve hours.
constexpr std::int64_t kTenthOfMarchNoon = 1773144000000;

// gtest builds a new fixture object for each test, so the clock, settings and rows one test
// changes do not carry over to the next.
class Editor : public ::testing::Test {
 protected:
  // The names in the load text serve as ids from here on, as in WHERE id = 'pen'. The two updates
  // need the rows to exist, so they follow the load.
  void SetUp() override {
    shop.load(
        "party alice client\n"
        "party acme supplier\n"
        "product pen stock\n"
        "product phone stock serials\n"
        "product repair kind=service\n");
    // Thirteen digits with a leading 0, so that a scan of the last twelve can be tried as the
    // other form of the same barcode.
    shop.db().run("UPDATE product SET barcode = '0123456789012' WHERE id = 'pen'");
    shop.db().run("UPDATE product SET code = 'ABC' WHERE id = 'phone'");
  }
  // The result is dereferenced unchecked, so the serial number must already be in the shop: issue
  // the purchase that brings it in before calling this.
  std::string serialId(const char* serial) {
    return shop.db().get("SELECT id FROM product_serial WHERE serial = ?1", serial)->get<std::string>(0);
  }
  json scan(const char* code, const char* use) { return shop.query("editorScan", {{"code", code}, {"use", use}}); }
  TestShop shop;
};

// Walks editorScan through the answers that need no serial number: add, unknown, empty, refuse and
// ambiguous. The later steps change the codes of products, so their order matters.
TEST_F(Editor, ScanFindsBarcodesCodesAndTheOtherFormOfABarcode) {
  struct Case {
    const char* code;
    const char* use;
    const char* kind;
    const char* product;
  };
  // A null product marks the cases whose answer carries none, and the id check is skipped for
  // them.
  for (const Case& c : std::initializer_list<Case>{
           {"123456789012", "sell", "add", "pen"},  // 12 digits: the barcode with a leading 0
           {" abc ", "sell", "add", "phone"},       // the code, trimmed, in any case
           {"0123456789012", "buy", "add", "pen"},
           {"repair", "sell", "unknown", nullptr},  // a name is not a code
           {"   ", "sell", "empty", nullptr},
       }) {
    const json answer = scan(c.code, c.use);
    EXPECT_EQ(answer["kind"], c.kind) << c.code << " " << answer;
    if (c.product) {
      EXPECT_EQ(answer["product"]["id"], c.product) << c.code;
    }
  }
  // An unknown answer hands the code back, so the editor can still show or use what was scanned.
  EXPECT_EQ(scan("repair", "sell")["code"], "repair");

  // The refusal needs all three conditions at once: buying, a service, and no stock tracking. The
  // same code scanned for selling is therefore added.
  shop.db().run("UPDATE product SET code = 'SRV' WHERE id = 'repair'");
  EXPECT_EQ(scan("srv", "buy"),
            (json{{"kind", "refuse"},
                  {"text", "This service keeps no stock, so it cannot be bought. Switch Track stock on for a service "
                           "that uses stock."}}));
  EXPECT_EQ(scan("srv", "sell")["kind"], "add");

  // Now pen has 'abc' and phone has 'ABC'. Codes match in any case, so one scan hits both
  // products. The search field is filled because the clash is on a code; for a clash of serial
  // numbers it would be null.
  shop.db().run("UPDATE product SET code = 'abc' WHERE id = 'pen'");
  const json twice = scan("ABC", "sell");
  EXPECT_EQ(twice["kind"], "ambiguous");
  EXPECT_EQ(twice["text"], "More than one product has the code ABC. Choose the product.");
  EXPECT_EQ(twice["search"], "ABC");
}

// Covers the filters of editorProducts first, then the owners it names, which appear once a
// partner exists. The stock bought before that point is what the shop itself holds later.
TEST_F(Editor, TheLineEntryFindsProductsAndNamesWhoHoldsTheirStock) {
  // Joins the ids with a space after each, so a single string comparison checks which products
  // came back, how many and in what order.
  auto names = [&](json args) {
    std::string out;
    for (const json& product : shop.query("editorProducts", std::move(args))) out += product["id"].get<std::string>() + " ";
    return out;
  };
  struct Case {
    const char* what;
    json args;
    const char* names;
  };
  // Apart from the row limited to 1, each row uses one filter by itself. The limit of 1 keeps pen,
  // the first by name.
  const Case cases[] = {
      {"everything by name", {{"search", ""}}, "pen phone repair "},
      {"a name's part", {{"search", "ph"}}, "phone "},
      {"a barcode", {{"search", "0123456789012"}}, "pen "},
      {"a code", {{"search", "ABC"}}, "phone "},
      {"services to pick", {{"pick", "service"}}, "repair "},
      {"items to pick", {{"pick", "item"}}, "pen phone "},
      {"one kind", {{"kind", "service"}}, "repair "},
      {"the first only", {{"limit", 1}}, "pen "},
  };
  for (const Case& c : cases) EXPECT_EQ(names(c.args), c.names) << c.what;

  // Without partners nobody but the shop holds stock: no owners are named.
  issued(shop, "purchase", "acme", {line("pen", 3, 100)});
  EXPECT_FALSE(shop.query("editorProducts", {{"search", "pen"}})[0].contains("owners"));
  EXPECT_EQ(shop.query("editorLineOwners", {{"ids", {"pen"}}}), json::object());

  // The command answers with the new partner's id, which the purchase line and the expected owners
  // below both use.
  const std::string ann = shop.command("partnerSave", {{"existingId", nullptr},
                                                       {"partner", {{"name", "Ann"}, {"phone", "0771234567"}, {"note", ""},
                                                                    {"rule", {{"kind", "full"}, {"bp", 0}}}}},
                                                       {"opening", nullptr},
                                                       {"previous", nullptr}});
  // Quantities are in thousandths: the 3 pens bought above read as 3000. The entry with a null
  // partnerId and name is the shop's own stock.
  const json owners = {{{"partnerId", nullptr}, {"name", nullptr}, {"available", 3000}}};
  EXPECT_EQ(shop.query("editorProducts", {{"search", "pen"}})[0]["owners"], owners);
  // Only the products a partner holds units of come back, once each.
  EXPECT_EQ(shop.query("editorLineOwners", {{"ids", {"pen", "phone"}}}), json::object());
  // Two more pens, bought for Ann, appear as 2000 under her id and leave the shop's 3000 as it
  // was.
  issued(shop, "purchase", "acme", {line("pen", 2, 100, {{"partnerId", ann}})});
  const json withAnn = {{{"partnerId", nullptr}, {"name", nullptr}, {"available", 3000}},
                        {{"partnerId", ann}, {"name", "Ann"}, {"available", 2000}}};
  EXPECT_EQ(shop.query("editorProducts", {{"search", "pen"}})[0]["owners"], withAnn);
  // Pen is asked for twice and answered once. Phone and repair have no units held by a partner and
  // 'nope' is no product, so all three are left out without an error.
  EXPECT_EQ(shop.query("editorLineOwners", {{"ids", {"pen", "phone", "repair", "nope", "pen"}}}), (json{{"pen", withAnn}}));
}

// Three separate reads share this test: the variants of a product, the card of a party and the
// list of saved terms.
TEST_F(Editor, VariantsPartyCardsAndSavedTerms) {
  shop.load("product shirt\n");
  // Three sizes and no colours make three variants, named after the parent with the size in
  // brackets.
  shop.command("variantMake", {{"productId", "shirt"}, {"sizes", {"S", "M", "L"}}, {"colours", json::array()}});
  // The id of a variant is not known in advance, so it is looked up by the name made for it.
  const std::string large = shop.db().get("SELECT id FROM product WHERE name = 'shirt (L)'")->get<std::string>(0);
  shop.command("productArchive", {{"id", large}, {"disableInventory", false}});
  std::string variants;
  for (const json& product : shop.query("editorVariants", {{"parentId", "shirt"}})) {
    variants += product["name"].get<std::string>() + "; ";
    // The flag is false on the variants and true on shirt itself, which is how the editor tells a
    // product to choose from apart from one that can go on a line.
    EXPECT_EQ(product["variantParent"], false);
  }
  EXPECT_EQ(variants, "shirt (S); shirt (M); ");  // in the order they were made, the archived one left out
  EXPECT_EQ(shop.query("editorProduct", {{"id", "shirt"}})["variantParent"], true);
  // A product without variants gives an empty list, not null.
  EXPECT_EQ(shop.query("editorVariants", {{"parentId", "pen"}}), json::array());

  shop.db().run("UPDATE party SET phone = '0771', tax_id = 'T-9' WHERE id = 'alice'");
  const json card = shop.query("editorPartyCard", {{"id", "alice"}});
  EXPECT_EQ(card["name"], "alice");
  EXPECT_EQ(card["kind"], "client");
  EXPECT_EQ(card["phone"], "0771");
  EXPECT_EQ(card["taxId"], "T-9");
  // An unknown party answers null instead of raising an error, so the caller has to check for it.
  EXPECT_EQ(shop.query("editorPartyCard", {{"id", "nobody"}}), nullptr);

  EXPECT_EQ(shop.query("editorTerms"), json::array());
  // The clock moves before each add, so the two terms are written at different times. The default
  // term is expected first although it was added second.
  shop.clock.ms += 1;
  shop.command("editorAddTerm", {{"text", "Cash only"}, {"isDefault", false}});
  shop.clock.ms += 1;
  shop.command("editorAddTerm", {{"text", "No returns"}, {"isDefault", true}});
  std::string terms;
  for (const json& term : shop.query("editorTerms")) {
    terms += term["text"].get<std::string>() + (term["isDefault"] == true ? " (default)\n" : "\n");
  }
  EXPECT_EQ(terms, "No returns (default)\nCash only\n");
}

// Follows one serial number from purchase to sale and asks at both stages what each use of the
// line makes of it. SN 2 stays unsold throughout, to show what the pick list keeps.
TEST_F(Editor, ASerialNumberIsSoldAsAUnitAndRefusedWhereItCannotGo) {
  issued(shop, "purchase", "acme", {line("phone", 2, 300, {{"serials", {"SN 1", "SN 2"}}})});
  const std::string sn1 = serialId("SN 1");
  // Outer spaces, the double space and the case are all ignored in the match, while the answer
  // carries the serial number as it was stored.
  EXPECT_EQ(scan(" sn  1 ", "sell"), (json{{"kind", "unit"},
                                           {"product", shop.query("editorProduct", {{"id", "phone"}})},
                                           {"unit", {{"id", sn1}, {"serial", "SN 1"}}}}));
  // Buying has no branch of its own for serial numbers, so the scan falls through to the final
  // refusal, whose text gives the current status.
  EXPECT_EQ(scan("SN 1", "buy"),
            (json{{"kind", "refuse"}, {"text", "Serial number SN 1 (phone) is already in the shop."}}));
  // The use "item" is answered before the status is looked at, so the product is added wherever
  // the unit is.
  EXPECT_EQ(scan("SN 1", "item")["kind"], "add");
  EXPECT_EQ(shop.query("editorFindSerial", {{"productId", "phone"}, {"code", "sn 1"}}),
            (json{{"id", sn1}, {"serial", "SN 1"}}));

  // Selling SN 1 moves it out of stock. From here a sale refuses it, while a delivery still takes
  // it, because delivering accepts units in stock or sold.
  issued(shop, "invoice", "alice", {line("phone", 1, 500, {{"serialIds", {sn1}}})});
  EXPECT_EQ(scan("SN 1", "sell"), (json{{"kind", "refuse"}, {"text", "Serial number SN 1 (phone) is already sold."}}));
  EXPECT_EQ(scan("SN 1", "deliver")["kind"], "add");
  // The record is found but cannot be taken, so the answer is a refusal and not null, with the
  // same text the scan gives.
  EXPECT_EQ(shop.query("editorFindSerial", {{"productId", "phone"}, {"code", "SN 1"}}),
            (json{{"refused", "Serial number SN 1 (phone) is already sold."}}));
  // SN 1 is sold and drops out of the list. One row against a limit of 10 leaves more at false.
  EXPECT_EQ(shop.query("editorSerials", {{"productId", "phone"}, {"search", ""}, {"limit", 10}}),
            (json{{"rows", {{{"id", serialId("SN 2")}, {"serial", "SN 2"}}}}, {"more", false}}));
}

// Buys two batches, sells the first out and then moves the clock, so that one batch is both empty
// and expired and the other is neither.
TEST_F(Editor, BatchesShowWhatIsLeftAndWhichHaveExpired) {
  shop.load("product ink stock batch\n");
  issued(shop, "purchase", "acme",
         {line("ink", 3, 100, {{"batch", {{"batchNo", "L1"}, {"expiryOn", "2026-02-01"}}}}),
          line("ink", 2, 100, {{"batch", {{"batchNo", "L2"}, {"expiryOn", "2027-01-01"}}}})});
  const std::string l1 =
      shop.db().get("SELECT id FROM product_batch WHERE batch_no = 'L1'")->get<std::string>(0);
  // A quantity of 3000 is 3 units in thousandths, the whole of L1. The pick names the batch by id,
  // so L2 keeps its 2 units.
  issued(shop, "invoice", "alice",
         {line("ink", 3, 200, {{"batchPicks", {{{"batchId", l1}, {"qty", 3000}}}}})});
  // This day lies between the two expiry dates: L1 ended on 2026-02-01 and has expired, while L2
  // runs to 2027-01-01. The clock moves after the sale, so the purchase and invoice above are
  // issued before it.
  shop.clock.ms = kTenthOfMarchNoon;

  // With withStock false, the sold-out batch stays in the list with 0 available. With true,
  // further down, only L2 is left.
  const json all = shop.query("editorBatches", {{"productId", "ink"}, {"withStock", false}, {"search", ""}});
  ASSERT_EQ(all["rows"].size(), 2u) << all;
  EXPECT_EQ(all["rows"][0]["batchNo"], "L1");
  EXPECT_EQ(all["rows"][0]["available"], 0);
  EXPECT_EQ(all["rows"][0]["expired"], true);
  EXPECT_EQ(all["rows"][1]["available"], 2000);
  EXPECT_EQ(all["rows"][1]["expired"], false);
  const json left = shop.query("editorBatches", {{"productId", "ink"}, {"withStock", true}, {"search", ""}});
  ASSERT_EQ(left["rows"].size(), 1u);
  EXPECT_EQ(left["rows"][0]["batchNo"], "L2");
  // The lower-case search finds L2, and withStock is left out here to show that the query works
  // without it.
  EXPECT_EQ(shop.query("editorBatches", {{"productId", "ink"}, {"search", "l2"}, {"limit", 5}})["rows"].size(), 1u);

  // A product that keeps no stock is still answered, with inventoryEnabled false and 0 on hand,
  // but an id that is no product is missing from the result.
  EXPECT_EQ(shop.query("editorLineStock", {{"ids", {"ink", "repair", "nothing"}}}),
            (json{{"ink", {{"inventoryEnabled", true}, {"onHand", 2000}, {"unit", "pcs"}, {"minStock", 0}}},
                  {"repair", {{"inventoryEnabled", false}, {"onHand", 0}, {"unit", "pcs"}, {"minStock", 0}}}}));
}

// Loads the same invoice twice, first as itself and then as a copy, and compares what each keeps.
TEST_F(Editor, ACopyStartsTodayWithoutItsPartyAndWhatBelongsToTheOriginal) {
  issued(shop, "purchase", "acme", {line("phone", 1, 300, {{"serials", {"SN 1"}}})});
  const std::string invoice =
      issued(shop, "invoice", "alice",
             {line("phone", 1, 500, {{"serialIds", {serialId("SN 1")}}}), line("pen", 2, 40)},
             {{"note", "Thanks"}, {"shipTo", "Dock 4"}});
  // Without this move the copy's date could not be told from the original's 2026-01-02.
  shop.clock.ms = kTenthOfMarchNoon;

  // This load shows that the party, the serial number and the lineId are really on the original,
  // so their absence from the copy below means something.
  const json own = shop.query("editorLoad", {{"type", "invoice"}, {"id", invoice}});
  EXPECT_EQ(own["doc"]["status"], "issued");
  EXPECT_EQ(own["initial"]["partyId"], "alice");
  EXPECT_EQ(own["initial"]["issueDate"], "2026-01-02");
  EXPECT_EQ(own["initial"]["lines"][0]["serialNames"], json({"SN 1"}));
  EXPECT_TRUE(own["initial"]["lines"][0].contains("lineId"));

  const json copy = shop.query("editorLoad", {{"type", "invoice"}, {"copy", invoice}});
  // A null doc means the copy is not tied to a stored document; everything it starts from is in
  // initial.
  EXPECT_TRUE(copy["doc"].is_null());
  const json& draft = copy["initial"];
  EXPECT_EQ(draft["issueDate"], "2026-03-10");
  EXPECT_TRUE(draft["partyId"].is_null());
  EXPECT_TRUE(draft["dueDate"].is_null());
  EXPECT_EQ(draft["shipTo"], "");
  EXPECT_EQ(draft["note"], "Thanks");
  ASSERT_EQ(draft["lines"].size(), 2u);
  // These keys tie a line to the original's own units, batches and source lines. A copy that kept
  // serialIds, for instance, would claim SN 1, which is already sold.
  for (const json& copied : draft["lines"]) {
    for (const char* gone : {"lineId", "serialIds", "serialNames", "sourceLineId", "batchPicks", "batch", "buildId"}) {
      EXPECT_FALSE(copied.contains(gone)) << gone << " in " << copied;
    }
  }
  // The 2 pens come back as 2000 in thousandths, while the rate of 40 is the same number that was
  // written.
  EXPECT_EQ(draft["lines"][1]["qty"], 2000);
  EXPECT_EQ(draft["lines"][1]["rate"], 40);

  // A copy of another kind is not a copy: the new-document defaults instead.
  EXPECT_TRUE(shop.query("editorLoad", {{"type", "estimate"}, {"copy", invoice}})["initial"]["lines"].empty());
  // Unlike a copy of the wrong kind, a load by id under the wrong type is an error.
  EXPECT_EQ(errorKey([&] { shop.query("editorLoad", {{"type", "estimate"}, {"id", invoice}}); }), "document.not_found");
}

TEST_F(Editor, NewDocumentsStartFromTheShopsDefaults) {
  shop.clock.ms = kTenthOfMarchNoon;
  // The setting is a number of days held as text: 15 days after 2026-03-10 is the 2026-03-25
  // expected below.
  shop.setSetting("defaultExpiry", "15");
  // Two terms are saved, but just the one marked as default may reach a new estimate.
  shop.command("editorAddTerm", {{"text", "Goods once sold are not taken back"}, {"isDefault", true}});
  shop.command("editorAddTerm", {{"text", "Not on every bill"}, {"isDefault", false}});
  const json estimate = shop.query("editorLoad", {{"type", "estimate"}})["initial"];
  EXPECT_EQ(estimate["dueDate"], "2026-03-25");
  EXPECT_EQ(estimate["terms"], "Goods once sold are not taken back");
  // The value "none" gives a null due date, not the day of issue.
  shop.setSetting("defaultExpiry", "none");
  EXPECT_TRUE(shop.query("editorLoad", {{"type", "estimate"}})["initial"]["dueDate"].is_null());

  // The party argument fills partyId on a new document. The default terms that the estimate
  // received are not on this invoice.
  const json forParty = shop.query("editorLoad", {{"type", "invoice"}, {"party", "acme"}});
  EXPECT_EQ(forParty["initial"]["partyId"], "acme");
  EXPECT_EQ(forParty["initial"]["terms"], "");
  // The walk-in client is the one the shop was made with, not a party added later.
  const auto walkIn = shop.db().get("SELECT name FROM party WHERE id = ?1", forParty["walkInId"].get<std::string>());
  ASSERT_TRUE(walkIn.has_value());
  EXPECT_NE(walkIn->get<std::string>(0), "alice");
  EXPECT_NE(walkIn->get<std::string>(0), "acme");
}

// Puts two kinds of money on one invoice, a receipt and a credit from another sale, and checks
// that the load reports them apart.
TEST_F(Editor, AnIssuedInvoiceLoadsItsReceiptsAndTheCreditAllocatedToIt) {
  const std::string invoice = issued(shop, "invoice", "alice", {line("pen", 4, 500)});
  shop.clock.ms += 1;
  shop.command("docReceive", {{"documentId", invoice}, {"paidOn", "2026-01-03"}, {"amount", 1000},
                              {"writeOff", false}});
  // This second invoice exists to be returned, so that there is a credit note whose amount can be
  // used on the first one.
  const std::string other = issued(shop, "invoice", "alice", {line("pen", 1, 500)});
  // The return names both its source invoice and the exact line on it. That line's id is read from
  // the table because issued gives back just the document's id.
  const std::string ret = issued(
      shop, "sales_return", "alice",
      {line("pen", 1, 500,
            {{"sourceLineId", shop.db()
                                  .get("SELECT id FROM document_line WHERE document_id = ?1", other)
                                  ->get<std::string>(0)}})},
      {{"sourceDocumentId", other}});
  // Issuing the return has made the credit note, which is found as the document whose source is
  // the return.
  const std::string note =
      shop.db().get("SELECT id FROM document WHERE source_document_id = ?1", ret)->get<std::string>(0);
  // Written straight to the table, so the test controls the amount: 500 of the note goes to the
  // first invoice, not to the one the goods came back from.
  shop.db().run("INSERT INTO credit_allocation (id, org_id, credit_note_id, invoice_id, amount, created_at) "
                "VALUES ('alloc', ?1, ?2, ?3, 500, 0)",
                shop.orgId(), note, invoice);

  const json load = shop.query("editorLoad", {{"type", "invoice"}, {"id", invoice}});
  const json& recorded = load["recorded"];
  // The credit of 500 stands in its own field and does not appear among the payments, which hold
  // the single receipt of 1000.
  EXPECT_EQ(recorded["credit"], 500);
  EXPECT_EQ(recorded["writtenOff"], 0);
  ASSERT_EQ(recorded["payments"].size(), 1u);
  EXPECT_EQ(recorded["payments"][0]["amount"], 1000);
  // The receipt was recorded without naming a method, and it loads as Cash.
  EXPECT_EQ(recorded["payments"][0]["methodName"], "Cash");
  EXPECT_EQ(load["partyLock"], "paid");
}

// A typed value is text, read as a percent or as an amount. Zero, a negative, letters or a third
// decimal make it invalid, and the amount is then 0.
TEST_F(Editor, CommissionReadsAPercentOrAnAmountOnTheRightBase) {
  const json totals = {{"subtotal", 10000}, {"discountTotal", 2000}};
  struct Case {
    const char* kind;
    const char* value;
    bool valid;
    std::int64_t amount;
  };
  // 12.5 percent of the subtotal of 10000 is 1250. An amount typed as 50 gives 5000, because
  // amounts are kept in hundredths.
  for (const Case& c : std::initializer_list<Case>{{"percent", "12.5", true, 1250},
                                                   {"percent", "0", false, 0},
                                                   {"percent", "1.234", false, 0},
                                                   {"percent", "abc", false, 0},
                                                   {"amount", "50", true, 5000},
                                                   {"amount", "-5", false, 0}}) {
    EXPECT_EQ(shop.query("editorCommissionAmount", {{"kind", c.kind}, {"value", c.value}, {"totals", totals}}),
              (json{{"valid", c.valid}, {"amount", c.amount}}))
        << c.kind << " " << c.value;
  }
  // The base is now the subtotal less the discount, 10000 - 2000 = 8000, so 10 percent gives 800
  // where the full subtotal would give 1000.
  shop.setSetting("commissionMethod", "discounted");
  EXPECT_EQ(shop.query("editorCommissionAmount", {{"kind", "percent"}, {"value", "10"}, {"totals", totals}})["amount"],
            800);
}

TEST_F(Editor, TheCommissionBlockFollowsTheShopsFeatureUnlessTheInvoiceHasOne) {
  shop.db().run(
      "INSERT INTO staff (id, org_id, name, role, created_at, updated_at) VALUES ('ann', ?1, 'Ann', 'cashier', 1, 1)",
      shop.orgId());
  // A staff member turns staff accounts on: this test is not about who may sell.
  shop.accessRule = [](std::string_view) {};
  const std::string plain = issued(shop, "invoice", "alice", {line("pen", 1, 1000)});
  const std::string given = issued(shop, "invoice", "alice", {line("pen", 1, 1000)});
  // One of two otherwise equal invoices gets a commission row, so a difference between them in the
  // cases below can come from that row alone.
  shop.db().run(
      "INSERT INTO commission (id, org_id, document_id, staff_id, kind, value, created_at, updated_at) "
      "VALUES ('k1', ?1, ?2, 'ann', 'amount', 5000, 1, 1)",
      shop.orgId(), given);
  const json ann = json::array({{{"id", "ann"}, {"name", "Ann"}}});
  struct Case {
    bool feature;
    const char* type;
    std::string id;
    bool enabled;
    json agents;
  };
  // Agents are listed for an invoice when the feature is on or when that invoice already has a
  // commission. An estimate gets none even with the feature on, and enabled follows the setting in
  // all five cases.
  for (const Case& c : std::vector<Case>{{true, "invoice", "", true, ann},
                                         {true, "estimate", "", true, json::array()},
                                         {false, "invoice", "", false, json::array()},
                                         {false, "invoice", plain, false, json::array()},
                                         {false, "invoice", given, false, ann}}) {
    shop.setSetting("commissionEnabled", c.feature);
    // An empty id is sent as null, which opens a new document instead of looking for one.
    const json commission =
        shop.query("editorLoad", {{"type", c.type}, {"id", c.id.empty() ? json() : json(c.id)}})["commission"];
    const std::string what = std::string(c.type) + " " + c.id + (c.feature ? " on" : " off");
    EXPECT_EQ(commission["enabled"], c.enabled) << what;
    EXPECT_EQ(commission["agents"], c.agents) << what;
  }
  // Switched off, the invoice that has a commission still starts from it.
  EXPECT_EQ(shop.query("editorLoad", {{"type", "invoice"}, {"id", given}})["commission"]["start"]["staffId"], "ann");
}

TEST_F(Editor, AnInvoiceOfARepairJobNamesTheJobsTechnician) {
  shop.db().run(
      "INSERT INTO staff (id, org_id, name, role, created_at, updated_at) VALUES ('ann', ?1, 'Ann', 'cashier', 1, 1)",
      shop.orgId());
  // A staff member turns staff accounts on: this test is not about who may sell.
  shop.accessRule = [](std::string_view) {};
  const std::string withTech = makeDraft(shop, "invoice", "alice", {line("repair", 1, 5000)});
  const std::string without = makeDraft(shop, "invoice", "alice", {line("repair", 1, 5000)});
  // The id doubles as the job's number. delivered_on is filled when the status is 'delivered' and
  // stays NULL otherwise, and a null technician is stored as NULL.
  const auto job = [&](const char* id, const std::string& invoice, const char* technician, const char* status) {
    shop.db().run(
        "INSERT INTO repair_job (id, org_id, seq, number, party_id, received_on, device_type, technician_id, status, "
        "delivered_on, invoice_document_id, created_at, updated_at) VALUES (?1, ?2, 1, ?1, 'alice', '2026-03-01', "
        "'phone', ?3, ?4, CASE ?4 WHEN 'delivered' THEN '2026-03-02' END, ?5, 1, 1)",
        id, shop.orgId(), technician ? std::optional<std::string>(technician) : std::nullopt, status, invoice);
  };
  // The two jobs differ in both respects at once: one has a technician and is not delivered, the
  // other is delivered and has none.
  job("RJ-1", withTech, "ann", "ready");
  job("RJ-2", without, nullptr, "delivered");
  const auto repairJob = [&](const std::string& id) {
    return shop.query("editorLoad", {{"type", "invoice"}, {"id", id}})["repairJob"];
  };
  EXPECT_EQ(repairJob(withTech)["technician"], (json{{"staffId", "ann"}, {"name", "Ann"}}));
  EXPECT_EQ(repairJob(withTech)["delivered"], false);
  // A job without a technician still loads as a repairJob with a null technician. An invoice with
  // no job at all, in the last check, has a null repairJob.
  EXPECT_EQ(repairJob(without)["technician"], nullptr);
  EXPECT_EQ(repairJob(without)["delivered"], true);
  EXPECT_EQ(repairJob(makeDraft(shop, "invoice", "alice", {line("pen", 1, 100)})), nullptr);
}

// Runs each command under a rule that refuses, and checks which permission was asked for and that
// nothing was written.
TEST_F(Editor, EachSmallWriteAsksItsPermission) {
  // The test creates no term "t" and no field "f". Getting permission.denied for them shows that
  // the permission is checked before the record is looked up.
  const std::vector<std::tuple<const char*, json, const char*>> writes = {
      {"editorCreateParty", {{"kind", "client"}, {"name", "Bob"}}, "clients.manage"},
      {"editorUpdateParty", {{"id", "alice"}, {"patch", {{"name", "Alicia"}}}}, "clients.manage"},
      {"editorAddTerm", {{"text", "Cash only"}, {"isDefault", false}}, "settings.manage"},
      {"editorUpdateTerm", {{"id", "t"}, {"patch", {{"text", "x"}}}}, "settings.manage"},
      {"editorDeleteTerm", {{"id", "t"}}, "settings.manage"},
      {"editorAddCustomField", {{"label", "PO"}, {"scope", "invoice"}}, "settings.manage"},
      {"editorRenameCustomField", {{"id", "f"}, {"label", "PO no"}}, "settings.manage"},
      {"editorDeleteCustomField", {{"id", "f"}}, "settings.manage"},
      {"editorSaveLayout", {{"formHidden", json::array()}}, "settings.manage"},
      {"editorEnsureOwner", json::object(), "staff.manage"},
      {"editorCreateService", {{"name", "Fitting"}, {"unit", "job"}, {"rate", 1500}}, "products.manage"},
  };
  // A picture of all tables before the refused commands. The comparison after the loop covers all
  // of them together.
  const std::string before = everyTable(shop);
  for (const auto& [name, args, permission] : writes) {
    std::vector<std::string> asked;
    // The rule records a name before refusing it. An empty name is let through but still recorded,
    // so the check on asked would also catch an extra request without a permission.
    shop.accessRule = [&](std::string_view wanted) {
      asked.emplace_back(wanted);
      if (!wanted.empty()) throw data::DomainError("permission.denied", "Not allowed");
    };
    EXPECT_EQ(errorKey([&] { shop.command(name, args); }), "permission.denied") << name;
    EXPECT_EQ(asked, std::vector<std::string>{permission}) << name;
  }
  EXPECT_EQ(everyTable(shop), before);
}

TEST_F(Editor, TheOwnerRecordOpensNoSessionAndAServiceComesBackAsAnEditorProduct) {
  // The spaces around the name are there on purpose: the owner record must come out as "Nimal".
  shop.db().run("UPDATE organization SET person_name = '  Nimal ' WHERE id = ?1", shop.orgId());
  // Called twice, because the editor may ask again at any time; the second call must not add
  // another owner.
  shop.command("editorEnsureOwner");
  shop.command("editorEnsureOwner");
  const auto owners = shop.db().all("SELECT name, pin_hash, invite_id, member_id FROM staff WHERE role = 'owner'");
  ASSERT_EQ(owners.size(), 1u);
  // With no PIN, invite or member on the row, the record names the owner without giving anyone a
  // way to sign in.
  EXPECT_EQ(owners[0].toJson(),
            (json{{"name", "Nimal"}, {"pin_hash", nullptr}, {"invite_id", nullptr}, {"member_id", nullptr}}));

  const json service = shop.command("editorCreateService", {{"name", "Fitting"}, {"unit", "job"}, {"rate", 1500}});
  EXPECT_EQ(service["kind"], "service");
  EXPECT_EQ(service["saleRate"], 1500);
  EXPECT_EQ(service["unit"], "job");
  // The answer of the create must equal a later read of the same product, so the editor can put it
  // on a line without loading it again.
  EXPECT_EQ(shop.query("editorProduct", {{"id", service["id"]}}), service);
}

TEST_F(Editor, OnlyAFreshDraftFromAnotherDocumentIsDropped) {
  std::string estimate;
  // Issues a new estimate on each call and turns it into a draft. The outer variable is
  // overwritten, so it names the estimate of the latest call.
  auto fromEstimate = [&] {
    estimate = issued(shop, "estimate", "alice", {line("pen", 2, 100)});
    shop.clock.ms += 1;
    return shop.command("docMakeDraftFrom", {{"sourceId", estimate}, {"lines", nullptr}}).get<std::string>();
  };
  const std::string saved = fromEstimate();
  const json input = shop.query("editorLoad", {{"type", "invoice"}, {"id", saved}});
  EXPECT_TRUE(input["madeFromSource"].get<bool>());
  // Raising the version stands for a draft that was saved again after it was made, which is enough
  // to make it no longer fresh.
  shop.db().run("UPDATE document SET version = 2 WHERE id = ?1", saved);
  const std::string ownDraft = makeDraft(shop, "invoice", "alice", {line("pen", 1, 100)});

  const std::string before = everyTable(shop);
  // Two different reasons give the same error: the first draft was made from an estimate but saved
  // since, and the second was never made from another document. The issued estimate fails earlier,
  // as no draft at all.
  EXPECT_EQ(errorKey([&] { shop.command("editorDropFresh", {{"id", saved}}); }), "document.not_fresh");
  EXPECT_EQ(errorKey([&] { shop.command("editorDropFresh", {{"id", ownDraft}}); }), "document.not_fresh");
  EXPECT_EQ(errorKey([&] { shop.command("editorDropFresh", {{"id", estimate}}); }), "document.not_draft");
  EXPECT_EQ(everyTable(shop), before);

  // This draft is left untouched after it is made, so the drop goes through and must remove its
  // lines along with the document.
  const std::string fresh = fromEstimate();
  shop.command("editorDropFresh", {{"id", fresh}});
  EXPECT_FALSE(shop.db().get("SELECT 1 FROM document WHERE id = ?1", fresh).has_value());
  EXPECT_FALSE(shop.db().get("SELECT 1 FROM document_line WHERE document_id = ?1", fresh).has_value());
}

}  // namespace
}  // namespace vorn::areas::editor
