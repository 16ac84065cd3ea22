// Saved terms of the shop (`term_template`): texts of at most 500 characters, unique
// without regard to letter case or surrounding blanks, flagged ones going on new
// documents. Worker thread only.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "data/database.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::settings {

// Every term, the flagged ones first, each group in order of creation (then id).
nlohmann::json listTerms(data::Database& db, const std::string& orgId);

// Adds (empty id) or changes a term after its checks; answers {id, text, isDefault}.
nlohmann::json writeTerm(data::OperationContext& ctx, const std::string& id, const std::string& givenText,
                         bool isDefault);

}  // namespace vorn::areas::settings
