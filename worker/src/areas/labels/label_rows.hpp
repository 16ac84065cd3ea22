// The product row the labels page queues, read on the data worker thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "data/database.hpp"

namespace vorn::areas::labels {

// The select list and FROM clause of a queue row (products as `p`); callers add WHERE and
// ORDER BY. On hand is in thousandths from the live movements, null without stock keeping.
inline constexpr const char* kLabelRowSelect =
    "SELECT p.id, p.name, p.code, p.barcode, p.sale_rate AS rate, "
    "CASE WHEN p.inventory_enabled THEN (SELECT coalesce(sum(m.qty), 0) FROM stock_movement m "
    "WHERE m.product_id = p.id AND m.voided_at IS NULL) END AS onHand, "
    "trim(coalesce(p.variant_size, '') || CASE WHEN coalesce(p.variant_size, '') <> '' AND "
    "coalesce(p.variant_colour, '') <> '' THEN ' / ' ELSE '' END || coalesce(p.variant_colour, '')) AS variant, "
    "p.track_serials AS trackSerials, c.name AS category, p.created_at AS createdAt, "
    "p.updated_at AS updatedAt, p.warranty_value AS warrantyValue, p.warranty_unit AS warrantyUnit "
    "FROM product p LEFT JOIN product_category c ON c.id = p.category_id ";

inline nlohmann::json labelRow(const data::Row& row) {
  nlohmann::json out = row.toJson();
  out["trackSerials"] = out["trackSerials"] == 1;
  return out;
}

}  // namespace vorn::areas::labels
