/*
 * Finds the product meant by a scanned or typed code. lookupCode tries the barcode, the product
 * code, the serial number and last the same digits in their 12 or 13-digit form, and stops at the
 * first step that matches. Its ScanHit is turned into the page's reply by productScan, while warm
 * runs the same look-up only for its effect on later ones. productByBarcode stands apart: it reads
 * barcodes alone and takes the oldest match.
 */
#include "areas/products/product_scan.hpp"

#include <algorithm>

#include "areas/products/product_keys.hpp"
#include "areas/products/operations.generated.hpp"
#include "data/collation.hpp"
#include "data/kept_table.hpp"

namespace vorn::areas::products {

using data::Database;
using nlohmann::json;

namespace {

bool hasActiveVariants(Database& db, const std::string& id) {
  return db.get("SELECT 1 FROM product WHERE parent_product_id = ?1 AND archived_at IS NULL "
                "LIMIT 1",
                id)
      .has_value();
}

// Takes the hit by value, so the scanned code already in it is carried into the answer. "variants"
// tells the caller that the match is a parent with active variants below it.
ScanHit foundOrVariants(Database& db, ScanHit hit, const std::string& id) {
  hit.kind = hasActiveVariants(db, id) ? "variants" : "found";
  hit.productId = id;
  return hit;
}

// Barcode, then product code; none when neither matches.
std::optional<ScanHit> byBarcodeOrCode(Database& db, const std::string& orgId, ScanHit hit,
                                       const std::string& code) {
  // Two rows are enough to tell a single match from a clash, so on a clash the ids are those of
  // the two oldest products.
  auto barcode = db.all(
      "SELECT id FROM product WHERE org_id = ?1 AND archived_at IS NULL AND lower(trim(barcode)) "
      "= lower(?2) ORDER BY created_at, id LIMIT 2",
      orgId, code);
  if (barcode.size() == 1) return foundOrVariants(db, hit, barcode[0].get<std::string>(0));
  std::vector<std::string> ids;
  for (const data::Row& row : barcode) ids.push_back(row.get<std::string>(0));
  // Product codes are tried only when no barcode matched, so a barcode wins over another product's
  // equal code.
  if (ids.empty()) {
    for (const data::Row& row : db.all(
             "SELECT k.product_id FROM " + productKeysFrom(db) + " k WHERE k.org_id = ?1 AND k.active = 1 "
             "AND k.code_key = ?2 ORDER BY k.product_id",
             orgId, data::foldName(code))) {
      ids.push_back(row.get<std::string>(0));
    }
  }
  if (ids.empty()) return std::nullopt;
  if (ids.size() == 1) return foundOrVariants(db, hit, ids[0]);
  // A barcode clash ends here too and is reported with by "code", like a clash of product codes.
  hit.kind = "ambiguous";
  hit.by = "code";
  hit.ids = std::move(ids);
  return hit;
}

// The serial key: white-space runs as one space, trimmed, in lower case.
std::string serialKey(const std::string& code) {
  // A space is written only when another character follows, which drops outer spaces: "  SN \t 12
  // " collapses to "SN 12" before folding. The result has to match how serial_key is stored, or
  // serial numbers are no longer found.
  std::string collapsed;
  bool space = false;
  for (char c : code) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = true;
      continue;
    }
    if (space && !collapsed.empty()) collapsed += ' ';
    space = false;
    collapsed += c;
  }
  return data::foldName(collapsed);
}

bool allDigits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

