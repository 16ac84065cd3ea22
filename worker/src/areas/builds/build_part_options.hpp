// A product as the build form offers it for a part: its price, stock, warranty, slot, taxes,
// the partners holding some of it and, for those who may see reports, its cost. Worker
// thread only.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "data/money.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::builds {

// Whether the current staff member holds `permission` (a refusal is an answer here).
bool holdsPermission(data::OperationContext& ctx, std::string_view permission);

// A part's unit cost: the running average while the product keeps stock and has some on
// hand, else its buy rate; 0 for a product that is gone.
data::Money partUnitCost(data::OperationContext& ctx, const std::string& productId);

// The product as a part option (the `PartOption` shape), none for a product of another
// shop. `cost` is filled only when `costs` is true.
std::optional<nlohmann::json> partOption(data::OperationContext& ctx, const std::string& productId, bool costs);

// The product's live taxes as the form shows them: id, name, rate, inclusive, withholding.
nlohmann::json partTaxes(data::OperationContext& ctx, const std::string& productId);

}  // namespace vorn::areas::builds
