// Estimates and orders carried into invoices and purchases in parts, delivery notes of an
// invoice, what is left to return, and statuses marked by hand, on a real shop file through
// the operations by name. Every refusal is checked to leave every table as it was.
#include <gtest/gtest.h>

#include "areas/documents/services.hpp"
#include "data/domain_error.hpp"
#include "testing/document_drafts.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::documents {
namespace {

using nlohmann::json;
using test::errorKey;
using test::issued;
using test::line;
using test::TestShop;

// The tax is in basis points: 1000 is 10%, so a pen line worth 2000 comes to 2200. The products
// here keep no stock; the test that needs serials and batches loads its own.
constexpr const char* kConvertingShop =
    "party ann client\n"
    "party bob client\n"
    "party acme supplier\n"
    "product pen\n"
    "product cap\n"
    "tax vat 1000\n";

// Gives each test its own shop with the parties, products and tax above, and renders documents and
// leftovers as text, so that one comparison covers the header, the lines and the links to the
// source.
class Conversion : public ::testing::Test {
 protected:
  void SetUp() override { shop.load(kConvertingShop); }

  std::string draft(const char* type, const char* party, json lines, json extra = json::object()) {
    return makeDraft(shop, type, party, std::move(lines), std::move(extra));
  }
  // In line order, so index 0 is the first line given to the draft.
  std::vector<std::string> lineIds(const std::string& id) {
    std::vector<std::string> ids;
    for (const data::Row& row : shop.db().all("SELECT id FROM document_line WHERE document_id = ?1 ORDER BY line_no", id)) {
      ids.push_back(row.get<std::string>(0));
    }
    return ids;
  }
  // Null lines mean everything that is still left on the source; otherwise each entry names a
  // source line and a quantity in thousandths of a unit. The clock moves first, so no two
  // conversions of a test run at the same time.
  std::string convert(const std::string& id, json lines) {
    shop.clock.ms += 1;
    return shop.command("docMakeDraftFrom", {{"sourceId", id}, {"lines", std::move(lines)}}).get<std::string>();
  }
  // A made draft as text: its header, then each line with the source line it continues
  // ("#<line_no>" of the source).
  std::string made(const std::string& id) {
    auto d = shop.db().get(
        "SELECT type, status, party_id, issue_date, discount_level, coalesce(discount_kind, '-'), discount_value, "
        "shipping, adjustment, subtotal, total, coalesce(note, '-'), coalesce(terms, '-'), "
        "(SELECT type FROM document s WHERE s.id = d.source_document_id) FROM document d WHERE id = ?1",
        id);
    std::string out;
    // Values are looked up by column name in select order, because a JSON object sorts its keys.
    // Text goes in without quotes; numbers go in as JSON writes them.
    for (int i = 0; i < d->size(); ++i) {
      const json v = d->toJson()[d->columnName(i)];
      out += (i ? " " : "") + (v.is_string() ? v.get<std::string>() : v.dump());
    }
    out += "\n";
    for (const data::Row& l : shop.db().all(
             "SELECT l.description, l.qty / 1000, l.rate, coalesce(l.discount_kind, '-'), l.discount_value, l.net, "
             "coalesce((SELECT group_concat(tax_id) FROM document_line_tax t WHERE t.line_id = l.id), '-'), "
             "coalesce((SELECT '#' || s.line_no FROM document_line s WHERE s.id = l.source_line_id), '-') "
             "FROM document_line l WHERE l.document_id = ?1 ORDER BY l.line_no",
             id)) {
      for (int i = 0; i < l.size(); ++i) {
        const json v = l.toJson()[l.columnName(i)];
        out += (i ? " " : "  ") + (v.is_string() ? v.get<std::string>() : v.dump());
      }
      out += "\n";
    }
    return out;
  }
  // "<description> <source> <carried> <left>" per line, quantities in whole units.
  std::string left(const char* query, const std::string& id) {
    std::string out;
    for (const json& row : shop.query(query, {{"id", id}})) {
      // The two queries name their fields differently: docConvertible answers sourceQty and
      // convertedQty, docDeliverable answers invoicedQty and deliveredQty. The presence of
      // sourceQty tells which one was asked. Division by 1000 drops fractions, so this suits whole
      // units only.
      const bool convertible = row.contains("sourceQty");
      out += row["description"].get<std::string>() + " " +
             std::to_string(row[convertible ? "sourceQty" : "invoicedQty"].get<std::int64_t>() / 1000) + " " +
             std::to_string(row[convertible ? "convertedQty" : "deliveredQty"].get<std::int64_t>() / 1000) + " " +
             std::to_string(row["remainingQty"].get<std::int64_t>() / 1000) + "\n";
    }
    return out;
  }
  // Every row of every table: equal before and after a refusal means it changed nothing.
  std::string everyTable() { return test::everyTable(shop); }
  std::string progress(const std::string& id) { return orderProgressStatus(shop, id); }

