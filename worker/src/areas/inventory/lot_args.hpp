// What the batch and serial operations make of their arguments (read from their declared
// shapes): quantities in thousandths and costs in minor units; and their paged lists.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/database.hpp"

#include "data/domain_error.hpp"
#include "data/money.hpp"
#include "data/paging.hpp"
#include "data/qty.hpp"
#include "data/values_text.hpp"

namespace vorn::areas::inventory {

// A note as stored: trimmed, null when blank.
inline std::optional<std::string> storedNote(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed(data::trimSpace(*text));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// A quantity above 0 in thousandths ("stock.invalid_qty").
inline data::Quantity positiveQty(data::Quantity qty) {
  if (qty <= 0) throw data::DomainError("stock.invalid_qty", "Quantity must be a whole number of thousandths above 0");
  return qty;
}

// A unit cost in minor units, 0 or more ("money.not_integer" otherwise).
inline data::Money unitCostOf(data::Money cost) {
  if (cost < 0) throw data::DomainError("money.not_integer", "A cost is a whole number of minor units, 0 or more");
  data::assertMoney(cost);
  return cost;
}

// One page of a list: `sql` selects with a WHERE clause and plain "?" parameters; the
// cursor is the array of the last row's sort values (`k0`, `k1`... in the select).
inline std::vector<data::Row> pageRows(data::Database& db, std::string sql, std::vector<nlohmann::json> params,
                                       std::span<const data::SortTerm> terms, const data::PageRequest& page) {
  if (!page.after.is_null()) {
    if (!page.after.is_array() || page.after.size() != terms.size()) {
      throw std::invalid_argument("the cursor holds one value per sort term");
    }
    std::vector<nlohmann::json> values(page.after.begin(), page.after.end());
    data::KeysetCondition after = data::keysetAfter(terms, values);
    sql += " AND " + after.sql;
    for (nlohmann::json& value : after.params) params.push_back(std::move(value));
  }
  sql += " " + data::orderClause(terms) + " LIMIT ?";
  params.push_back(page.limit + 1);
  std::vector<data::Param> bound;
  for (const nlohmann::json& value : params) bound.push_back(data::toParam(value));
  return db.allWith(sql, data::Bindings{std::span<const data::Param>(bound), nullptr});
}

// The cursor of a row read by pageRows: its values k0..kn-1.
inline nlohmann::json cursorOf(const nlohmann::json& row, std::size_t terms) {
  nlohmann::json cursor = nlohmann::json::array();
  for (std::size_t i = 0; i < terms; ++i) cursor.push_back(row["k" + std::to_string(i)]);
  return cursor;
}

}  // namespace vorn::areas::inventory
