// A party's insight: what it owes and how old that is, its credit limit, open orders and
// estimates, its sale (purchase) history, how fast it pays, its top products, its balance
// over time, and the display texts of all that. Runs on the data worker thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "data/operation_context.hpp"
#include "data/report_sheet.hpp"

namespace vorn::areas::parties {

// {insight, trend, labels, figures} for `party` (its row as partyRow answers it) as of
// `today`, its trend over the last `count` periods of `by`. "date.invalid" for a bad today.
nlohmann::json partyInsightOf(data::OperationContext& ctx, const nlohmann::json& party,
                              const std::string& today, const std::string& by, long long count);

// The figures as a two-column report: a group row per card, its value rows, then one row per
// trend period with its balance.
data::ReportDoc insightDoc(const nlohmann::json& insight);

}  // namespace vorn::areas::parties