  TestShop shop;
};

// Shipping and adjustment belong to the document and not to a line, so they follow only when one
// conversion takes everything. Note and terms are copied every time.
TEST_F(Conversion, AnEstimateCarriesInPartsAndOnlyAWholeConversionTakesShippingAndAdjustment) {
  const json extra = {{"shipping", 500}, {"adjustment", -30}, {"note", "Thanks"}, {"terms", "Net 7"},
                      {"taxRates", json::object()}};
  const std::string est =
      issued(shop, "estimate", "ann",
             {line("pen", 5, 1000, {{"taxIds", {"vat"}}}), line("cap", 5, 200)}, extra);
  const auto lines = lineIds(est);

  // Two of five pens: 2 × 1000 plus 10% tax is 2200. Only part of the estimate is taken, so the
  // shipping of 500 and the adjustment of -30 stay behind.
  const std::string first = convert(est, {{{"sourceLineId", lines[0]}, {"qty", 2000}}});
  EXPECT_EQ(made(first),
            "invoice draft ann 2026-01-01 overall - 0 0 0 2000 2200 Thanks Net 7 estimate\n"
            "  pen 2 1000 - 0 2200 vat #1\n");
  EXPECT_EQ(left("docConvertible", est), "pen 5 2 3\ncap 5 0 5\n");

  // Takes the remaining 3 pens (3300 with tax) and all 5 caps (1000), 4300 together. Nothing is
  // left afterwards, yet shipping stays 0, because this conversion by itself was not the whole
  // estimate.
  const std::string rest = convert(est, nullptr);
  EXPECT_EQ(made(rest),
            "invoice draft ann 2026-01-01 overall - 0 0 0 4000 4300 Thanks Net 7 estimate\n"
            "  pen 3 1000 - 0 3300 vat #1\n"
            "  cap 5 200 - 0 1000 - #2\n");
  EXPECT_EQ(left("docConvertible", est), "pen 5 5 0\ncap 5 5 0\n");
  // With nothing left to carry, asking for the rest is refused and no empty draft is made.
  EXPECT_EQ(errorKey([&] { convert(est, nullptr); }), "document.no_lines");

  // The same estimate again, taken whole in one step: shipping and adjustment come along.
  const std::string again =
      issued(shop, "estimate", "ann",
             {line("pen", 5, 1000, {{"taxIds", {"vat"}}}), line("cap", 5, 200)}, extra);
  // 5500 for the pens with tax and 1000 for the caps make 6500; shipping adds 500 and the
  // adjustment takes 30, which gives 6970.
  EXPECT_EQ(made(convert(again, nullptr)),
            "invoice draft ann 2026-01-01 overall - 0 500 -30 6000 6970 Thanks Net 7 estimate\n"
            "  pen 5 1000 - 0 5500 vat #1\n"
            "  cap 5 200 - 0 1000 - #2\n");
  // Dropping a draft gives its units back.
  dropDraftDocument(shop, first);
  // The dropped draft held 2 pens, so the carried count falls from 5 to 3. The second draft keeps
  // its 3 pens and 5 caps.
  EXPECT_EQ(left("docConvertible", est), "pen 5 3 2\ncap 5 5 0\n");
}

TEST_F(Conversion, DiscountsAreSharedByTheUnitsTaken) {
  // Item level: an amount is shared by the units taken, a percent stays.
  const std::string order =
      issued(shop, "sale_order", "ann",
             {line("pen", 6, 1000, {{"discount", {{"kind", "amount"}, {"minor", 300}}}}),
              line("cap", 4, 500, {{"discount", {{"kind", "percent"}, {"bp", 1000}}}})},
             {{"discountLevel", "item"}});
  const auto lines = lineIds(order);
  // The amount of 300 covers 6 pens, so 2 pens take 300 × 2 / 6 = 100 and net 1900. The 10% on
  // caps applies to the one cap taken: 500 becomes 450. Both together are 2350.
  EXPECT_EQ(made(convert(order, {{{"sourceLineId", lines[0]}, {"qty", 2000}}, {{"sourceLineId", lines[1]}, {"qty", 1000}}})),
            "invoice draft ann 2026-01-01 item - 0 0 0 2500 2350 - - sale_order\n"
            "  pen 2 1000 amount 100 1900 - #1\n"
            "  cap 1 500 percent 1000 450 - #2\n");

  // Overall: an amount in the share of the chosen lines' worth in the subtotal.
  const std::string est =
      issued(shop, "estimate", "ann", {line("pen", 1, 1000), line("cap", 1, 2000)},
             {{"overallDiscount", {{"kind", "amount"}, {"minor", 1000}}}});
  // The pen is worth 1000 of the 3000 subtotal, so it takes 1000 × 1000 / 3000 = 333 of the
  // overall discount, rounded to a whole minor unit, and 667 is left to pay.
  EXPECT_EQ(made(convert(est, {{{"sourceLineId", lineIds(est)[0]}, {"qty", 1000}}})),
            "invoice draft ann 2026-01-01 overall amount 333 0 0 1000 667 - - estimate\n"
            "  pen 1 1000 - 0 667 - #1\n");
  const std::string byPercent =
      issued(shop, "estimate", "ann", {line("pen", 1, 1000), line("cap", 1, 2000)},
             {{"overallDiscount", {{"kind", "percent"}, {"bp", 2500}}}});
  // A percent needs no sharing: 2500 basis points of the 2000 chosen is 500, which leaves 1500.
  EXPECT_EQ(made(convert(byPercent, {{{"sourceLineId", lineIds(byPercent)[1]}, {"qty", 1000}}})),
            "invoice draft ann 2026-01-01 overall percent 2500 0 0 2000 1500 - - estimate\n"
            "  cap 1 2000 - 0 1500 - #2\n");
}

// The kind of the source decides what is made: a purchase order gives a purchase, where estimates
// and sale orders give invoices.
TEST_F(Conversion, APurchaseOrderBecomesAPurchaseForTheSupplier) {
  const std::string po =
      issued(shop, "purchase_order", "acme", {line("pen", 10, 400), line("cap", 3, 150)});
  const std::string purchase = convert(po, {{{"sourceLineId", lineIds(po)[0]}, {"qty", 4000}}});
  EXPECT_EQ(made(purchase),
            "purchase draft acme 2026-01-01 overall - 0 0 0 1600 1600 - - purchase_order\n"
            "  pen 4 400 - 0 1600 - #1\n");
  EXPECT_EQ(progress(po), "open");  // a draft holds units back but is not progress
  issueDocument(shop, purchase);
  EXPECT_EQ(progress(po), "partial");
  EXPECT_EQ(left("docConvertible", po), "pen 10 4 6\ncap 3 0 3\n");
  // Null takes the 6 pens and 3 caps still left. Once this purchase is issued too, every unit of
  // the order is covered and it counts as completed.
  issueDocument(shop, convert(po, nullptr));
  EXPECT_EQ(progress(po), "completed");
}

// Picks made on an order can be out of date by the time it is converted. The conversion therefore
// checks them against the stock of that moment and carries only what still holds.
TEST_F(Conversion, SerialNumbersStillInStockAndBatchPicksFollowTheUnitsTaken) {
  shop.load("product scan stock serials\nproduct lot stock batch\n");
  for (const char* serial : {"s1", "s2", "s3"}) {
    shop.db().run("INSERT INTO product_serial (id, org_id, product_id, serial, serial_key, created_at, updated_at) "
                  "VALUES (?1, ?2, 'scan', ?1, ?1, 0, 0)",
                  serial, shop.orgId());
  }
  // b1 gets 2 units, fewer than the 3 the order picks from it, and b2 gets 5, more than the 1
  // picked. Each limit, stock and pick, is thus reached once.
  for (const auto& [batch, qty] : {std::pair{"b1", 2000}, std::pair{"b2", 5000}}) {
    shop.db().run("INSERT INTO product_batch (id, org_id, product_id, batch_no, batch_key, qty, created_at, "
                  "updated_at) VALUES (?1, ?2, 'lot', ?1, ?1, ?3, 0, 0)",
                  batch, shop.orgId(), qty);
  }
  const std::string order =
      issued(shop, "sale_order", "ann",
             {line("scan", 3, 900, {{"serialIds", {"s1", "s2", "s3"}}}),
              line("lot", 4, 100,
                   {{"batchPicks",
                     {{{"batchId", "b1"}, {"qty", 3000}}, {{"batchId", "b2"}, {"qty", 1000}}}}})});
  // Sold after the order was issued, so the order still names s2 but the invoice must not.
  shop.db().run("UPDATE product_serial SET status = 'sold' WHERE id = 's2'");
  const auto lines = lineIds(order);
  // 2.5 units of scan have room for two whole serial numbers, and s1 and s3 are the two still in
  // stock. The line for lot takes all 4 units.
  const std::string invoice =
      convert(order, {{{"sourceLineId", lines[0]}, {"qty", 2500}}, {{"sourceLineId", lines[1]}, {"qty", 4000}}});
  const auto invoiceLines = lineIds(invoice);
  std::string links;
  for (const data::Row& row : shop.db().all("SELECT serial_id FROM document_line_serial WHERE line_id = ?1 ORDER BY rowid",
                                            invoiceLines[0])) {
    links += row.get<std::string>(0) + " ";
  }
  // b1 holds only 2 now; b2 gives no more than the order picked from it.
  for (const data::Row& row : shop.db().all(
           "SELECT batch_id, qty FROM document_line_batch WHERE line_id = ?1 ORDER BY rowid", invoiceLines[1])) {
    links += row.get<std::string>(0) + "=" + std::to_string(row.get<std::int64_t>(1)) + " ";
  }
  // The batch picks add up to 3 of the 4 units taken: the unit that b1 can no longer give is not
  // moved over to b2, though b2 has enough.
  EXPECT_EQ(links, "s1 s3 b1=2000 b2=1000 ");

  // A purchase order's line carries the batch it names into the purchase.
  const std::string po = issued(
      shop, "purchase_order", "acme",
      {line("lot", 2, 50,
            {{"batch", {{"batchNo", "L7"}, {"expiryOn", "2027-03-01"}, {"madeOn", nullptr}}}})});
  const std::string purchase = convert(po, nullptr);
  EXPECT_EQ(shop.db().get("SELECT batch_no, batch_expiry_on, batch_made_on FROM document_line WHERE document_id = ?1",
                          purchase)->toJson(),
            (json{{"batch_no", "L7"}, {"batch_expiry_on", "2027-03-01"}, {"batch_made_on", nullptr}}));
}

// Progress is worked out from issued invoices. A mark by hand covers that result while it stands,
// but a finished estimate and a void document show their own status in spite of it.
TEST_F(Conversion, ProgressFollowsIssuedInvoicesUnlessMarkedByHand) {
  auto mark = [&](const std::string& id, json status) {
    shop.clock.ms += 1;
    shop.command("docSetManualStatus", {{"id", id}, {"status", std::move(status)}});
  };
  const std::string order =
      issued(shop, "sale_order", "ann", {line("pen", 4, 1000), line("cap", 2, 500)});
  const auto lines = lineIds(order);
  EXPECT_EQ(progress(order), "open");
  // All 4 pens are on a draft, which is not progress; issuing it makes the order partial, because
  // the 2 caps are still open.
  const std::string part = convert(order, {{{"sourceLineId", lines[0]}, {"qty", 4000}}});
  EXPECT_EQ(progress(order), "open");
  issueDocument(shop, part);
  EXPECT_EQ(progress(order), "partial");
  const auto version = [&] {
    return shop.db().get("SELECT version FROM document WHERE id = ?1", order)->get<std::int64_t>(0);
  };
  const std::int64_t unmarked = version();
  mark(order, "fulfilled");
  EXPECT_EQ(progress(order), "fulfilled");
  // One mark raises the document's version by exactly one.
  EXPECT_EQ(version(), unmarked + 1);
  // Null lifts the mark, and the order shows again what its issued invoice gives.
  mark(order, nullptr);
  EXPECT_EQ(progress(order), "partial");
  issueDocument(shop, convert(order, nullptr));
  EXPECT_EQ(progress(order), "completed");

  const std::string est = issued(shop, "estimate", "ann", {line("pen", 1, 1000)});
  mark(est, "expired");
  EXPECT_EQ(progress(est), "expired");
  // An expired mark does not stop the conversion, and the issued invoice then outranks the mark.
  issueDocument(shop, convert(est, nullptr));
  EXPECT_EQ(progress(est), "invoiced");
  EXPECT_EQ(progress(draft("estimate", "ann", {line("pen", 1, 1000)})), "open");
  const std::string cancelled = issued(shop, "sale_order", "ann", {line("pen", 1, 1000)});
  // The mark is set before the voiding, so the check shows that void wins over a mark that is
  // already there.
  mark(cancelled, "fulfilled");
  voidDocument(shop, cancelled, "Cancelled");
  EXPECT_EQ(progress(cancelled), "void");
}

TEST_F(Conversion, RefusalsChangeNothing) {
  const std::string est =
      issued(shop, "estimate", "ann", {line("pen", 5, 1000), line("cap", 5, 200)});
  const auto lines = lineIds(est);
  // This leaves 2 of the 5 pens, which the case asking for 3 more relies on. The caps stay
  // untouched, so the two asks of 3 each fit alone and fail only as a sum of 6 against 5.
  convert(est, {{{"sourceLineId", lines[0]}, {"qty", 3000}}});  // a draft holds 3 pens
  const std::string invoice = issued(shop, "invoice", "ann", {line("pen", 1, 1000)});
  const std::string draftEstimate = draft("estimate", "ann", {line("pen", 1, 1000)});
  const std::string order = issued(shop, "sale_order", "ann", {line("pen", 1, 1000)});
  const std::string voided = issued(shop, "estimate", "ann", {line("pen", 1, 1000)});
  voidDocument(shop, voided, "Cancelled");
  const std::string foreignLine = lineIds(invoice)[0];

  struct Case {
    const char* name;
    std::string operation;
    json args;
    std::string key;
  };
  // Quantities are whole thousandths of a unit, so 0.5 is turned away as a bad argument
  // (worker.bad_args), while 0 and -1000 are well formed and refused by the document rules.
  const std::vector<Case> cases = {
      {"an invoice is no source", "docMakeDraftFrom", {{"sourceId", invoice}, {"lines", nullptr}}, "document.invalid_source"},
      {"a draft estimate", "docMakeDraftFrom", {{"sourceId", draftEstimate}, {"lines", nullptr}}, "document.source_not_issued"},
      {"a void estimate", "docMakeDraftFrom", {{"sourceId", voided}, {"lines", nullptr}}, "document.source_not_issued"},
      {"a line of another document", "docMakeDraftFrom",
       {{"sourceId", est}, {"lines", {{{"sourceLineId", foreignLine}, {"qty", 1000}}}}}, "document.invalid_source"},
      {"nothing chosen", "docMakeDraftFrom", {{"sourceId", est}, {"lines", json::array()}}, "document.no_lines"},
      {"a quantity of 0", "docMakeDraftFrom",
       {{"sourceId", est}, {"lines", {{{"sourceLineId", lines[1]}, {"qty", 0}}}}}, "document.invalid_quantity"},
      {"a negative quantity", "docMakeDraftFrom",
       {{"sourceId", est}, {"lines", {{{"sourceLineId", lines[1]}, {"qty", -1000}}}}}, "document.invalid_quantity"},
      {"a fraction of the stored unit", "docMakeDraftFrom",
       {{"sourceId", est}, {"lines", {{{"sourceLineId", lines[1]}, {"qty", 0.5}}}}}, "worker.bad_args"},
      {"more than the draft left", "docMakeDraftFrom",
       {{"sourceId", est}, {"lines", {{{"sourceLineId", lines[0]}, {"qty", 3000}}}}}, "document.exceeds_source"},
      {"two asks adding up past the line", "docMakeDraftFrom",
       {{"sourceId", est},
        {"lines", {{{"sourceLineId", lines[1]}, {"qty", 3000}}, {{"sourceLineId", lines[1]}, {"qty", 3000}}}}},
       "document.exceeds_source"},
      {"an invoice has no manual status", "docSetManualStatus", {{"id", invoice}, {"status", "fulfilled"}},
       "document.manual_status_invalid"},
      {"a draft estimate is not issued", "docSetManualStatus", {{"id", draftEstimate}, {"status", "expired"}},
       "document.not_issued"},
      {"an estimate cannot go back to none", "docSetManualStatus", {{"id", est}, {"status", nullptr}},
       "document.manual_status_invalid"},
      {"an estimate is never fulfilled", "docSetManualStatus", {{"id", est}, {"status", "fulfilled"}},
       "document.manual_status_invalid"},
      {"an order never expires", "docSetManualStatus", {{"id", order}, {"status", "expired"}},
       "document.manual_status_invalid"},
      {"a document of nobody", "docSetManualStatus", {{"id", "missing"}, {"status", "expired"}}, "document.not_found"},
  };
  // Taken after all the setup. Each case is compared with this same state, so a refusal that wrote
  // something fails under its own name.
  const std::string before = everyTable();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorKey([&] { shop.command(c.operation, c.args); }), c.key);
    EXPECT_EQ(everyTable(), before);
  }
  // The texts the user reads name the kind and the document.
  try {
    shop.command("docSetManualStatus", {{"id", est}, {"status", nullptr}});
    // Reached only if the command was accepted; without it a missing refusal would pass unnoticed.
    ADD_FAILURE();
  } catch (const data::DomainError& error) {
    EXPECT_STREQ(error.what(), "A Estimate cannot be marked pending");
  }
}

