// Saved terms of the shop (`term_template`): texts of at most 500 characters, unique
// without regard to letter case or surrounding blanks, flagged ones going on new
// documents. Worker thread only.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "data/database.hpp"

namespace vorn::areas::settings {

// Every term, the flagged ones first, each group in order of creation (then id).
nlohmann::json listTerms(data::Database& db, const std::string& orgId);

}  // namespace vorn::areas::settings
