// The inventory views the stock pages and their export read: the status of every inventory
// product on a date, the stock value by product with the partners' split, and the stock
// of one calendar year. Run on the data worker thread, on the context's database.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "data/operation_context.hpp"

namespace vorn::areas::inventory {

struct StatusRequest {
  std::string search;
  std::optional<std::string> asOf;  // today when none; owners only without a date
  std::optional<std::string> only;
  std::vector<std::string> open;
};

// {rows, total, counts {disabled, archived}, history}: rows {productId, name, unit, onHand,
// avgCost, value, minStock, low, owners?}; history: product id to its live movements up to
// the date, newest first.
nlohmann::json inventoryStatusView(data::OperationContext& ctx, const StatusRequest& request);

// {rows, totalValue, shopValue, partnersValue, history}; with partners holding stock each
// row carries `owners`: the shop's part first, then each partner's {partnerId, name, qty,
// value}.
nlohmann::json stockValueView(data::OperationContext& ctx, const std::string& search,
                              const std::vector<std::string>& open);

// The rows of one calendar year, by product name.
nlohmann::json stockValueYearRows(data::OperationContext& ctx, int year);

// The live movements of a product up to a date, newest first.
nlohmann::json movementHistory(data::OperationContext& ctx, const std::string& productId,
                               const std::string& date);

// A value that may be missing, as JSON: null when it is.
template <class T>
nlohmann::json nullableJson(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// The year a view asks for: this year when none; "date.invalid" outside 1900 to 9998.
int yearOf(const std::optional<std::int64_t>& year, data::OperationContext& ctx);

}  // namespace vorn::areas::inventory
