// The inventory area: its operation table (inventoryArea) and one function per operation,
// each in the file named after it. Runs on the data worker thread with the operation's
// context; commands run inside the transaction the worker opens for them.
#pragma once

#include <nlohmann/json.hpp>

#include "data/operation_context.hpp"
#include "data/registry.hpp"

namespace vorn::stock {

data::Area inventoryArea();

// Commands
nlohmann::json inventorySetValuation(data::OperationContext& ctx, const nlohmann::json& args);

}  // namespace vorn::stock
