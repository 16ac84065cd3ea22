/*
 * Checks the bill model and its two renderings against whole expected texts, so a changed label,
 * sign, rounding or row order fails a test. The fixture stores one invoice with lines, taxes,
 * serials, a batch and payments. The tests then alter rows or settings and build the bill again,
 * either straight from billModel or through the shop's queries for the page, the editor preview
 * and the roll. Small printers turn the JSON into plain lines for comparison. Money is in
 * hundredths, quantities in thousandths and tax rates in basis points, and the expected texts
 * depend on the display format set in the fixture. Amounts in words and colours are pure functions
 * and are checked from tables without a shop.
 */
#include "areas/printing/bill_model.hpp"

#include <gtest/gtest.h>

#include "areas/printing/bill_page.hpp"
#include "areas/printing/bill_style.hpp"
#include "areas/printing/roll_blocks.hpp"
#include "data/display_format.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::printing {
namespace {

using nlohmann::json;
using test::errorKey;

// Text comes out without quotes and anything else as its JSON form, so a null due date reads
// "null" and a line number reads "1".
std::string str(const json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// Keeps each record on one line of the expected text: the milk's "Milk\nfull cream" with its batch
// line below reads "Milk/full cream/Batch 7, Exp 01-02-2027". The text is taken by value, so the
// model itself stays as it was.
std::string flat(std::string text) {
  for (char& c : text)
    if (c == '\n') c = '/';
  return text;
}

// The model as canonical text: header, lines, totals, payments and roll facts in order.
std::string modelText(const json& m) {
  // The model is const here, and nlohmann's const operator[] requires the key to exist. A field
  // without a value must therefore be present as null, as the due date of a payment receipt is,
  // and not be left out.
  std::string out = str(m["title"]) + " " + str(m["number"]) + " " + str(m["date"]) + " due " + str(m["dueDate"]) +
                    "\n" + str(m["partyLabel"]) + ": " + str(m["client"]["name"]) + "\n";
  for (const json& line : m["lines"]) {
    out += "line " + str(line["sr"]) + " | " + flat(str(line["description"])) + " | " + str(line["qtyText"]) + " | " +
           str(line["rate"]) + " | " + str(line["amount"]);
    // Optional cells follow the amount. An empty cell still prints its separator, which is why the
    // untaxed milk line ends in "| " while the phone line ends in its tax.
    for (const json& e : line["extra"]) out += " | " + str(e);
    out += "\n";
  }
  // Flags are compared with true, so a null flag counts as unset. They print in the fixed order
  // strong, rule, tint, whatever the order in the JSON.
  for (const char* section : {"totals", "payments"})
    for (const json& row : m[section])
      out += std::string(section) + " " + str(row["label"]) + " = " + str(row["value"]) +
             (row["strong"] == true ? " strong" : "") + (row["rule"] == true ? " rule" : "") +
             (row["tint"] == true ? " tint" : "") + "\n";
  // A payment receipt has no roll facts in its expected text, so this part is skipped unless the
  // model carries them as an object.
  if (m["thermal"].is_object()) {
    const json& t = m["thermal"];
    out += "roll " + str(t["dateTime"]) + " sub " + str(t["subTotal"]) + " net " + str(t["net"]) + " items " +
           str(t["items"]) + " pcs " + str(t["pcs"]) + "\n";
    for (const json& p : t["payments"]) out += "roll paid " + str(p["label"]) + " = " + str(p["value"]) + "\n";
  }
  return out;
}

// One line per block: its kind, then its other fields in key order.
std::string blocksText(const json& blocks) {
  std::string out;
  for (const json& block : blocks) {
    out += str(block["kind"]);
    // nlohmann::json keeps object keys sorted, which makes the field order stable whatever order
    // the blocks were filled in. Lists such as the item details go through dump and keep their
    // quotes and brackets.
    for (const auto& [key, value] : block.items())
      if (key != "kind") out += " " + key + "=" + (value.is_string() ? flat(value.get<std::string>()) : value.dump());
    out += "\n";
  }
  return out;
}

// An issued invoice with a 10 % discount on the whole bill, VAT on its first line, two
// serials on the phone, a batch on the milk and two payments, one with change.
class Bills : public ::testing::Test {
 protected:
  // The stored figures agree with each other, and a change to one needs the others changed too.
  // The phone is 20000 - 2000 = 18000 taxable, plus 15 % or 2700, giving 20700 net. The milk is
  // 1.5 × 10000 = 15000, less 1500, giving 13500. Together they make 34200, the same as 35000 -
  // 3500 + 2700 on the document.
  void SetUp() override {
    data::applyDisplayFormat("symbol", "comma3", "DD-MM-YYYY");
    // These rows must exist before the updates below, because an UPDATE that matches no id changes
    // nothing and raises no error.
    shop.load(
        "party cara client\n"
        "tax vat 1500\n"
        "product phone serials\n"
        "product milk batch\n");
    shop.db().run("UPDATE organization SET name = 'Corner Shop', phone = '011 222 3333', person_name = 'Nimal' "
                  "WHERE id = ?1",
                  shop.orgId());
    shop.db().run("UPDATE party SET name = 'Cara', address = '1 Lake Rd' WHERE id = 'cara'");
    shop.db().run("UPDATE tax SET name = 'VAT' WHERE id = 'vat'");
    shop.setSetting("batchOnBill", true);
    shop.setSetting("warrantyOnBill", false);
    // The creation time is in milliseconds: four days, nine hours and thirty minutes after New
    // Year, which the roll prints as 05-01-2026 09:30. The issue date alone carries no time of
    // day.
    shop.db().run(
        "INSERT INTO document (id, org_id, type, number, status, party_id, issue_date, due_date, subtotal, "
        "discount_total, exclusive_tax_total, total, discount_level, discount_kind, discount_value, created_at, "
        "updated_at) VALUES ('inv1', ?1, 'invoice', 'INV-1', 'issued', 'cara', '2026-01-05', '2026-01-20', 35000, "
        "3500, 2700, 34200, 'overall', 'percent', 1000, ?2, ?2)",
        shop.orgId(), test::kNewYear2026 + 4 * 86400000LL + 9 * 3600000LL + 30 * 60000LL);
    shop.db().run(
        "INSERT INTO document_line (id, document_id, line_no, product_id, description, unit, qty, rate, amount, "
        "discount, taxable, tax, net) VALUES "
        "('l1', 'inv1', 1, 'phone', 'Phone X', 'pcs', 1000, 20000, 20000, 2000, 18000, 2700, 20700), "
        "('l2', 'inv1', 2, 'milk', 'Milk\nfull cream', 'l', 1500, 10000, 15000, 1500, 13500, 0, 13500)");
    shop.db().run("INSERT INTO document_line_tax (line_id, tax_id, amount, rate_bp) VALUES ('l1', 'vat', 2700, 1500)");
    // S2 goes in before S1, here and in the link rows, so the expected "S/N: S1, S2" shows that
    // the bill sorts serials and does not follow insertion order.
    for (const char* serial : {"S2", "S1"})
      shop.db().run(
          "INSERT INTO product_serial (id, org_id, product_id, serial, serial_key, status, created_at, updated_at) "
          "VALUES (?1, ?2, 'phone', ?1, ?1, 'sold', 0, 0)",
          serial, shop.orgId());
    shop.db().run("INSERT INTO document_line_serial (line_id, serial_id) VALUES ('l1', 'S2'), ('l1', 'S1')");
    shop.db().run(
        "INSERT INTO product_batch (id, org_id, product_id, batch_no, batch_key, expiry_on, qty, created_at, "
        "updated_at) VALUES ('b7', ?1, 'milk', '7', '7', '2027-02-01', 0, 0, 0)",
        shop.orgId());
    shop.db().run("INSERT INTO document_line_batch (line_id, batch_id, qty) VALUES ('l2', 'b7', 1500)");
    // Cash of 250.00 is handed over for 200.00, so 50.00 is change. With the card's 50.00 the
    // invoice has 250.00 paid and 92.00 open.
    pay("p1", "inv1", 20000, "2026-01-05", "cash", 25000, "R-1");
    pay("p2", "inv1", 5000, "2026-01-06", "card", std::nullopt, "R-2");
  }

  // A null doc stores a payment tied to no document, which a receipt shows as an advance. The
  // method is looked up by its lower-case name, and a name that matches nothing leaves method_id
  // NULL without an error. Payments given the same voucher number belong to one receipt.
  void pay(const char* id, const char* doc, std::int64_t amount, const char* on, const char* method,
           std::optional<std::int64_t> tendered, const char* voucher) {
    shop.db().run(
        "INSERT INTO payment (id, org_id, document_id, party_id, direction, kind, method_id, amount, paid_on, "
        "voucher_no, tendered, created_at) VALUES (?1, ?2, ?3, 'cara', 'in', 'receipt', "
        "(SELECT id FROM payment_method WHERE lower(name) = ?4), ?5, ?6, ?7, ?8, ?9)",
        id, shop.orgId(), doc ? data::Param(std::string_view(doc)) : data::Param(nullptr), method, amount, on,
        voucher, tendered ? data::Param(*tendered) : data::Param(nullptr), shop.now());
  }

  // Builds the bill afresh from the database on each call, so a test can change a row or setting
  // and call again to see the effect.
  json model(const std::string& id) { return billModel(shop, id); }

  // GoogleTest makes a new fixture object for each test, so changes to this shop do not carry over
  // to the next one.
  test::TestShop shop;
};

// Paid is 200.00 + 50.00 over both payments, while Received is the 250.00 tendered in cash for the
// first one alone; that the two figures are equal is a coincidence of this data. Pieces add up
// across units, 1 + 1.5 = 2.5. On the roll, the cash payment made on the issue date has no date in
// its label, while the later card payment does.
TEST_F(Bills, AnInvoiceWithTaxDiscountPaymentsSerialsAndABatch) {
  shop.setSetting("paidDatewise", false);
  EXPECT_EQ(modelText(model("inv1")),
            "Invoice INV-1 05-01-2026 due 20-01-2026\n"
            "Bill To: Cara\n"
            "line 1 | Phone X/S/N: S1, S2 | 1 | Rs 200.00 | Rs 200.00 | Rs 27.00\n"
            "line 2 | Milk/full cream/Batch 7, Exp 01-02-2027 | 1.5 | Rs 100.00 | Rs 150.00 | \n"
            "totals Base Amount = Rs 350.00\n"
            "totals (-) Discount (10.00%) = Rs 35.00\n"
            "totals (+) VAT: 15.00% = Rs 27.00\n"
            "totals Total = Rs 342.00 rule\n"
            "totals Grand Total = Rs 342.00 strong\n"
            "payments (-) Paid = Rs 250.00\n"
            "payments Balance = Rs 92.00 strong tint\n"
            "payments Received = Rs 250.00\n"
            "payments Change = Rs 50.00\n"
            "roll 05-01-2026 09:30 sub Rs 350.00 net Rs 342.00 items 2 pcs 2.5\n"
            "roll paid Cash = Rs 200.00\n"
            "roll paid Card (06-01-2026) = Rs 50.00\n");

  // Paid per date; the second cash payment with change dates both pairs of rows.
  shop.setSetting("paidDatewise", true);
  // Adds 10.00 paid from 20.00 tendered, so the balance falls from 92.00 to 82.00 and there is a
  // second 10.00 of change.
  pay("p3", "inv1", 1000, "2026-01-07", "cash", 2000, "R-3");
  // The model is held in a variable because, before C++23, a range-for over
  // model("inv1")["payments"] would walk a temporary that is already destroyed.
  const json dated = model("inv1");
  std::string rows;
  for (const json& row : dated["payments"]) rows += str(row["label"]) + " = " + str(row["value"]) + "\n";
  EXPECT_EQ(rows,
            "(-) Paid (05-01-2026) = Rs 200.00\n(-) Paid (06-01-2026) = Rs 50.00\n(-) Paid (07-01-2026) = Rs 10.00\n"
            "Balance = Rs 82.00\nReceived (05-01-2026) = Rs 250.00\nChange (05-01-2026) = Rs 50.00\n"
            "Received (07-01-2026) = Rs 20.00\nChange (07-01-2026) = Rs 10.00\n");
  EXPECT_EQ(errorKey([&] { model("nope"); }), "document.not_found");
  // A build's bill is the estimate the build would make; there is no such build here.
  EXPECT_EQ(errorKey([&] { model("b:build1"); }), "build.not_found");
}

// VAT sums to 2700 + 1080 = 3780 over 15 % and 8 %, so no single rate fits its label, whereas WHT
// has one rate and prints 2.00%. A negative adjustment of -120 turns into the (-) sign with the
// size 1.20.
TEST_F(Bills, TotalsRowsFollowTheShopsLabelsAndTaxRates) {
  // A tax at two rates prints its name alone; a withholding tax is taken off.
  shop.db().run("INSERT INTO document_line_tax (line_id, tax_id, amount, rate_bp) VALUES ('l2', 'vat', 1080, 800)");
  shop.load("tax wht 200 withholding\n");
  shop.db().run("UPDATE tax SET name = 'WHT' WHERE id = 'wht'");
  shop.db().run("INSERT INTO document_line_tax (line_id, tax_id, amount, rate_bp) VALUES ('l2', 'wht', 270, 200)");
  // The stored total is left at 34200 on purpose of the expectation below: Total and Grand Total
  // print the document's own total and are not summed again from the rows above them.
  shop.db().run("UPDATE document SET shipping = 500, adjustment = -120 WHERE id = 'inv1'");
  std::string rows;
  const json taxed = model("inv1");
  for (const json& row : taxed["totals"]) rows += str(row["label"]) + " = " + str(row["value"]) + "\n";
  EXPECT_EQ(rows,
            "Base Amount = Rs 350.00\n(-) Discount (10.00%) = Rs 35.00\n(+) VAT = Rs 37.80\n(-) WHT: 2.00% = Rs 2.70\n"
            "(+) Shipping Charges = Rs 5.00\n(-) Adjustment = Rs 1.20\nTotal = Rs 342.00\nGrand Total = Rs 342.00\n");

  // The shop's own closing label gives one strong row when the subtotal equals the total.
  shop.db().run("UPDATE document SET subtotal = 34200, discount_total = 0 WHERE id = 'inv1'");
  // The setting holds the labels as JSON text, hence the dump.
  shop.setSetting("fieldLabels", json{{"totalLine", "Net Payable"}}.dump());
  const json totals = model("inv1")["totals"];
  EXPECT_EQ(totals.back()["label"], "Net Payable");
  EXPECT_EQ(totals.back()["strong"], true);
  // Shipping and adjustment are still set from above, so there is a row before the closing one and
  // the index stays in range.
  EXPECT_NE(totals[totals.size() - 2]["label"], "Total");

  // Item-level discounts show on the rate and leave the subtotal net.
  shop.db().run("UPDATE document SET discount_level = 'item', subtotal = 35000, discount_total = 2000 WHERE id = 'inv1'");
  shop.db().run("UPDATE document_line SET discount_kind = 'amount', discount_value = 2000, discount = 2000 "
                "WHERE id = 'l1'");
  // Clears the milk's share of the earlier overall discount, so that the line discounts add up to
  // the document's 2000. The first totals row is then 35000 - 2000 = 33000, and the phone's amount
  // 20000 - 2000 = 18000.
  shop.db().run("UPDATE document_line SET discount = 0 WHERE id = 'l2'");
  const json itemLevel = model("inv1");
  EXPECT_EQ(itemLevel["lines"][0]["rate"], "Rs 200.00 (- Rs 20.00)");
  EXPECT_EQ(itemLevel["lines"][0]["amount"], "Rs 180.00");
  EXPECT_EQ(itemLevel["totals"][0]["value"], "Rs 330.00");
}

TEST_F(Bills, StampsOutstandingWordsAndEstimates) {
  shop.db().run("UPDATE organization SET paid_stamp_enabled = 1 WHERE id = ?1", shop.orgId());
  EXPECT_EQ(model("inv1")["paidStamp"], false);
  // 9200 is exactly what was open, 34200 - 25000. The stamp setting alone is not enough: the
  // part-paid bill above has no stamp.
  pay("p3", "inv1", 9200, "2026-01-08", "cash", std::nullopt, "R-3");
  EXPECT_EQ(model("inv1")["paidStamp"], true);

  // An older invoice of Cara's still owes 40.00; a later one is left out as on the date.
  shop.db().run(
      "INSERT INTO document (id, org_id, type, number, status, party_id, issue_date, total, created_at, updated_at) "
      "VALUES ('old', ?1, 'invoice', 'INV-0', 'issued', 'cara', '2026-01-01', 6000, 1, 1), "
      "('new', ?1, 'invoice', 'INV-9', 'issued', 'cara', '2026-02-01', 7000, 2, 2)",
      shop.orgId());
  pay("p4", "old", 2000, "2026-01-02", "cash", std::nullopt, "R-4");
  shop.setSetting("outstandingMode", "asOnDate");
  shop.setSetting("showAmountInWords", true);
  // Only the old invoice counts, 6000 - 2000 = 4000, since the other one is issued after inv1's
  // own date. Printed as of now, that one's 7000 joins in and gives 110.00. inv1 is settled and
  // adds nothing to either figure.
  const json m = model("inv1");
  EXPECT_EQ(m["outstanding"], (json{{"label", "Total Outstanding Payment :"}, {"value", "Rs 40.00"}}));
  EXPECT_EQ(m["amountInWords"]["text"], "Three Hundred Forty Two Dollar Only");
  shop.setSetting("outstandingMode", "atPrinting");
  EXPECT_EQ(model("inv1")["outstanding"]["value"], "Rs 110.00");

  // The invoice is still fully paid and the stamp still enabled, so this shows that voiding alone
  // removes the stamp.
  shop.db().run("UPDATE document SET status = 'void' WHERE id = 'inv1'");
  const json voided = model("inv1");
  EXPECT_EQ(voided["cancelled"], true);
  EXPECT_EQ(voided["paidStamp"], false);

  shop.db().run(
      "INSERT INTO document (id, org_id, type, number, status, party_id, issue_date, total, created_at, updated_at) "
      "VALUES ('est', ?1, 'estimate', 'EST-1', 'issued', 'cara', '2026-01-03', 6000, 3, 3)",
      shop.orgId());
  shop.db().run("UPDATE organization SET bank_details = 'Bank of Ceylon 123' WHERE id = ?1", shop.orgId());
  shop.setSetting("bankShowOnEstimate", false);
  // Stamp and outstanding mode are still switched on from above, yet an estimate shows neither.
  // The bank setting affects estimates only: the invoice, though void by now, keeps its bank
  // details.
  const json estimate = model("est");
  EXPECT_EQ(estimate["title"], "Estimate");
  EXPECT_TRUE(estimate["payments"].empty());
  EXPECT_TRUE(estimate["outstanding"].is_null());
  EXPECT_EQ(estimate["paidStamp"], false);
  EXPECT_TRUE(estimate["bank"].is_null());
  EXPECT_EQ(model("inv1")["bank"], "Bank of Ceylon 123");
}

// Two payments share voucher R-9 and come out as one receipt with a line each, 30.00 + 15.00 =
// 45.00. The key is made of "v:", the direction and the voucher number. An unknown voucher is
// refused and does not give an empty receipt.
TEST_F(Bills, APaymentReceiptByItsVoucherKey) {
  pay("p5", "inv1", 3000, "2026-01-09", "cash", std::nullopt, "R-9");
  pay("p6", nullptr, 1500, "2026-01-09", "cash", std::nullopt, "R-9");
  const json m = model("v:in:R-9");
  EXPECT_EQ(modelText(m),
            "Payment Receipt R-9 09-01-2026 due null\n"
            "Bill To: Cara\n"
            "line 1 | Invoice INV-1 | 1 | Rs 30.00 | Rs 30.00\n"
            "line 2 | Advance Payment | 1 | Rs 15.00 | Rs 15.00\n"
            "totals Total Received = Rs 45.00 strong\n");
  EXPECT_EQ(m["note"], "Payment Mode: Cash");
  EXPECT_EQ(m["signedName"], "Nimal");
  // A receipt line is just an amount against a document, so its unit, quantity and rate columns
  // are switched off although the model still fills in a quantity of 1 and a rate.
  EXPECT_EQ(m["columns"], (json{{"sr", true}, {"unit", false}, {"qty", false}, {"rate", false}}));
  EXPECT_EQ(errorKey([&] { model("v:in:R-404"); }), "payment.not_found");
  EXPECT_EQ(shop.query("billHtml", {{"id", "v:in:R-9"}})["fileTitle"], "Payment Receipt R-9");
}

TEST_F(Bills, TheLastBillIsTheNewestIssuedInvoice) {
  EXPECT_EQ(shop.query("lastBill"), "inv1");
  // Newest means by creation time, not issue date: "later" has the earlier issue date but was
  // created on day 10 against day 4. The draft and the estimate are newer still, created on day
  // 20, and must be passed over for their status and type. Once "later" is void, the answer falls
  // back to inv1.
  shop.db().run(
      "INSERT INTO document (id, org_id, type, number, status, party_id, issue_date, created_at, updated_at) VALUES "
      "('later', ?1, 'invoice', 'INV-2', 'issued', 'cara', '2026-01-01', ?2, ?2), "
      "('draft', ?1, 'invoice', NULL, 'draft', 'cara', '2026-01-09', ?3, ?3), "
      "('est', ?1, 'estimate', 'EST-1', 'issued', 'cara', '2026-01-09', ?3, ?3)",
      shop.orgId(), test::kNewYear2026 + 10 * 86400000LL, test::kNewYear2026 + 20 * 86400000LL);
  EXPECT_EQ(shop.query("lastBill"), "later");
  shop.db().run("UPDATE document SET status = 'void' WHERE id = 'later'");
  EXPECT_EQ(shop.query("lastBill"), "inv1");
}

// Empty units fall back to Dollar and Cent for "millions" but to no word at all for "lakhs".
// Grouping differs too: 12345678 is 123,456.78, read as one lakh, twenty-three thousand, four
// hundred fifty-six. The crore group has nothing above it, so 15,000,000,000 is read as 1,500
// crore. The sign is dropped, so a caller that needs it must show it elsewhere.
TEST(AmountInWords, MillionsAndLakhs) {
  struct Case {
    const char* id;
    Money minor;
    const char* format;
    const char* major;
    const char* minorUnit;
    const char* words;
  };
  const Case cases[] = {
      {"millions no units", 123456, "millions", "", "", "One Thousand Two Hundred Thirty Four Dollar Fifty Six Cent Only"},
      {"lakhs with units", 12345678, "lakhs", "Rupees", "Cents",
       "One Lakhs Twenty Three Thousand Four Hundred Fifty Six Rupees Seventy Eight Cents Only"},
      {"zero millions", 0, "millions", "", "", "Zero Dollar Only"},
      {"zero lakhs", 0, "lakhs", "", "", "Zero Only"},
      {"a major unit alone keeps no minor word", 150, "millions", "Rupees", "", "One Rupees Fifty Only"},
      {"billions skip empty groups", 100000000500, "millions", "", "", "One Billion Five Dollar Only"},
      {"crores count above 99", 1500000000000, "lakhs", "", "", "One Thousand Five Hundred Crore Only"},
      {"negative reads its size", -1900, "millions", "", "", "Nineteen Dollar Only"},
  };
  for (const Case& c : cases) EXPECT_EQ(amountInWords(c.minor, c.format, c.major, c.minorUnit), c.words) << c.id;
}

// Black and white beats everything, then a valid colour of the shop's own, written out as six
// lower-case digits. The default #3989c6, compared without regard to case, gives way to the app's
// accent, and so does text that is not a colour.
TEST(BillColour, FollowsThemeAppAccentAndBlackAndWhite) {
  struct Case {
    const char* id;
    bool blackWhite;
    const char* theme;
    const char* app;
    const char* colour;
  };
  const Case cases[] = {
      {"own colour", false, "#AA0033", "red", "#aa0033"},
      {"short form", false, "#a03", "blue", "#aa0033"},
      {"default in upper case follows the app", false, "#3989C6", "green", "#12883e"},
      {"blue app keeps the default", false, "#3989c6", "blue", "#3989c6"},
      {"lime", false, "#3989c6", "lime", "#111111"},
      {"not a colour", false, "red", "black", "#111827"},
      {"black and white wins", true, "#aa0033", "red", "#000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(billAccent(c.blackWhite, c.theme, c.app), c.colour) << c.id;
  // Nine per cent black leaves 255 × 0.91 = 232.05 per channel, which rounds to 232, or e8.
  EXPECT_EQ(mixWithWhite("#000000", 0.09), "#e8e8e8");
  EXPECT_EQ(templateIdOf("template3"), "classic");
  EXPECT_EQ(templateIdOf("template14"), "template14");
  // The base size 9 is scaled by the compact template and by the font step: 9 × 0.88 × 1.3 =
  // 10.296. An unknown template and a font step that is a number instead of a name both count as
  // no scaling, leaving 9.
  EXPECT_DOUBLE_EQ(deriveStyle("compact", "#000000", json{{"fontStep", "xxl"}}).tableBody.size, 9 * 0.88 * 1.3);
  EXPECT_DOUBLE_EQ(deriveStyle("gone", "#000000", json{{"fontStep", 7}}).tableBody.size, 9);
}

TEST_F(Bills, TextsArePrintedLiterallyOnThePageAndInTheEditorsPreview) {
  const std::string name = "<b>&\"x\"";
  const std::string escaped = "&lt;b&gt;&amp;&quot;x&quot;";
  shop.db().run("UPDATE party SET name = ?1 WHERE id = 'cara'", name);
  shop.db().run("UPDATE document SET note = '<img src=x onerror=alert(1)>' WHERE id = 'inv1'");
  const json page = shop.query("billHtml", {{"id", "inv1"}});
  const std::string html = page["html"];
  // This check gives the next one its meaning: the raw name would also be absent if the page did
  // not print the name at all.
  EXPECT_NE(html.find(escaped), std::string::npos);
  EXPECT_EQ(html.find(name), std::string::npos);
  EXPECT_EQ(html.find("<img src=x"), std::string::npos);
  EXPECT_EQ(page["fileTitle"], "Invoice INV-1");
  EXPECT_EQ(page["fileBase"], "INV-1");

  // A draft as the editor sends it, with no stored document behind it. The party is given by id
  // only, so its name, changed above, still comes from the database and must appear escaped in the
  // preview as well.
  const json state = {{"type", "invoice"},
                      {"partyId", "cara"},
                      {"issueDate", "2026-01-05"},
                      {"headNote", "<script>alert(1)</script>"},
                      {"customFields", json::array({{{"label", "PO\"><i>"}, {"value", "7"}}})},
                      {"lines", json::array({{{"description", "Cable <x>"}, {"qty", 2000}, {"rate", 500}}})}};
  // The totals travel beside the draft in the same units: 2 × 5.00 = 10.00, with no discount or
  // tax. The 4.00 pending payment leaves the 6.00 looked for below.
  const json totals = {{"lines", json::array({{{"amount", 1000}, {"discount", 0}, {"tax", 0}, {"net", 1000}}})},
                       {"subtotal", 1000},
                       {"total", 1000}};
  const std::string preview =
      shop.query("editorPreview", {{"type", "invoice"}, {"number", "INV-2"}, {"state", state}, {"totals", totals},
                                   {"paid", json::array({{{"amount", 400}, {"paidOn", "2026-01-05"}}})}})["html"];
  EXPECT_EQ(preview.find("<script"), std::string::npos);
  EXPECT_NE(preview.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(preview.find(escaped), std::string::npos);
  EXPECT_NE(preview.find("PO&quot;&gt;&lt;i&gt;: 7"), std::string::npos);
  EXPECT_NE(preview.find("Cable &lt;x&gt;"), std::string::npos);
  EXPECT_NE(preview.find("Rs 6.00"), std::string::npos);  // the balance after the pending payment
}

TEST_F(Bills, TheLookFollowsTheTemplateColourAndHiddenParts) {
  shop.db().run("UPDATE organization SET bill_template = 'template9', invoice_theme = '#aa0033', "
                "bill_hidden = '[\"header\",\"balance\"]' WHERE id = ?1",
                shop.orgId());
  const std::string html = shop.query("billHtml", {{"id", "inv1"}})["html"];
  EXPECT_NE(html.find("color:#aa0033;text-transform:uppercase"), std::string::npos);  // the accent table head
  EXPECT_EQ(html.find("Corner Shop"), std::string::npos);
  EXPECT_NE(html.find(">Invoice<"), std::string::npos);
  EXPECT_EQ(html.find("Balance"), std::string::npos);
  EXPECT_EQ(html.find("Change"), std::string::npos);

  // The shop's own colour stays stored, so its absence from the page shows that black and white
  // overrides it. The unknown template name falls back to classic.
  shop.db().run("UPDATE organization SET bill_black_white = 1, bill_template = 'nope' WHERE id = ?1", shop.orgId());
  const std::string mono = shop.query("billHtml", {{"id", "inv1"}})["html"];
  EXPECT_EQ(mono.find("#aa0033"), std::string::npos);
  EXPECT_NE(mono.find("border-bottom:1pt solid #000000"), std::string::npos);  // classic's header rule
}

TEST_F(Bills, RollBlocksOfAnInvoice) {
  shop.setSetting("paidDatewise", false);
  // An item's amount is its net with discount and tax included, 200 - 20 + 27 = 207.00, unlike the
  // page, which prints the amount before both. The first line of a description becomes the item's
  // name and the rest its details. Deductions carry a minus sign here instead of the page's (-)
  // label, and the currency sign appears on the net total alone.
  EXPECT_EQ(blocksText(shop.query("billBlocks", {{"id", "inv1"}})),
            "pill text=INVOICE\n"
            "rule\n"
            "text align=center bold=true muted=false size=2 text=CORNER SHOP\n"
            "text align=center bold=false muted=true text=Nimal\n"
            "text align=center bold=false muted=true text=011 222 3333\n"
            "rule\n"
            "hair heavy=true\n"
            "columns bold=true left=INV-1 muted=false right=05-01-2026 09:30 small=false\n"
            "columns bold=false left=Due Date : muted=true right=20-01-2026 small=false\n"
            "columns bold=false left=Bill To muted=true right=Cara small=false\n"
            "text align=right bold=false muted=true text=1 Lake Rd\n"
            "hair heavy=true\n"
            "columns bold=true left=DESCRIPTION muted=false right=AMOUNT small=true\n"
            "hair heavy=false\n"
            "item amount=207.00 details=[\"S/N: S1, S2\"] name=Phone X no=1 part=false sub=1 pcs × 200.00\n"
            "item amount=135.00 details=[\"full cream\",\"Batch 7, Exp 01-02-2027\"] name=Milk no=2 part=false "
            "sub=1.5 l × 100.00\n"
            "hair heavy=false\n"
            "columns bold=false left=Sub Total muted=true right=350.00 small=false\n"
            "columns bold=false left=Discount (10.00%) muted=true right=-35.00 small=false\n"
            "columns bold=false left=VAT: 15.00% muted=true right=27.00 small=false\n"
            "rule\n"
            "net left=NET TOTAL right=Rs. 342.00\n"
            "rule\n"
            "columns bold=false left=Cash muted=false right=200.00 small=false\n"
            "columns bold=false left=Card (06-01-2026) muted=false right=50.00 small=false\n"
            "columns bold=true left=Balance muted=false right=92.00 small=false\n"
            "columns bold=false left=Received muted=false right=250.00 small=false\n"
            "columns bold=true left=Change muted=false right=50.00 small=false\n"
            "hair heavy=false\n"
            "columns bold=false left=No. of Items : 2 muted=true right=No. of Pcs : 2.5 small=false\n"
            "rule\n"
            "text align=center bold=true muted=false text=Thank You! Come Again.\n"
            "credit after=" +
                creditAfter() + " before=System by  name=VORN POS\n");
  // Only the currency sign is dropped, whichever one it is. A leading minus or (-) and the
  // thousands commas stay.
  EXPECT_EQ(rollMoney("-Rs 1,200.00"), "-1,200.00");
  EXPECT_EQ(rollMoney("(-) LKR 5.00"), "(-) 5.00");
}

}  // namespace
}  // namespace vorn::areas::printing