// The rule is set only after both documents are issued, so the setup is neither refused nor
// recorded. From then on it notes each permission asked for and grants only sales.create.
TEST_F(Conversion, ACashierWithoutEditRightsCannotMarkAnOrder) {
  const std::string order = issued(shop, "sale_order", "ann", {line("pen", 1, 1000)});
  const std::string po = issued(shop, "purchase_order", "acme", {line("pen", 1, 1000)});
  std::vector<std::string> asked;
  shop.accessRule = [&](std::string_view permission) {
    asked.emplace_back(permission);
    if (permission != "sales.create") throw data::DomainError("permission.denied", "Not allowed");
  };
  const std::string before = everyTable();
  EXPECT_EQ(errorKey([&] { shop.command("docSetManualStatus", {{"id", order}, {"status", "fulfilled"}}); }),
            "permission.denied");
  EXPECT_EQ(errorKey([&] { shop.command("docMakeDraftFrom", {{"sourceId", po}, {"lines", nullptr}}); }),
            "permission.denied");
  EXPECT_EQ(everyTable(), before);
  // Exactly one question per command: marking a sale order asks for sales.edit, and converting a
  // purchase order asks for purchases.manage, not for the sales right that would have been
  // granted.
  EXPECT_EQ(asked, (std::vector<std::string>{"sales.edit", "purchases.manage"}));
}

