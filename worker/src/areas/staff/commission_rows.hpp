// The commission rows as the commission page, its editor, payroll and the reports read them,
// from one query: each commission of an issued, undeleted invoice of the shop with its
// invoice, client, agent and line, reckoned by the shop's commission method. Runs on the
// worker thread, in the caller's transaction.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "areas/staff/services.hpp"
#include "data/operation_context.hpp"
#include "data/paging.hpp"

namespace vorn::areas::staff {

// What one read keeps and in which order: `where` adds conditions ("AND …", plain `?`
// placeholders) over the aliases c (commission), d (document), p (party), s (staff) and l
// (document_line), bound in order from `params`; `order` is the whole ORDER BY clause.
struct CommissionRead {
  std::string where;
  std::vector<nlohmann::json> params;
  std::string order;
  std::optional<int> limit;
};
std::vector<CommissionEntry> readCommissionRows(data::OperationContext& ctx,
                                              const CommissionRead& read);

// The page's order: newest invoice date first, then the invoice's sequence number (none as
// -1) downward, then the commission's id.
const std::vector<data::SortTerm>& commissionPageOrder();
// {d, s, i}: the sort values of a row in that order.
nlohmann::json commissionCursor(const CommissionEntry& row);
// The row as the page shows it, with its cursor.
nlohmann::json commissionRowJson(const CommissionEntry& row);

// The one agent the current viewer is limited to: none while they see everyone; "" (no one)
// for a restricted viewer without a session.
std::optional<std::string> viewerAgent(data::OperationContext& ctx);
// Refuses ("permission.denied") a commission of another agent to a restricted viewer: what
// the list keeps from them, the editor does too.
void requireVisibleAgent(data::OperationContext& ctx, const std::string& staffId);

}  // namespace vorn::areas::staff
