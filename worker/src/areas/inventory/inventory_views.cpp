/*
 * Builds the JSON behind the stock status, stock value and yearly stock views from ledger
 * positions and partner holdings. The status and value views follow one path: read positions as of
 * a date, stop on a cost failure, keep the rows whose name matches, attach owners, then add a
 * movement history per opened product. The yearly rows instead bring costs up to date first and
 * combine each product's opening position with that year's movements. Nothing is kept between
 * calls; money totals grow through viewSum, which checks each partial sum.
 */
#include "areas/inventory/inventory_views.hpp"

#include <map>

#include "areas/inventory/services.hpp"
#include "data/collation.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"
#include "data/money.hpp"
#include "data/qty.hpp"

namespace vorn::areas::inventory {

using data::Money;
using data::Quantity;
using nlohmann::json;

namespace {

// Checks after each addition, so a total built row by row is tested at every step and not just
// once at the end.
Money viewSum(Money a, Money b) {
  const Money sum = a + b;
  data::assertMoney(sum);
  return sum;
}

// The name contains the search text, ignoring case; the text is taken literally.
class NameMatch {
 public:
  explicit NameMatch(const std::string& search)
      : folded_(data::foldName(data::trimSpace(search))) {}
  bool operator()(const std::string& name) const {
    // An empty folded search matches each name, so a blank search box lists everything.
    return folded_.empty() || data::foldName(name).find(folded_) != std::string::npos;
  }

