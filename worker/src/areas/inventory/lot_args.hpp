// Reading the arguments of the batch and serial operations: the page sends quantities in
// thousandths and costs in minor units as JSON numbers.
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

inline std::string textArg(const nlohmann::json& args, const char* key) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

inline std::optional<std::string> optionalTextArg(const nlohmann::json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A note as stored: trimmed, null when blank.
inline std::optional<std::string> noteArg(const nlohmann::json& args, const char* key = "note") {
  auto text = optionalTextArg(args, key);
  if (!text) return std::nullopt;
  std::string trimmed(data::trimSpace(*text));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// A quantity above 0 in thousandths, a safe integer ("stock.invalid_qty").
inline data::Quantity qtyArg(const nlohmann::json& value) {
  if (!value.is_number_integer() || value.get<std::int64_t>() <= 0 || value.get<std::int64_t>() > 9007199254740991) {
    throw data::DomainError("stock.invalid_qty", "Quantity must be a whole number of thousandths above 0");
  }
  return value.get<std::int64_t>();
}

// A unit cost in minor units, 0 or more ("money.not_integer" otherwise).
inline data::Money costArg(const nlohmann::json& value) {
  if (!value.is_number_integer() || value.get<std::int64_t>() < 0) {
    throw data::DomainError("money.not_integer", "A cost is a whole number of minor units, 0 or more");
  }
  data::assertMoney(value.get<std::int64_t>());
  return value.get<std::int64_t>();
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