// Notes draw on the invoice's lines as conversions draw on an estimate, with drafts and issued
// notes both counted, but the lines must be named: null is refused here and does not mean the
// rest.
TEST_F(Conversion, DeliveryNotesTakeOnlyWhatEarlierNotesLeft) {
  const std::string inv =
      issued(shop, "invoice", "ann",
             {line("pen", 5, 1000, {{"taxIds", {"vat"}}, {"unit", "box"}}), line("cap", 2, 300)},
             {{"overallDiscount", {{"kind", "percent"}, {"bp", 1000}}}, {"shipping", 200}});
  const auto lines = lineIds(inv);
  auto deliver = [&](json chosen) {
    shop.clock.ms += 1;
    return shop.command("docMakeDeliveryNote", {{"invoiceId", inv}, {"lines", std::move(chosen)}}).get<std::string>();
  };
  // No taxes, discount or shipping: the money stays on the invoice.
  const std::string first = deliver({{{"sourceLineId", lines[0]}, {"qty", 2000}}, {{"sourceLineId", lines[0]}, {"qty", 1000}}});
  // The two asks for the same line, 2 and 1, become one line of 3. The net is the plain 3 × 1000,
  // although the invoice has 10% tax, a 10% discount and shipping.
  EXPECT_EQ(made(first),
            "delivery_note draft ann 2026-01-01 overall - 0 0 0 3000 3000 - - invoice\n"
            "  pen 3 1000 - 0 3000 - #1\n");
  EXPECT_EQ(shop.db().get("SELECT unit FROM document_line WHERE document_id = ?1", first)->get<std::string>(0), "box");
  EXPECT_EQ(left("docDeliverable", inv), "pen 5 3 2\ncap 2 0 2\n");

  const std::string before = everyTable();
  // Only 2 pens are left after the first note, so 3 is too many.
  EXPECT_EQ(errorKey([&] { deliver({{{"sourceLineId", lines[0]}, {"qty", 3000}}}); }), "document.exceeds_source");
  EXPECT_EQ(errorKey([&] { deliver(nullptr); }), "document.no_lines");
  EXPECT_EQ(errorKey([&] { deliver({{{"sourceLineId", "elsewhere"}, {"qty", 1000}}}); }), "document.invalid_source");
  const std::string est = issued(shop, "estimate", "ann", {line("pen", 1, 1000)});
  const std::string draftInvoice = draft("invoice", "ann", {line("pen", 1, 1000)});
  // Making the two sources below has changed the tables, so the refusals that follow need a new
  // state to compare with.
  const std::string afterSources = everyTable();
  for (const std::string& source : {est, draftInvoice}) {
    // The estimate is the wrong kind of source, the draft invoice is the right kind but not
    // issued, and each has its own key.
    EXPECT_EQ(errorKey([&] {
                shop.command("docMakeDeliveryNote",
                             {{"invoiceId", source}, {"lines", {{{"sourceLineId", lineIds(source)[0]}, {"qty", 1000}}}}});
              }),
              source == est ? "document.invalid_source" : "document.source_not_issued");
  }
  EXPECT_EQ(everyTable(), afterSources);

  // An issued note counts as a draft does; the rest goes on a second note.
  issueDocument(shop, first);
  // Issuing the first note did not count its 3 pens a second time: the remaining 2 can still be
  // delivered, together with both caps.
  const std::string second = deliver({{{"sourceLineId", lines[0]}, {"qty", 2000}}, {{"sourceLineId", lines[1]}, {"qty", 2000}}});
  EXPECT_EQ(made(second),
            "delivery_note draft ann 2026-01-01 overall - 0 0 0 2600 2600 - - invoice\n"
            "  pen 2 1000 - 0 2000 - #1\n"
            "  cap 2 300 - 0 600 - #2\n");
  EXPECT_EQ(left("docDeliverable", inv), "pen 5 5 0\ncap 2 2 0\n");
}

