// buildDetail: the build page's view: the build and its parts with stock and warranty, its
// prices, the documents made from it, its sale with covers, claims, returns and payments,
// and, for those who may see reports, each part's cost and the build's profit and margin.
#include "areas/builds/build_part_options.hpp"
#include "areas/builds/build_records.hpp"
#include "areas/builds/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::builds {

using nlohmann::json;

namespace {

// Caps the claims list only. claimCount comes from its own count query, so a build with 230 claims
// reports 230 and lists 200.
constexpr int kMaxClaims = 200;

// An empty optional becomes JSON null, so its key stays in the answer instead of going missing.
json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(); }
json opt(const std::optional<std::int64_t>& v) { return v ? json(*v) : json(); }

}  // namespace

// Loads the build and its parts and prices them, then fills one row per part while adding up the
// cost, and last attaches totals, documents, sale and claims to the same object. Pricing and cost
// are optional layers: a row always has its stored values, and the computed keys are added only
// when pricing worked or the caller may see costs.
json buildDetail(Ctx& ctx, const BuildDetailArgs& args) {
  data::Database& db = ctx.db();
  const StoredBuild build = loadBuild(ctx, args.id);
  const std::vector<StoredPart> parts = loadParts(ctx, build.id);
  // This one flag gates each cost, profit and margin figure below. Without it those keys are
  // absent, not null, and canSeeCost tells the page which case it has.
  const bool costs = holdsPermission(ctx, "reports.view");

  // Stays empty when pricing is refused. Rows then have no rate, lineDiscount, profit or marginBp,
  // and the answer has no totals, while pricingError holds the refusal's code. Errors of other
  // types still leave the function.
  std::optional<BuildPricing> pricing;
  json pricingError;
  try {
    pricing = priceBuildParts(pricingInputOf(ctx, build, parts));
  } catch (const data::DomainError& error) {
    // A build whose prices no longer work out (a tax removed since) still opens.
    pricingError = error.code();
  }

  json partRows = json::array();
  Money costTotal = 0;
  // Walks by index because pricing->lines runs parallel to parts: lines[i] is the priced form of
  // parts[i].
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const StoredPart& part = parts[i];
    // Columns are read by position below, so a change to this SELECT has to move the numbers too:
    // 3 is the service test, 4 and 5 the product's warranty, 6 whether stock is kept and 7 the
    // stock itself. Stock is the sum of movements that are not voided, and 0 when there are none.
    auto product = db.get(
        "SELECT name, unit, track_serials, kind = 'service', warranty_value, warranty_unit, inventory_enabled, "
        "coalesce((SELECT sum(qty) FROM stock_movement WHERE product_id = product.id AND voided_at IS NULL), 0) "
        "FROM product WHERE id = ?1",
        part.productId);
    // unitPrice is the rate stored on the part; the rate added further down is the one pricing
    // worked out. onHand is null, not 0, for a product that keeps no stock, so the two cases can
    // be told apart.
    json row = {{"id", part.id},
                {"position", part.position},
                {"productId", part.productId},
                {"productName", product ? json(product->get<std::string>(0)) : json()},
                {"unit", product ? json(product->get<std::string>(1)) : json()},
                {"description", part.description},
                {"qty", part.qty},
                {"unitPrice", part.rate},
                {"note", opt(part.note)},
                {"discount", documents::discountToJson(discountOf(part.discountKind, part.discountValue))},
                {"taxIds", partTaxIds(ctx, part)},
                {"serialIds", part.serialPicks},
                {"tracksSerials", product && product->get<bool>(2)},
                {"service", product && product->get<bool>(3)},
                {"onHand", product && product->get<bool>(6) ? json(product->get<std::int64_t>(7)) : json()}};
    // The part's own warranty wins, even on a service. Otherwise a product that is not a service
    // lends its own, marked own = false, and a service or a missing product gives null. Value and
    // unit are read together, so a part that has one must have the other.
    if (part.warrantyValue) {
      row["warranty"] = {{"value", *part.warrantyValue}, {"unit", *part.warrantyUnit}, {"own", true}};
    } else if (product && !product->get<bool>(3)) {
      row["warranty"] = {{"value", product->get<std::int64_t>(4)}, {"unit", product->get<std::string>(5)}, {"own", false}};
    } else {
      row["warranty"] = nullptr;
    }
    if (pricing) {
      row["rate"] = pricing->lines[i].rate;
      row["lineDiscount"] = pricing->lines[i].discount;
    }
    if (costs) {
      // Quantities are in thousandths of a unit, hence the division by 1000: a qty of 2000 at a
      // unit cost of 12000 costs 24000.
      const Money cost = data::mulDiv(partUnitCost(ctx, part.productId), part.qty, 1000);
      row["cost"] = cost;
      costTotal += cost;
      if (pricing) {
        // The line's price after its discount: qty 2000 at rate 15500 is 31000, less a discount of
        // 1000 leaves 30000. With a cost of 24000 the profit is 6000.
        const Money price = data::mulDiv(part.qty, pricing->lines[i].rate, 1000) - pricing->lines[i].discount;
        row["profit"] = price - cost;
        // Margin is in basis points of the price: 6000 on 30000 gives 2000, or 20%. A price of 0
        // has no margin and would divide by zero, so it gives null. A part sold below cost gives a
        // negative margin.
        row["marginBp"] = price == 0 ? json() : json(data::mulDiv(price - cost, 10000, price));
      }
    }
    partRows.push_back(std::move(row));
  }

  json out = {
      {"id", build.id},
      {"number", build.number},
      {"name", build.name},
      {"partyId", opt(build.partyId)},
      {"partyName", build.partyId ? json(db.get("SELECT name FROM party WHERE id = ?1", *build.partyId)
                                             ->get<std::string>(0))
                                  : json()},
      {"partyPhone", build.partyId ? opt(db.get("SELECT phone FROM party WHERE id = ?1", *build.partyId)
                                             ->get<std::optional<std::string>>(0))
                                   : json()},
      {"status", build.status},
      {"builtOn", build.builtOn},
      {"note", opt(build.note)},
      {"extras", build.extras},
      {"manualTotal", opt(build.manualTotal)},
      {"discount", documents::discountToJson(discountOf(build.discountKind, build.discountValue))},
      {"warranty", {{"value", build.warrantyValue}, {"unit", build.warrantyUnit}}},
      {"showPartPrices", build.showPartPrices},
      {"builtBy", opt(build.builtBy)},
      {"builtByName", build.builtBy ? json(db.get("SELECT name FROM staff WHERE id = ?1", *build.builtBy)
                                               ->get<std::string>(0))
                                    : json()},
      {"version", build.version},
      {"parts", partRows},
      {"canSeeCost", costs},
      {"pricingError", pricingError},
  };
  // Added only when pricing worked, so a reader has to test for the key before using it.
  if (pricing) {
    out["totals"] = {{"listTotal", pricing->listTotal},   {"discountTotal", pricing->discountTotal},
                     {"price", pricing->price},           {"manual", pricing->manual},
                     {"residual", pricing->residual},     {"taxTotal", pricing->taxTotal},
                     {"invoiceTotal", pricing->invoiceTotal}};
    // The cost is the sum of the row costs, but profit and margin start from the build's price,
    // not from the rows' profits added up.
    if (costs) {
      out["totals"]["cost"] = costTotal;
      out["totals"]["profit"] = pricing->price - costTotal;
      out["totals"]["marginBp"] =
          pricing->price == 0 ? json() : json(data::mulDiv(pricing->price - costTotal, 10000, pricing->price));
    }
  }

  json documentsMade = json::array();
  // EXISTS keeps a document to one row however many of its lines came from the build; a join would
  // repeat it for each part. The id breaks ties between documents created at the same moment.
  for (const data::Row& row : db.all(
           "SELECT d.id, d.type, d.number, d.status, d.issue_date, d.total FROM document d WHERE d.org_id = ?1 AND "
           "d.deleted_at IS NULL AND EXISTS (SELECT 1 FROM document_line l WHERE l.document_id = d.id AND "
           "l.build_id = ?2) ORDER BY d.created_at, d.id",
           ctx.orgId(), build.id)) {
    documentsMade.push_back({{"id", row.get<std::string>(0)},
                             {"type", row.get<std::string>(1)},
                             {"number", opt(row.get<std::optional<std::string>>(2))},
                             {"status", row.get<std::string>(3)},
                             {"issueDate", row.get<std::string>(4)},
                             {"total", row.get<std::int64_t>(5)}});
  }
  out["documents"] = documentsMade;

  // Set before the sale is looked up, so an unsold build answers with the same keys, null or
  // empty.
  out["sale"] = nullptr;
  out["returns"] = json::array();
  out["covers"] = json::array();
  out["claims"] = json::array();
  out["claimCount"] = 0;
  // The link to the invoice decides this block, not the build's status.
  if (build.soldDocumentId) {
    const std::string& saleId = *build.soldDocumentId;
    // A document with no row in v_document_paid counts as 0 paid, so its balance equals its total.
    // With a total of 50000 and 20000 paid, the balance is 30000. Price is the figure stored on
    // the build, while total, paid and balance belong to the whole document.
    auto sale = db.get(
        "SELECT d.number, d.issue_date, d.total, d.party_id, p.name, p.phone, coalesce((SELECT paid FROM "
        "v_document_paid WHERE document_id = d.id), 0) FROM document d JOIN party p ON p.id = d.party_id "
        "WHERE d.id = ?1",
        saleId);
    out["sale"] = {{"documentId", saleId},
                   {"number", opt(sale->get<std::optional<std::string>>(0))},
                   {"issueDate", sale->get<std::string>(1)},
                   {"price", opt(build.soldPrice)},
                   {"total", sale->get<std::int64_t>(2)},
                   {"paid", sale->get<std::int64_t>(6)},
                   {"balance", sale->get<std::int64_t>(2) - sale->get<std::int64_t>(6)},
                   {"partyId", sale->get<std::string>(3)},
                   {"partyName", sale->get<std::string>(4)},
                   {"partyPhone", opt(sale->get<std::optional<std::string>>(5))}};
    // A return points to the sale through source_document_id, and its credit note points to the
    // return in the same way. A return without a credit note gets null for both credit note
    // fields.
    for (const data::Row& row : db.all(
             "SELECT r.id, r.number, r.status, r.issue_date, r.total, (SELECT c.id FROM document c WHERE "
             "c.source_document_id = r.id AND c.type = 'credit_note' LIMIT 1), (SELECT c.number FROM document c "
             "WHERE c.source_document_id = r.id AND c.type = 'credit_note' LIMIT 1) FROM document r WHERE "
             "r.source_document_id = ?1 AND r.type = 'sales_return' AND r.deleted_at IS NULL ORDER BY r.created_at, "
             "r.id",
             saleId)) {
      out["returns"].push_back({{"id", row.get<std::string>(0)},
                                {"number", opt(row.get<std::optional<std::string>>(1))},
                                {"status", row.get<std::string>(2)},
                                {"issueDate", row.get<std::string>(3)},
                                {"total", row.get<std::int64_t>(4)},
                                {"creditNoteId", opt(row.get<std::optional<std::string>>(5))},
                                {"creditNoteNumber", opt(row.get<std::optional<std::string>>(6))}});
    }
    // A cover belongs here if it names the build itself or hangs on a line of this sale that came
    // from the build. The second test keeps out covers for other goods on the same invoice. The
    // LEFT JOINs keep covers that have no product or serial number, with null in those fields.
    for (const data::Row& row : db.all(
             "SELECT c.id, c.kind, c.product_id, p.name, s.serial, c.start_on, c.end_on, c.status FROM warranty_cover c "
             "LEFT JOIN product p ON p.id = c.product_id LEFT JOIN product_serial s ON s.id = c.serial_id WHERE "
             "c.document_id = ?1 AND (c.build_id = ?2 OR c.document_line_id IN (SELECT id FROM document_line WHERE "
             "document_id = ?1 AND build_id = ?2)) AND c.status <> 'void' ORDER BY c.kind DESC, c.created_at, c.id",
             saleId, build.id)) {
      out["covers"].push_back({{"id", row.get<std::string>(0)},
                               {"kind", row.get<std::string>(1)},
                               {"productId", opt(row.get<std::optional<std::string>>(2))},
                               {"productName", opt(row.get<std::optional<std::string>>(3))},
                               {"serial", opt(row.get<std::optional<std::string>>(4))},
                               {"startOn", row.get<std::string>(5)},
                               {"endOn", row.get<std::string>(6)},
                               {"status", row.get<std::string>(7)}});
    }
  }
  // Runs outside the sale block and replaces the 0 set above: claims are tied to the build, so
  // they are counted even when it has no sale now.
  out["claimCount"] = db.get("SELECT count(*) FROM warranty_claim WHERE build_id = ?1", build.id)->get<std::int64_t>(0);
  // Newest first, so the limit drops the oldest claims. Each row goes out through toJson from a
  // SELECT *, so the table's columns decide what a claim carries.
  for (const data::Row& row : db.all("SELECT * FROM warranty_claim WHERE build_id = ?1 ORDER BY created_at DESC, id "
                                     "DESC LIMIT ?2",
                                     build.id, kMaxClaims)) {
    out["claims"].push_back(row.toJson());
  }
  // The bill preview prints a build that can still be estimated as its estimate.
  out["billKey"] = build.status != "void" && build.status != "sold" && !parts.empty() ? json("b:" + build.id) : json();
  return out;
}

}  // namespace vorn::areas::builds
