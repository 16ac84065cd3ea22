// The shop-only value replay.
#include <map>
#include <tuple>

#include "areas/partner_stock/services.hpp"

namespace vorn::areas::partner_stock {

using data::Money;
using data::Quantity;
using data::Row;

// Walks through the costed movements and the owner transfers as one timeline, keeping a running
// quantity and value for the shop. Both queries sort by date and creation time, which the merge
// relies on.
ShopValue shopOnlyValue(data::OperationContext& ctx, const std::string& productId,
                        const std::optional<std::string>& upTo) {
  inventory::stockPosition(ctx, productId);  // brings the product's cost rows up to date
  auto& db = ctx.db();
  // Dates are compared as text, so this late date lets one query serve with or without a limit.
  const std::string last = upTo.value_or("9999-12-31");
  struct Transfer {
    std::string on;
    std::int64_t createdAt;
    Quantity qty;
    Money unitCost;
  };
  std::vector<Transfer> transfers;
  for (const Row& row : db.all(
           "SELECT occurred_on, created_at, qty, unit_cost FROM stock_owner_move WHERE product_id "
           "= ?1 AND kind = 'transfer' AND voided_at IS NULL AND occurred_on <= ?2 "
           "ORDER BY occurred_on, created_at, id",
           productId, last)) {
    transfers.push_back({row.get<std::string>(0), row.get<std::int64_t>(1),
                         row.get<std::int64_t>(2), row.get<std::int64_t>(3)});
  }
  ShopValue shop;
  std::size_t next = 0;
  // A positive transfer went to a partner and so leaves the shop: 2000 at a unit cost of 300 takes
  // 2000 off the quantity and 600 off the value. A negative one adds both back.
  const auto applyTransfer = [&](const Transfer& t) {
    const Quantity units = t.qty < 0 ? -t.qty : t.qty;
    const Money value = data::mulDiv(units, t.unitCost, 1000);
    shop.qty -= t.qty;
    shop.value += t.qty > 0 ? -value : value;
  };
  // Lets a later return bring units back at the value they left at rather than at today's average.
  std::map<std::string, std::pair<Quantity, Money>>
      soldByShop;  // sale line -> the shop's units and value
  for (const Row& step : db.all("SELECT c.movement_id, c.kind, c.qty, c.value_change, "
                                "c.occurred_on, c.created_at, c.document_line_id, "
                                "l.source_line_id FROM stock_cost c LEFT JOIN document_line l ON "
                                "l.id = c.document_line_id "
                                "WHERE c.product_id = ?1 AND c.occurred_on <= ?2 ORDER BY "
                                "c.occurred_on, c.created_at, c.movement_id",
                                productId, last)) {
    const std::string on = step.get<std::string>(4);
    const std::int64_t createdAt = step.get<std::int64_t>(5);
    // Strictly earlier transfers go first; one with the same date and creation time as the
    // movement is applied after it.
    while (next < transfers.size() &&
           std::tie(transfers[next].on, transfers[next].createdAt) < std::tie(on, createdAt)) {
      applyTransfer(transfers[next++]);
    }
    Quantity pq = 0;
    Money pv = 0;
    // Partner parts are summed with their sign, out as negative: -2000 at 400 gives pq -2000 and
    // pv -800.
    for (const Row& part :
         db.all("SELECT qty, unit_cost FROM stock_owner_move WHERE movement_id = ?1 AND voided_at "
                "IS NULL",
                step.get<std::string>(0))) {
      const Quantity qty = part.get<std::int64_t>(0);
      const Money value = data::mulDiv(qty < 0 ? -qty : qty, part.get<std::int64_t>(1), 1000);
      pq += qty;
      pv += qty < 0 ? -value : value;
    }
    const std::string kind = step.get<std::string>(1);
    // What is left is the shop's part: a movement of -5000 with -2000 from partners leaves -3000.
    const Quantity t = step.get<std::int64_t>(2) - pq;
    const Money v = step.get<std::int64_t>(3) - pv;
    Money r = 0;
    if (t > 0) {
      r = v;
      // If the shop's 3000 units of the sale line left at 900, a return of 1000 comes back at 300.
      // When the sale is not in the replay, the movement's own value less the partners' part is
      // used.
      if (kind == "sale_return") {
        if (auto source = step.get<std::optional<std::string>>(7)) {
          auto sold = soldByShop.find(*source);
          if (sold != soldByShop.end() && sold->second.first > 0) {
            r = data::mulDiv(sold->second.second, t, sold->second.first);
          }
        }
      }
    } else if (t < 0) {
      // Leaves at the running average: 3000 out of 10000 worth 4000 take 1200. With nothing held
      // there is no average, and the movement's own remaining value is used.
      r = shop.qty > 0 ? -data::mulDiv(shop.value, -t, shop.qty) : v;
      if (kind == "sale") {
        if (auto line = step.get<std::optional<std::string>>(6)) {
          // Adds up, as a line may have more than one movement; both figures are kept positive.
          auto& sold = soldByShop[*line];
          sold.first += -t;
          sold.second += -r;
        }
      }
    }
    shop.qty += t;
    shop.value += r;
  }
  while (next < transfers.size()) applyTransfer(transfers[next++]);
  return shop;
}

}  // namespace vorn::areas::partner_stock
