// The product rows of the stock pages' pickers and count list: an inventory product with
// its stock, cost and how its stock is tracked, and a batch with what it holds. Run on the
// data worker thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "data/operation_context.hpp"

namespace vorn::areas::inventory {

// The select list of a product row over `product p` (the cost row of its latest movement
// joined as `c`).
inline constexpr const char* kPickColumns =
    "p.id, p.name, p.code, p.barcode, p.unit, p.allow_fraction, p.batch_mode, p.track_serials, "
    "p.buy_rate, "
    "p.partner_id, p.parent_product_id, "
    "(SELECT coalesce(sum(m.qty), 0) FROM stock_movement m WHERE m.product_id = p.id AND "
    "m.voided_at IS NULL), "
    "(SELECT s.avg_cost FROM stock_cost s WHERE s.product_id = p.id "
    " ORDER BY s.occurred_on DESC, s.created_at DESC, s.movement_id DESC LIMIT 1), "
    "EXISTS (SELECT 1 FROM product v WHERE v.parent_product_id = p.id AND v.archived_at IS NULL)";

nlohmann::json pickRowJson(const data::Row& row);

// The batches of a product by expiry (none last), each {id, batchNo, expiryOn, qty}.
nlohmann::json productBatchesJson(data::OperationContext& ctx, const std::string& productId);

// The shop's partners that are not archived, by name: {id, name}.
nlohmann::json activePartnersJson(data::OperationContext& ctx);

}  // namespace vorn::areas::inventory
