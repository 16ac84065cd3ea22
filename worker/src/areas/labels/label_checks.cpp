/*
 * Gathers what the print queue must know about each product before labels are made. A
 * serial-tracked product gets an entry in `units` with its printable serials, the number of units
 * without a serial, and the serials that a scan would not resolve to it alone. Any other product
 * can only appear in `codeTaken`. The lookups go through products::lookupCode, within the
 * organisation of the context.
 */
#include <algorithm>
#include <map>
#include <set>

#include "areas/inventory/services.hpp"
#include "areas/labels/operations.generated.hpp"
#include "areas/products/services.hpp"

namespace vorn::areas::labels {

using nlohmann::json;

namespace {

// One more than a job may print, so that the refusal still shows.
constexpr std::int64_t kMaxSerialsRead = 20001;

// Whether scanning `code` would find a product other than `productId`.
bool findsAnother(Ctx& ctx, const std::string& code, const std::string& productId) {
  // An ambiguous hit counts as another product even if this one is among the matches; a code that
  // finds nothing does not.
  const products::ScanHit hit = products::lookupCode(ctx.db(), ctx.orgId(), code);
  if (hit.kind == "ambiguous") return true;
  return hit.productId && *hit.productId != productId;
}

}  // namespace

json labelChecks(Ctx& ctx, const LabelChecksArgs& args) {
  const std::map<std::string, LabelUnits> only = args.only.value_or(std::map<std::string, LabelUnits>());
  json units = json::object();
  json codeTaken = json::array();
  for (const std::string& productId : args.productIds.value_or(std::vector<std::string>())) {
    auto product = ctx.db().get(
        "SELECT track_serials, trim(coalesce(barcode, '')) AS barcode, trim(coalesce(code, '')) AS code, "
        "inventory_enabled, " + inventory::onHandNowSql("p.id") + " AS onHand FROM product p WHERE org_id = ?1 AND id = ?2",
        ctx.orgId(), productId);
    // An id not found in this organisation is left out of the answer without an error.
    if (!product) continue;
    if (product->get<std::int64_t>("track_serials") == 0) {
      const std::string code = product->get<std::string>("code");
      // The code is looked up only when the product has no barcode; blanks were trimmed in SQL, so
      // a barcode of spaces counts as none.
      if (product->get<std::string>("barcode").empty() && !code.empty() && findsAnother(ctx, code, productId))
        codeTaken.push_back(productId);
      continue;
    }
    const auto purchase = only.find(productId);
    std::vector<std::string> serials;
    for (const data::Row& r :
         ctx.db().all("SELECT serial FROM product_serial WHERE org_id = ?1 AND product_id = ?2 AND status = 'in_stock' "
                      "ORDER BY serial_key, id LIMIT ?3",
                      ctx.orgId(), productId, kMaxSerialsRead))
      serials.push_back(r.get<std::string>("serial"));
    std::int64_t unnamed = 0;
    if (purchase != only.end()) {
      // The list starts from serials in stock, so a purchased serial that has since left stock is
      // not offered.
      const std::set<std::string> bought(purchase->second.serials.begin(), purchase->second.serials.end());
      std::erase_if(serials, [&](const std::string& s) { return !bought.contains(s); });
      unnamed = std::max<std::int64_t>(0, purchase->second.unnamed);
    } else {
      // Counted apart from the list above, which stops at kMaxSerialsRead and would make `unnamed`
      // too high for a larger stock.
      const std::int64_t inStock = ctx.db()
                                       .get("SELECT count(*) FROM product_serial WHERE org_id = ?1 AND product_id = ?2 "
                                            "AND status = 'in_stock'",
                                            ctx.orgId(), productId)
                                       ->get<std::int64_t>(0);
      // Integer division drops the remainder: onHand 5400 with 3 serials in stock gives 5 - 3 = 2.
      // More serials than stock gives 0, not a negative count.
      unnamed = std::max<std::int64_t>(0, product->get<std::int64_t>("onHand") / 1000 - inStock);
    }
    json taken = json::array();
    // A taken serial stays in `serials` too; expandQueue is what leaves it out of the labels.
    for (const std::string& s : serials)
      if (findsAnother(ctx, s, productId)) taken.push_back(s);
    units[productId] = {{"serials", serials}, {"unnamed", unnamed}, {"taken", std::move(taken)}};
  }
  return {{"units", std::move(units)}, {"codeTaken", std::move(codeTaken)}};
}

}  // namespace vorn::areas::labels