ScanHit lookupCode(Database& db, const std::string& orgId, const std::string& raw) {
  ScanHit hit;
  hit.code = data::trimText(raw);
  if (hit.code.empty()) {
    hit.kind = "empty";
    return hit;
  }
  // The hit is passed as a copy, so a failed try leaves it clean for the next step.
  if (auto found = byBarcodeOrCode(db, orgId, hit, hit.code)) return *found;

  auto serials = db.all(
      "SELECT s.id, s.serial, s.status, s.product_id FROM product_serial s "
      "JOIN product p ON p.id = s.product_id WHERE s.org_id = ?1 AND s.serial_key = ?2 "
      "AND p.archived_at IS NULL AND p.track_serials = 1 ORDER BY s.created_at, s.id",
      orgId, serialKey(hit.code));
  if (!serials.empty()) {
    // If the serial number is in stock somewhere, its other rows are ignored: sold on one product
    // and in stock on another gives the second alone. If none is in stock all rows count, so a
    // sold one is still found, with its status.
    const bool anyInStock = std::any_of(serials.begin(), serials.end(), [](const data::Row& r) {
      return r.get<std::string>(2) == "in_stock";
    });
    // These point into serials, which must stay unchanged while they are in use. The list cannot
    // be empty here, because serials has a row and the filter applies only when one is in stock.
    std::vector<const data::Row*> counted;
    std::vector<std::string> products;
    for (const data::Row& row : serials) {
      if (anyInStock && row.get<std::string>(2) != "in_stock") continue;
      counted.push_back(&row);
      const auto product = row.get<std::string>(3);
      if (std::find(products.begin(), products.end(), product) == products.end()) {
        products.push_back(product);
      }
    }
    if (products.size() > 1) {
      hit.kind = "ambiguous";
      hit.by = "serial";
      hit.ids = std::move(products);
      return hit;
    }
    // The product is answered as "variants" and the serial number is left out of the hit.
    if (hasActiveVariants(db, products[0])) return foundOrVariants(db, hit, products[0]);
    hit.kind = "serial";
    hit.productId = products[0];
    hit.serialId = counted[0]->get<std::string>(0);
    hit.serial = counted[0]->get<std::string>(1);
    hit.serialStatus = counted[0]->get<std::string>(2);
    return hit;
  }

  if (allDigits(hit.code)) {
    std::optional<std::string> other;
    // A 12-digit UPC-A code is the same number as the EAN-13 code with a 0 in front, and scanners
    // may send either: "012345678905" is also tried as "0012345678905", and the other way round.
    // Serial numbers are not tried again, and the hit keeps the code as scanned.
    if (hit.code.size() == 12) other = "0" + hit.code;
    if (hit.code.size() == 13 && hit.code[0] == '0') other = hit.code.substr(1);
    if (other) {
      if (auto found = byBarcodeOrCode(db, orgId, hit, *other)) return *found;
    }
  }
  hit.kind = "unknown";
  return hit;
}

json productScan(Ctx& ctx, const ProductScanArgs& args) {
  ScanHit hit = lookupCode(ctx.db(), ctx.orgId(), args.code.value_or(""));
  // These three kinds are the ones that set productId, so reading it below is valid.
  if (hit.kind == "found" || hit.kind == "variants" || hit.kind == "serial") {
    return {{"kind", "open"}, {"id", *hit.productId}, {"variants", hit.kind == "variants"}};
  }
  if (hit.kind == "ambiguous") {
    const bool byCode = hit.by == "code";
    return {{"kind", "ambiguous"},
            {"text", byCode ? "More than one product has the code " + hit.code +
                                  ". Choose the product."
                            : "Serial number " + hit.code +
                                  " is on more than one product. Add the product and pick the "
                                  "serial number."},
            {"search", byCode ? json(hit.code) : json()},
            {"ids", hit.ids}};
  }
  // Only "empty" and "unknown" are left here; the code goes back trimmed.
  return {{"kind", hit.kind}, {"code", hit.code}};
}

// The first scan after a start costs what later ones do: the look-up's statements are
// prepared and the index pages it walks are read while the page loads. A 13-digit code led
// by 0 takes every branch: barcode, product code, serial number, then its 12-digit form.
// While the product keys are still filling, a look-up reads every product through the plain
// query, and warming that read would only hold the queue (and the till's first sale) for it.
void warm(Ctx& ctx) {
  if (!data::keptWhole(ctx.db(), productKeysTable())) return;
  lookupCode(ctx.db(), ctx.orgId(), "0000000000000");
}

// Gives null both without a code and without a match. Unlike productScan it reports no clash and
// does not go on to product codes or serial numbers.
json productByBarcode(Ctx& ctx, const ProductByBarcodeArgs& args) {
  if (!args.code) return nullptr;
  auto row = ctx.db().get(
      "SELECT id, name FROM product WHERE org_id = ?1 AND archived_at IS NULL AND "
      "lower(trim(barcode)) = lower(?2) ORDER BY created_at, id LIMIT 1",
      ctx.orgId(), data::trimText(*args.code));
  if (!row) return nullptr;
  return {{"id", row->get<std::string>(0)}, {"name", row->get<std::string>(1)}};
}

}  // namespace vorn::areas::products
