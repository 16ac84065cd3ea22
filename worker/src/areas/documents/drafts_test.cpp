/*
 * Runs saves, reads and drops of draft documents against a test shop, then the matching steps of
 * an issued document's edit, which need no shop. Inputs are built as JSON by `rawLine` and
 * `draft`, read into the declared input type by two thin wrappers, and passed to the operations.
 * Results are compared as a text dump of the stored rows, as loaded JSON, or as the key of the
 * error thrown, where an empty key means the call was accepted. Each test with a shop loads the
 * fixture first, and its later steps build on documents that its earlier steps saved.
 */
#include "areas/documents/drafts.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "areas/documents/update_issued_steps.hpp"
#include "testing/test_shop.hpp"
#include "data/messages.hpp"

namespace vorn::areas::documents {
namespace {

using nlohmann::json;
using test::errorKey;
using Shop = test::TestShop;

// Each entry serves particular tests: `gone` and `old` are archived, `acme` is the one supplier,
// `shirt` is a variant parent, `ink` is the one product tracked by batch, and the `buy=700` of the
// service `fix` comes back as the line's service cost. Tax figures are basis points: `gst` is 9%
// contained in the price, while `vat` is added on top and also lists 800 as a rate a document may
// choose. Changing a figure here changes the totals expected below.
constexpr const char* kFixture =
    "party alice client\n"
    "party bob client\n"
    "party gone client archived\n"
    "party acme supplier\n"
    "product pen\n"
    "product ink stock batch\n"
    "product fix kind=service buy=700\n"
    "product shirt\n"
    "product shirt-red parent=shirt\n"
    "product old archived\n"
    "tax vat 1500 rates=800\n"
    "tax gst 900 inclusive\n";

// A line with its quantity and rate as sent, whatever their JSON type (the input being tested).
json rawLine(const char* product, json qty, json rate, json extra = json::object()) {
  // Quantities are in thousandths, so a quantity of 2000 at rate 1180 is two pieces and amounts to
  // 2360. The extras go in last and replace whole keys, which is how a test gives a line its taxes
  // over the empty list, or its own description over the product id.
  json l = {{"productId", product}, {"description", product}, {"qty", qty}, {"rate", rate}, {"taxIds", json::array()}};
  l.update(extra);
  return l;
}

// Builds the smallest document input the tests need, with any discount applying to the document as
// a whole.
json draft(const char* type, const char* party, json lines, json extra = json::object()) {
  json input = {{"type", type}, {"partyId", party}, {"issueDate", "2026-01-02"}, {"discountLevel", "overall"},
                {"lines", std::move(lines)}};
  // Extras overwrite top-level keys, so a `lines` key among them replaces the `lines` argument
  // altogether; the source cases below pass an empty array and count on this.
  input.update(extra);
  return input;
}

// The input as a page sends it, read through the declared shape as the operations read it.
std::string createDraftDocument(Shop& shop, const json& input) {
  // The qualified name reaches the area's own function; a plain call would look first at this
  // wrapper, which has the same name. Refusals made while reading the input are thrown from here
  // too, so tests see them like any other.
  return documents::createDraftDocument(shop, draftInputOf(input));
}
void updateDraftDocument(Shop& shop, const std::string& id, const json& input) {
  documents::updateDraftDocument(shop, id, draftInputOf(input));
}

// Stands in for issuing, which is not this area's work yet: gives the document a number and
// the issued status.
void markIssued(Shop& shop, const std::string& id, const std::string& number) {
  // Writes the row directly, so no stock is posted and nothing an issue would check is checked.
  shop.db().run("UPDATE document SET status = 'issued', number = ?2 WHERE id = ?1", id, number);
}

// Follows one draft through its life: created, saved again with other content, read, and dropped.
TEST(Drafts, CreateUpdateAndDropStoreTheTotals) {
  Shop shop;
  shop.load(kFixture);
  const std::string id = createDraftDocument(
      shop, draft("invoice", "alice",
                          {rawLine("pen", 2000, 1180, {{"taxIds", {"gst"}}}), rawLine("fix", 1000, 5000, {{"taxIds", {"gst"}}})},
                          {{"overallDiscount", {{"kind", "amount"}, {"minor", 100}}}, {"shipping", 50}}));
  EXPECT_EQ(shop.document(id),
            "doc type=\"invoice\" status=\"draft\" party_id=\"alice\" subtotal=7360 discount_total=100 "
            "taxable_total=6661 inclusive_tax_total=599 exclusive_tax_total=0 withholding_total=0 shipping=50 "
            "adjustment=0 total=7310 version=1\n"
            "line {\"amount\":2360,\"discount\":32,\"line_no\":1,\"net\":2328,\"product_id\":\"pen\",\"qty\":2000,"
            "\"rate\":1180,\"service\":0,\"service_cost\":0,\"tax\":192,\"taxable\":2136}\n"
            "  tax {\"amount\":192,\"rate_bp\":null,\"tax_id\":\"gst\"}\n"
            "line {\"amount\":5000,\"discount\":68,\"line_no\":2,\"net\":4932,\"product_id\":\"fix\",\"qty\":1000,"
            "\"rate\":5000,\"service\":1,\"service_cost\":700,\"tax\":407,\"taxable\":4525}\n"
            "  tax {\"amount\":407,\"rate_bp\":null,\"tax_id\":\"gst\"}\n");

  // A save replaces the whole draft: the second line, the discount and the shipping are gone
  // because this input leaves them out, and the version rises to 2. The chosen rate of 800 is used
  // instead of the tax's own 1500, so 1000 gains 80 of exclusive tax, and the rate is stored with
  // the tax row.
  updateDraftDocument(shop, id,
              draft("invoice", "bob", {rawLine("pen", 1000, 1000, {{"taxIds", {"vat"}}})}, {{"taxRates", {{"vat", 800}}}}));
  EXPECT_EQ(shop.document(id),
            "doc type=\"invoice\" status=\"draft\" party_id=\"bob\" subtotal=1000 discount_total=0 "
            "taxable_total=1000 inclusive_tax_total=0 exclusive_tax_total=80 withholding_total=0 shipping=0 "
            "adjustment=0 total=1080 version=2\n"
            "line {\"amount\":1000,\"discount\":0,\"line_no\":1,\"net\":1080,\"product_id\":\"pen\",\"qty\":1000,"
            "\"rate\":1000,\"service\":0,\"service_cost\":0,\"tax\":80,\"taxable\":1000}\n"
            "  tax {\"amount\":80,\"rate_bp\":800,\"tax_id\":\"vat\"}\n");

  const json loaded = readDocument(shop, id);
  EXPECT_EQ(loaded["partyId"], "bob");
  EXPECT_EQ(loaded["lines"][0]["taxes"], (json{{{"taxId", "vat"}, {"amount", 80}, {"rateBp", 800}}}));

  // The drop has to take the lines along with the document, hence the count over the whole line
  // table, which holds no other document's lines in this shop.
  dropDraftDocument(shop, id);
  EXPECT_EQ(shop.document(id), "(none)\n");
  EXPECT_EQ(shop.db().get("SELECT count(*) FROM document_line")->get<int>(0), 0);
  EXPECT_EQ(errorKey([&] { readDocument(shop, id); }), "document.not_found");
}

// The lines of a long document go in several runs of rows; each line keeps its own values
// and its place, a save again included.
TEST(Drafts, ALongDocumentKeepsEachLineInItsPlace) {
  Shop shop;
  shop.load(kFixture);
  // Every line gets a description, quantity and rate of its own, while product and tax repeat at
  // different intervals (every 2nd and every 3rd line). A value that slips to a neighbouring line,
  // or a tax row tied to the wrong line, therefore shows up as a mismatch.
  auto linesOf = [](int count, int rateBase) {
    json lines = json::array();
    for (int i = 0; i < count; ++i) {
      json extra = {{"description", "item " + std::to_string(i)}};
      if (i % 3 == 0) extra["taxIds"] = {"vat"};
      lines.push_back(rawLine(i % 2 == 0 ? "pen" : "fix", 1000 + i, rateBase + i, extra));
    }
    return lines;
  };
  // Mirrors the rules of `linesOf`, so the two lambdas must be changed together.
  auto expectLines = [&](const std::string& id, int count, int rateBase) {
    const json loaded = readDocument(shop, id);
    // An assertion that stops, because the loop below indexes the loaded lines up to `count`; it
    // leaves only this lambda, and the test goes on.
    ASSERT_EQ(loaded["lines"].size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const json& line = loaded["lines"][i];
      EXPECT_EQ(line["lineNo"], i + 1);
      EXPECT_EQ(line["description"], "item " + std::to_string(i));
      EXPECT_EQ(line["productId"], i % 2 == 0 ? "pen" : "fix");
      EXPECT_EQ(line["qty"], 1000 + i);
      EXPECT_EQ(line["rate"], rateBase + i);
      EXPECT_EQ(line["serviceCost"], i % 2 == 0 ? 0 : 700);
      EXPECT_EQ(line["taxes"].size(), i % 3 == 0 ? 1u : 0u) << "line " << i;
    }
  };
  const std::string id = createDraftDocument(shop, draft("invoice", "alice", linesOf(71, 100)));
  expectLines(id, 71, 100);
  // The second save has more lines and another rate base, so a row left over from the first save
  // would show a rate starting from 100 instead of 500.
  updateDraftDocument(shop, id, draft("invoice", "alice", linesOf(130, 500)));
  expectLines(id, 130, 500);
}

// Goes through a table of inputs that each break one rule and checks the key of the refusal, and
// that no document is left behind.
TEST(Drafts, SavesAreRefusedWithTheirKeys) {
  Shop shop;
  shop.load(kFixture);
  // Both of these stay drafts on purpose: the last two cases name them as sources and expect to be
  // refused for that reason alone.
  const std::string estimate = createDraftDocument(shop, draft("estimate", "alice", {rawLine("pen", 5000, 100)}));
  const std::string invoice = createDraftDocument(shop, draft("invoice", "alice", {rawLine("pen", 1000, 100)}));
  const std::string estimateLine =
      shop.db().get("SELECT id FROM document_line WHERE document_id = ?1", estimate)->get<std::string>(0);
  const std::string invoiceLine =
      shop.db().get("SELECT id FROM document_line WHERE document_id = ?1", invoice)->get<std::string>(0);
  // Gives the header link to the source document and one line linked to a source line, as extras
  // for `draft`.
  auto from = [](const std::string& source, const std::string& sourceLine, std::int64_t qty) {
    return json{{"sourceDocumentId", source}, {"lines", {rawLine("pen", qty, 100, {{"sourceLineId", sourceLine}})}}};
  };

  struct Case {
    const char* id;
    json input;
    const char* key;
  };
  // An empty key marks input that must be accepted, as a planned number of blanks is. Several
  // cases sit just past a limit: 65 characters for a serial, 101 for a custom value, six images.
  // `AB 1` and ` ab  1` count as the same serial, since case and extra spaces make no difference.
  // A negative quantity and a fractional one are refused under different keys. The rate of 1 fails
  // because `vat` knows 1500 and 800.
  std::vector<Case> cases = {
      {"unknown-type", draft("bill", "alice", json::array()), "worker.bad_args"},
      {"credit-note-directly", draft("credit_note", "alice", json::array()), "document.credit_note_from_return_only"},
      {"return-without-source", draft("sales_return", "alice", json::array()), "document.invalid_source"},
      {"bad-issue-date", draft("invoice", "alice", json::array(), {{"issueDate", "2026-02-30"}}), "date.invalid"},
      {"negative-qty", draft("invoice", "alice", {rawLine("pen", -1000, 100)}), "document.invalid_quantity"},
      {"fractional-qty", draft("invoice", "alice", {rawLine("pen", 1.5, 100)}), "worker.bad_args"},
      {"negative-rate", draft("invoice", "alice", {rawLine("pen", 1000, -5)}), "document.invalid_amount"},
      {"unknown-party", draft("invoice", "nobody", json::array()), "document.invalid_reference"},
      {"archived-party", draft("invoice", "gone", json::array()), "document.archived_reference"},
      {"supplier-on-invoice", draft("invoice", "acme", json::array()), "document.party_kind_mismatch"},
      {"unknown-product", draft("invoice", "alice", {rawLine("nope", 1000, 1)}), "document.invalid_reference"},
      {"archived-product", draft("invoice", "alice", {rawLine("old", 1000, 1)}), "document.archived_reference"},
      {"variant-parent", draft("invoice", "alice", {rawLine("shirt", 1000, 1)}), "product.variant_parent"},
      {"service-bought", draft("purchase", "acme", {rawLine("fix", 1000, 1)}), "document.service_not_bought"},
      {"technician-on-purchase",
       draft("purchase", "acme", {rawLine("pen", 1000, 1, {{"technician", {{"staffId", "s"}}}})}),
       "document.technician_service_only"},
      {"duplicate-tax", draft("invoice", "alice", {rawLine("pen", 1000, 1, {{"taxIds", {"vat", "vat"}}})}),
       "document.duplicate_tax"},
      {"rate-not-listed",
       draft("invoice", "alice", {rawLine("pen", 1000, 1, {{"taxIds", {"vat"}}})}, {{"taxRates", {{"vat", 1}}}}),
       "tax.rate_not_listed"},
      {"serial-typed-twice",
       draft("purchase", "acme", {rawLine("pen", 2000, 1, {{"serials", {"AB 1", " ab  1"}}})}), "serial.duplicate"},
      {"serial-too-long", draft("purchase", "acme", {rawLine("pen", 1000, 1, {{"serials", {std::string(65, 'S')}}})}),
       "serial.too_long"},
      {"batch-on-untracked",
       draft("purchase", "acme", {rawLine("pen", 1000, 1, {{"batch", {{"batchNo", "L1"}}}})}), "batch.not_tracked"},
      {"unknown-partner", draft("purchase", "acme", {rawLine("ink", 1000, 1, {{"partnerId", "p"}})}), "partner.not_found"},
      {"custom-value-too-long",
       draft("invoice", "alice", json::array(), {{"customFields", {{{"label", "L"}, {"value", std::string(101, 'v')}}}}}),
       "custom_field.value_too_long"},
      {"signature-bad-path",
       draft("invoice", "alice", json::array(), {{"signature", R"({"by":"A","paths":["M 1 1 <script>"]})"}}),
       "signature.invalid"},
      {"six-images",
       draft("invoice", "alice", json::array(), {{"images", {"a", "b", "c", "d", "e", "f"}}}), "images.too_many"},
      {"image-size", draft("invoice", "alice", json::array(), {{"imageSize", "huge"}}), "images.invalid_size"},
      {"planned-number-blank-is-none", draft("invoice", "alice", json::array(), {{"plannedNumber", "  "}}), ""},
      // A conversion's source must be issued: a draft estimate may still change.
      {"source-is-a-draft", draft("invoice", "alice", json::array(), from(estimate, estimateLine, 1000)),
       "document.source_not_issued"},
      {"return-of-a-draft", draft("sales_return", "alice", json::array(), from(invoice, invoiceLine, 1000)),
       "document.source_not_issued"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Counted anew for each case, because the two source drafts exist already and the accepted
    // case leaves a document of its own.
    const std::int64_t before = shop.db().get("SELECT count(*) FROM document")->get<std::int64_t>(0);
    // The transaction wraps the save as a caller would: the error passes through it, so whatever
    // was written before the refusal is rolled back, and `errorKey` then catches it outside.
    const std::string key = errorKey([&] { shop.db().transaction([&] { createDraftDocument(shop, c.input); }); });
    EXPECT_EQ(key, c.key);
    if (!key.empty()) {
      EXPECT_EQ(shop.db().get("SELECT count(*) FROM document")->get<std::int64_t>(0), before);
    }
  }
}

// Checks how much of an estimate may be converted, who may convert it, and what a return demands
// of its invoice. The steps depend on their order, as each saved draft uses up part of the source.
TEST(Drafts, ConversionsAndReturnsFollowTheirSource) {
  Shop shop;
  shop.load(kFixture);
  const std::string estimate = createDraftDocument(shop, draft("estimate", "alice", {rawLine("pen", 5000, 100)}));
  markIssued(shop, estimate, "EST1");
  const std::string sourceLine =
      shop.db().get("SELECT id FROM document_line WHERE document_id = ?1", estimate)->get<std::string>(0);
  // Builds an invoice from the estimate with one line; `std::nullopt` leaves out the link to the
  // source line while the header still names the estimate.
  auto convert = [&](const char* party, std::int64_t qty, std::optional<std::string> lineSource) {
    json l = rawLine("pen", qty, 100);
    if (lineSource) l["sourceLineId"] = *lineSource;
    return draft("invoice", party, {l}, {{"sourceDocumentId", estimate}});
  };
  // The estimate holds 5000 and this draft takes 3000, so 2000 are left although nothing has been
  // issued. Asking for 2001 is refused, and exactly 2000 is accepted and uses up the rest.
  const std::string held = createDraftDocument(shop, convert("alice", 3000, sourceLine));
  EXPECT_EQ(errorKey([&] { createDraftDocument(shop, convert("alice", 2001, sourceLine)); }), "document.convert_qty_exceeds");
  EXPECT_EQ(errorKey([&] { createDraftDocument(shop, convert("alice", 2000, sourceLine)); }), "");
  // Saving the held draft again does not count its own quantity against itself.
  EXPECT_EQ(errorKey([&] { updateDraftDocument(shop, held, convert("alice", 3000, sourceLine)); }), "");
  // The estimate is used up by now, yet the refusal is about the source and not the quantity:
  // another party cannot convert it, and a line must name the source line it continues.
  EXPECT_EQ(errorKey([&] { createDraftDocument(shop, convert("bob", 1, sourceLine)); }), "document.invalid_source");
  EXPECT_EQ(errorKey([&] { createDraftDocument(shop, convert("alice", 1, std::nullopt)); }), "document.invalid_source");

  const std::string invoice = createDraftDocument(shop, draft("invoice", "alice", {rawLine("pen", 1000, 100)}));
  markIssued(shop, invoice, "INV1");
  // Archived only after the invoice exists, since a new invoice for an archived party would be
  // refused.
  shop.db().run("UPDATE party SET archived_at = 1 WHERE id = 'alice'");
  const std::string invoiceLine =
      shop.db().get("SELECT id FROM document_line WHERE document_id = ?1", invoice)->get<std::string>(0);
  // A return may keep an archived party; each of its lines comes from the invoice.
  json ret = draft("sales_return", "alice", {rawLine("pen", 1000, 100, {{"sourceLineId", invoiceLine}})},
                   {{"sourceDocumentId", invoice}});
  EXPECT_EQ(errorKey([&] { createDraftDocument(shop, ret); }), "");
  // This line names no source line, so it alone makes the return unacceptable.
  ret["lines"].push_back(rawLine("pen", 1000, 100));
  EXPECT_EQ(errorKey([&] { createDraftDocument(shop, ret); }), "document.return_line_required");
  shop.db().run("UPDATE document SET status = 'void' WHERE id = ?1", invoice);
  // Removes the line without a source again, so that the cancelled invoice is the only reason left
  // for the refusal.
  ret["lines"].erase(1);
  EXPECT_EQ(errorKey([&] { createDraftDocument(shop, ret); }), "document.source_not_issued");
}

TEST(Drafts, HeaderTextsAreStoredByTheirRules) {
  Shop shop;
  shop.load(kFixture);
  const std::string label50(50, 'L');
  // Nearly every text here needs tidying. The label of 50 characters is cut to 40 and its value
  // trimmed, while the field with a blank value is left out. The images shrink to one, because `
  // a.png ` trims to the second entry and the empty one is dropped. Serials and the batch number
  // lose outer spaces and keep single inner ones, so `  L  7 ` becomes `L 7`. The head note of
  // blanks is stored as null.
  const std::string id = createDraftDocument(
      shop,
      draft("purchase", "acme", {rawLine("ink", 2000, 10, {{"serials", {" AB   1 ", "", "CD 2"}}, {"batch", {{"batchNo", "  L  7 "}, {"expiryOn", "2027-01-01"}}}})},
            {{"customFields", {{{"label", label50}, {"value", " v "}}, {{"label", "Empty"}, {"value", "  "}}}},
             {"signature", R"({"by":"  Ann  ","paths":[]})"},
             {"images", {" a.png ", "a.png", ""}},
             {"headNote", "  "},
             {"imageDescription", " pic "}}));
  auto doc = shop.db().get("SELECT custom_values, signature, images, head_note, image_description FROM document WHERE id = ?1", id);
  EXPECT_EQ(doc->get<std::string>(0), json::array({{{"label", std::string(40, 'L')}, {"value", "v"}}}).dump());
  EXPECT_TRUE(doc->isNull(1));  // a signature without paths is no signature
  EXPECT_EQ(doc->get<std::string>(2), R"(["a.png"])");
  EXPECT_TRUE(doc->isNull(3));
  EXPECT_EQ(doc->get<std::string>(4), "pic");
  auto l = shop.db().get("SELECT pending_serials, batch_no, batch_expiry_on FROM document_line WHERE document_id = ?1", id);
  EXPECT_EQ(l->get<std::string>(0), R"(["AB 1","CD 2"])");
  EXPECT_EQ(l->get<std::string>(1), "L 7");
  EXPECT_EQ(l->get<std::string>(2), "2027-01-01");

  // The counterpart of the signature above: with a path it is kept, and stored in the same form as
  // it was sent.
  updateDraftDocument(shop, id, draft("purchase", "acme", json::array(), {{"signature", R"({"by":"Ann","paths":["M1 1L2 2Z"]})"}}));
  EXPECT_EQ(shop.db().get("SELECT signature FROM document WHERE id = ?1", id)->get<std::string>(0),
            R"({"by":"Ann","paths":["M1 1L2 2Z"]})");
}

TEST(Drafts, OnlyADraftCanBeSavedOrDroppedAndAFailedSaveChangesNothing) {
  Shop shop;
  shop.load(kFixture);
  const std::string id = createDraftDocument(shop, draft("invoice", "alice", {rawLine("pen", 1000, 100)}));
  const std::string stored = shop.document(id);
  // The line is worth 100, so an adjustment of -101 would bring the total to -1. The dump taken
  // beforehand includes the version, so comparing it also shows that the refused save did not
  // raise it.
  EXPECT_EQ(errorKey([&] {
              shop.db().transaction([&] { updateDraftDocument(shop, id, draft("invoice", "alice", {rawLine("pen", 1000, 100)}, {{"adjustment", -101}})); });
            }),
            "document.adjustment_too_large");
  EXPECT_EQ(shop.document(id), stored);

  // A product archived after the draft was saved cannot stay on a saved-again draft.
  shop.db().run("UPDATE product SET archived_at = 1 WHERE id = 'pen'");
  EXPECT_EQ(errorKey([&] { updateDraftDocument(shop, id, draft("invoice", "alice", {rawLine("pen", 1000, 100)})); }),
            "document.archived_reference");

  // From here on the status alone decides: both the save and the drop must stop at it, although
  // the save would bring new content and the drop none.
  markIssued(shop, id, "INV1");
  EXPECT_EQ(errorKey([&] { updateDraftDocument(shop, id, draft("invoice", "alice", json::array())); }), "document.not_draft");
  EXPECT_EQ(errorKey([&] { dropDraftDocument(shop, id); }), "document.not_draft");
  EXPECT_EQ(errorKey([&] { dropDraftDocument(shop, "missing"); }), "document.not_found");
}

TEST(Drafts, ASerialTypedTwiceOnALineSaysSo) {
  Shop shop;
  shop.load(kFixture);
  // Caught by hand instead of through `errorKey`, because the message and the details are checked
  // as well as the key.
  try {
    createDraftDocument(shop, draft("purchase", "acme", {rawLine("pen", 3000, 1, {{"serials", {"AB 1", "C 2", "ab\t 1"}}})}));
    // Without this an accepted save would run past the handler and the test could still pass.
    FAIL() << "the save was accepted";
  } catch (const data::DomainError& e) {
    EXPECT_EQ(e.code(), "serial.duplicate");
    EXPECT_EQ(std::string(e.what()), "A serial number is typed twice on the line");
    // The details carry the first spelling of the repeated serial, not the later `ab\t 1`; the tab
    // counts as a space in the comparison.
    EXPECT_EQ(e.details(), "AB 1");
  }
  // The text kept for the key is worded separately from the exception's own, so both are checked.
  EXPECT_NE(data::messageText("serial.duplicate").find("entered twice"), std::string::npos);
}

TEST(Drafts, PermissionFollowsTheKind) {
  Shop shop;
  shop.load(kFixture);
  std::vector<std::string> asked;
  // Records what is asked and refuses nothing, so the order of the list is the order of the
  // operations below.
  shop.accessRule = [&](std::string_view permission) { asked.emplace_back(permission); };
  const std::string sale = createDraftDocument(shop, draft("sale_order", "alice", json::array()));
  const std::string purchase = createDraftDocument(shop, draft("purchase_order", "acme", json::array()));
  readDocument(shop, sale);  // reading a sales document asks nothing
  readDocument(shop, purchase);
  dropDraftDocument(shop, purchase);
  // Four entries for five calls: creating the sale, then creating, reading and dropping the
  // purchase order. Reading the sale adds none.
  EXPECT_EQ(asked,
            (std::vector<std::string>{"sales.create", "purchases.manage", "purchases.manage", "purchases.manage"}));
  // From now on every permission is refused, so the drop must fail before it deletes anything; the
  // dump of a missing document would start with `(none)`.
  shop.accessRule = [](std::string_view permission) {
    throw data::DomainError("permission.denied", "Not allowed: " + std::string(permission));
  };
  EXPECT_EQ(errorKey([&] { dropDraftDocument(shop, sale); }), "permission.denied");
  EXPECT_EQ(shop.document(sale).substr(0, 3), "doc");
}

// --- The pure steps of an issued document's edit (update_issued_steps.hpp) ---------------

// Input lines written "a:2 -:1": the stored line each continues ("-" for a new line) and its
// quantity.
std::vector<LineInput> editLinesOf(const std::string& text) {
  // `a:2 -:1` gives two lines, the first continuing `a` with quantity 2 and the second new with
  // quantity 1. Every word needs its colon: without one, `npos + 1` wraps to 0 and the whole word
  // is handed to `std::stoll`.
  std::vector<LineInput> lines;
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    const auto colon = word.find(':');
    LineInput line;
    const std::string lineId = word.substr(0, colon);
    if (lineId != "-") line.lineId = lineId;
    line.qty = InputNumber::of(std::stoll(word.substr(colon + 1)));
    lines.push_back(std::move(line));
  }
  return lines;
}

// The match as "kept a=2 c=3 | dropped b".
std::string lineMatchText(const IssuedLineMatch& match) {
  // The dropped part is written even when it is empty, so an expected text with nothing dropped
  // ends at the word itself.
  std::string text = "kept";
  for (const auto& [id, qty] : match.keptQty) text += " " + id + "=" + std::to_string(qty);
  text += " | dropped";
  for (const std::string& id : match.dropped) text += " " + id;
  return text;
}

// Three stored lines a, b and c are matched with the lines of an edit. Kept lines carry the
// quantity from the input, and lines without an id do not appear in the match at all. Naming a
// stored line twice is refused like naming a foreign one.
TEST(UpdateIssuedSteps, StoredLinesAreKeptByTheirIdOnceAndTheRestDropped) {
  struct Case {
    const char* id;
    const char* lines;
    const char* expected;  // the match, or the refusal's key
  };
  const Case cases[] = {
      {"all kept", "a:1 b:2 c:3", "kept a=1 b=2 c=3 | dropped"},
      {"kept in another order", "c:3 a:1", "kept a=1 c=3 | dropped b"},
      {"one dropped, one new", "a:5 -:1 c:3", "kept a=5 c=3 | dropped b"},
      {"only new lines", "-:1 -:2", "kept | dropped a b c"},
      {"a line of another document", "a:1 z:1", "document.invalid_reference"},
      {"a stored line named twice", "a:1 a:2", "document.invalid_reference"},
  };
  std::vector<StoredLine> stored(3);
  stored[0].id = "a";
  stored[1].id = "b";
  stored[2].id = "c";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::string got;
    const std::string key = errorKey([&] { got = lineMatchText(matchIssuedLines(stored, editLinesOf(c.lines))); });
    // One column serves both outcomes: `got` is compared when nothing was thrown, otherwise the
    // key takes its place.
    EXPECT_EQ(key.empty() ? got : key, c.expected);
  }
}

// The entries are plain texts compared by line id, so a different quantity or product is enough to
// leave a line out. A line found on one side only is left out too: `b` is new in one case and `a`
// dropped in another.
TEST(UpdateIssuedSteps, ALineIsEnteredAlikeOnlyWhenItWasThereWithTheSameEntry) {
  struct Case {
    const char* id;
    std::map<std::string, std::string> before;
    std::map<std::string, std::string> after;
    std::set<std::string> expected;
  };
  const Case cases[] = {
      {"same entry", {{"a", "[\"pen\",1000]"}}, {{"a", "[\"pen\",1000]"}}, {"a"}},
      {"quantity changed", {{"a", "[\"pen\",1000]"}}, {{"a", "[\"pen\",2000]"}}, {}},
      {"product changed", {{"a", "[\"pen\",1000]"}}, {{"a", "[\"cap\",1000]"}}, {}},
      {"a new line", {{"a", "[\"pen\",1000]"}}, {{"a", "[\"pen\",1000]"}, {"b", "[\"pen\",1000]"}}, {"a"}},
      {"a dropped line", {{"a", "[\"pen\",1000]"}, {"b", "[\"cap\",1000]"}}, {{"b", "[\"cap\",1000]"}}, {"b"}},
      {"nothing read before", {}, {{"a", "[\"pen\",1000]"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(linesEnteredAlike(c.before, c.after), c.expected);
  }
}

}  // namespace
}  // namespace vorn::areas::documents