// Returns are counted differently from conversions and delivery notes, where a draft already holds
// its units back.
TEST_F(Conversion, ReturnableCountsOnlyIssuedReturns) {
  const std::string inv = issued(shop, "invoice", "ann", {line("pen", 2, 1000)});
  auto any = [&](const std::string& id) { return shop.query("docReturnable", {{"id", id}})["any"].get<bool>(); };
  EXPECT_TRUE(any(inv));
  // The link to the invoice line is what sets these 2 pens against the 2 sold. Once the return is
  // issued, nothing is left to return.
  const std::string back =
      draft("sales_return", "ann", {line("pen", 2, 1000, {{"sourceLineId", lineIds(inv)[0]}})},
            {{"sourceDocumentId", inv}});
  EXPECT_TRUE(any(inv));  // a draft return takes nothing back yet
  issueDocument(shop, back);
  EXPECT_FALSE(any(inv));
  const std::string purchase = issued(shop, "purchase", "acme", {line("pen", 1, 400)});
  EXPECT_TRUE(any(purchase));
  const std::string est = issued(shop, "estimate", "ann", {line("pen", 1, 1000)});
  // Invoices and purchases can be returned; for an estimate the query refuses and does not simply
  // answer false.
  EXPECT_EQ(errorKey([&] { any(est); }), "return.not_returnable");
}

}  // namespace
}  // namespace vorn::areas::documents
