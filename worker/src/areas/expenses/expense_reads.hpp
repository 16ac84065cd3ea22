// Reading one expense whole: its record, lines with their type names and its partner, as the
// form and the detail show it. Runs on the worker thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "data/operation_context.hpp"

namespace vorn::areas::expenses {

// {id, number, expenseDate, note, total, slipUri, version, createdAt, updatedAt, lines,
// partner}, or null when the organization has no such expense.
nlohmann::json expenseRecord(data::OperationContext& ctx, const std::string& id);

}  // namespace vorn::areas::expenses