 private:
  std::string folded_;
};

json inventoryRowJson(const InventoryRow& row) {
  return {{"productId", row.productId}, {"name", row.name},       {"unit", row.unit},
          {"onHand", row.onHand},       {"avgCost", row.avgCost}, {"value", row.value},
          {"minStock", row.minStock},   {"low", row.low}};
}

std::map<std::string, std::vector<PartnerHolding>> holdingsByProduct(data::OperationContext& ctx) {
  std::map<std::string, std::vector<PartnerHolding>> out;
  for (PartnerHolding& holding : partnerHoldings(ctx))
    out[holding.productId].push_back(std::move(holding));
  return out;
}

// The shop's part first, then each partner's.
json ownersJson(const InventoryRow& row, const std::vector<PartnerHolding>& holdings) {
  // The partners are summed before the shop's entry is made, because the shop's part is what they
  // leave: 5000 on hand with partners at 1500 and 500 gives the shop 3000.
  Quantity partnersQty = 0;
  Money partnersValue = 0;
  json partners = json::array();
  for (const PartnerHolding& h : holdings) {
    partnersQty += h.qty;
    partnersValue += h.value;
    partners.push_back(
        {{"partnerId", h.partnerId}, {"name", h.partnerName}, {"qty", h.qty}, {"value", h.value}});
  }
  json owners = json::array();
  owners.push_back({{"partnerId", nullptr},
                    {"name", nullptr},
                    {"qty", row.onHand - partnersQty},
                    {"value", row.value - partnersValue}});
  for (json& p : partners) owners.push_back(std::move(p));
  return owners;
}

// Reports one failure, the first, with its product id. The views call this before filtering, so a
// product the search would hide can still stop the whole view.
void throwFirstFailure(const std::vector<CostFailure>& failures) {
  if (!failures.empty())
    throw data::DomainError(failures.front().code, failures.front().message,
                            failures.front().productId);
}

}  // namespace

int yearOf(const std::optional<std::int64_t>& year, data::OperationContext& ctx) {
  // Takes the first four characters of today's date as the year.
  if (!year) return std::stoi(todayOf(ctx).substr(0, 4));
  // The range keeps the year, the one before and the one after at four digits, so dates built from
  // it still sort correctly as text.
  if (*year < 1900 || *year > 9998) throw data::DomainError("date.invalid", "a year from 1900 to 9998");
  return static_cast<int>(*year);
}

// The date is inclusive. Movements sharing a day are ordered by creation time and then id, so the
// order is stable, and the outer join keeps movements that have no document.
json movementHistory(data::OperationContext& ctx, const std::string& productId,
                     const std::string& date) {
  json out = json::array();
  for (const data::Row& row :
       ctx.db().all("SELECT m.id, m.kind, m.qty, m.unit_cost, m.occurred_on, m.note, "
                    "m.document_id, d.number "
                    "FROM stock_movement m LEFT JOIN document d ON d.id = m.document_id "
                    "WHERE m.org_id = ?1 AND m.product_id = ?2 AND m.voided_at IS NULL AND "
                    "m.occurred_on <= ?3 "
                    "ORDER BY m.occurred_on DESC, m.created_at DESC, m.id DESC",
                    ctx.orgId(), productId, date)) {
    out.push_back({{"id", row.get<std::string>(0)},
                   {"kind", row.get<std::string>(1)},
                   {"qty", row.get<std::int64_t>(2)},
                   {"unitCost", nullableJson(row.get<std::optional<std::int64_t>>(3))},
                   {"occurredOn", row.get<std::string>(4)},
                   {"note", nullableJson(row.get<std::optional<std::string>>(5))},
                   {"documentId", nullableJson(row.get<std::optional<std::string>>(6))},
                   {"documentNumber", nullableJson(row.get<std::optional<std::string>>(7))}});
  }
  return out;
}

json inventoryStatusView(data::OperationContext& ctx, const StatusRequest& request) {
  const std::string date = request.asOf.value_or(todayOf(ctx));
  const InventoryPositions positions = stockPositionsAsOf(ctx, date);
  throwFirstFailure(positions.costFailures);
  const NameMatch match(request.search);
  // partnerHoldings takes no date, so its split cannot describe a past day. With a date set the
  // map stays empty and no row gets owners, even when that date is today.
  const auto holdings =
      request.asOf ? std::map<std::string, std::vector<PartnerHolding>>() : holdingsByProduct(ctx);
  json rows = json::array();
  Money total = 0;
  for (const InventoryRow& row : positions.rows) {
    if (request.only && row.productId != *request.only) continue;
    if (!match(row.name)) continue;
    json item = inventoryRowJson(row);
    if (auto h = holdings.find(row.productId); h != holdings.end())
      item["owners"] = ownersJson(row, h->second);
    // Added after both filters, so the total covers the listed rows alone.
    total = viewSum(total, row.value);
    rows.push_back(std::move(item));
  }
  // These counts cover the whole shop whatever the search or `only` says. An aggregate without
  // GROUP BY yields exactly one row, so the result can be read without a test for none.
  auto counts = ctx.db().get(
      "SELECT count(*) FILTER (WHERE inventory_enabled = 0 AND kind <> 'service' AND archived_at "
      "IS NULL), "
      "count(*) FILTER (WHERE inventory_enabled = 1 AND archived_at IS NOT NULL) FROM product "
      "WHERE org_id = ?1",
      ctx.orgId());
  json history = json::object();
  // Opened ids are not checked against the listed rows; an id without movements gets an empty
  // array.
  for (const std::string& id : request.open) history[id] = movementHistory(ctx, id, date);
  return {
      {"rows", std::move(rows)},
      {"total", total},
      {"asOf", date},
      {"counts",
       {{"disabled", counts->get<std::int64_t>(0)}, {"archived", counts->get<std::int64_t>(1)}}},
      {"history", std::move(history)}};
}

json stockValueView(data::OperationContext& ctx, const std::string& search,
                    const std::vector<std::string>& open) {
  const std::string today = todayOf(ctx);
  const InventoryPositions positions = stockPositionsAsOf(ctx, today);
  throwFirstFailure(positions.costFailures);
  const NameMatch match(search);
  const auto holdings = holdingsByProduct(ctx);
  json rows = json::array();
  Money total = 0;
  Money partners = 0;
  for (const InventoryRow& row : positions.rows) {
    if (!match(row.name)) continue;
    json item = inventoryRowJson(row);
    if (auto h = holdings.find(row.productId); h != holdings.end()) {
      item["owners"] = ownersJson(row, h->second);
      // Summed for matching rows only, as the total is, so that shopValue, their difference,
      // describes the same set of products.
      for (const PartnerHolding& holding : h->second) partners = viewSum(partners, holding.value);
    }
    total = viewSum(total, row.value);
    rows.push_back(std::move(item));
  }
  json history = json::object();
  for (const std::string& id : open) history[id] = movementHistory(ctx, id, today);
  // hasPartners looks at all holdings before the search, so it can be true while partnersValue is
  // 0.
  return {{"rows", std::move(rows)},          {"totalValue", total},
          {"shopValue", total - partners},    {"partnersValue", partners},
          {"hasPartners", !holdings.empty()}, {"history", std::move(history)}};
}

// Quantities are in thousandths and money in minor units. Products are those with inventory on and
// not archived now, whatever they were during the year asked for.
json stockValueYearRows(data::OperationContext& ctx, int year) {
  data::Database& db = ctx.db();
  const std::string y = std::to_string(year);
  const std::string first = y + "-01-01";
  const std::string last = y + "-12-31";
  // The opening position is the one at the close of the previous year, so a movement on 1 January
  // counts in the year and not in the opening.
  const std::string before = std::to_string(year - 1) + "-12-31";
  throwFirstFailure(refreshCosts(ctx).failures);
  json rows = json::array();
  for (const data::Row& product : db.all("SELECT id, name, unit FROM product WHERE org_id = ?1 AND "
                                         "inventory_enabled = 1 AND archived_at IS NULL "
                                         "ORDER BY name COLLATE vorn_name, id",
                                         ctx.orgId())) {
    const std::string id = product.get<std::string>(0);
    const Position opening = stockPosition(ctx, id, before);
    Quantity boughtQty = 0;
    Money boughtValue = 0;
    Quantity soldQty = 0;
    Money saleValue = 0;
    int moves = 0;
    for (const data::Row& m : db.all(
             "SELECT m.kind, m.qty, m.unit_cost, m.cctv_move_id IS NOT NULL, coalesce(l.taxable, "
             "0) "
             "FROM stock_movement m LEFT JOIN document_line l ON l.id = m.document_line_id "
             "WHERE m.product_id = ?1 AND m.voided_at IS NULL AND m.occurred_on BETWEEN ?2 AND ?3",
             id, first, last)) {
      ++moves;
      const std::string kind = m.get<std::string>(0);
      const Quantity qty = m.get<std::int64_t>(1);
      const auto cost = m.get<std::optional<std::int64_t>>(2);
      // Stock in counts as bought when it has a cost and no cctv_move_id. Other movements still
      // raise `moves`, so they can bring the product into the list without changing the average.
      if ((kind == "opening" || kind == "purchase" || kind == "adjustment" ||
           kind == "stock_take") &&
          qty > 0 && cost && !m.get<bool>(3)) {
        boughtQty += qty;
        boughtValue = viewSum(boughtValue, data::qtyAmount(*cost, qty));
      } else if (kind == "sale") {
        // A sale's quantity is negative in the ledger, hence the subtraction: -8000 makes 8000
        // sold, and a return of 4000 brings it down to 4000.
        soldQty -= qty;
        saleValue = viewSum(saleValue, m.get<std::int64_t>(4));
      } else if (kind == "sale_return") {
        soldQty -= qty;
        saleValue = viewSum(saleValue, -m.get<std::int64_t>(4));
      }
    }
    // A product is left out when it opened at exactly 0 and had no live movement; a negative
    // opening still gets a row.
    if (opening.onHand == 0 && moves == 0) continue;
    // A negative opening is shown as 0 with no value, so it cannot pull down the quantity or value
    // that the average is made from.
    const Quantity openingQty = std::max<Quantity>(0, opening.onHand);
    const Money openingValue = openingQty > 0 ? opening.value : 0;
    const Quantity inQty = openingQty + boughtQty;
    const Money inValue = viewSum(openingValue, boughtValue);
    // Value per whole unit, hence the 1000: an opening of 2000 worth 200 plus 3000 bought for 450
    // gives 650 × 1000 / 5000 = 130. Selling 4000 then costs 4000 × 130 / 1000 = 520.
    const Money avgCost = inQty == 0 ? 0 : data::mulDiv(inValue, 1000, inQty);
    const Quantity sold = std::max<Quantity>(0, soldQty);
    // When returns match or outweigh the year's sales, both the sold quantity and the sale value
    // are shown as 0.
    const Money sales = sold == 0 ? 0 : std::max<Money>(0, saleValue);
    // Read from the ledger at the year's end and not worked out from the figures above, so it need
    // not equal the value in less the cost of goods sold.
    const Position remaining = stockPosition(ctx, id, last);
    rows.push_back({{"productId", id},
                    {"name", product.get<std::string>(1)},
                    {"unit", product.get<std::string>(2)},
                    {"inQty", inQty},
                    {"inValue", inValue},
                    {"openingQty", openingQty},
                    {"openingValue", openingValue},
                    {"boughtQty", boughtQty},
                    {"boughtValue", boughtValue},
                    {"avgCost", avgCost},
                    {"soldQty", sold},
                    {"saleValue", sales},
                    {"cogs", data::mulDiv(sold, avgCost, 1000)},
                    {"remainingQty", remaining.onHand},
                    {"remainingValue", remaining.value}});
  }
  return rows;
}

}  // namespace vorn::areas::inventory
