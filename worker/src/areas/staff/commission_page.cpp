// commissionPage: one page of the commissions the viewer may see, of the tab "all", "unpaid"
// (anything not fully paid) or "paid". The status is reckoned from the shop's commission
// method, so a tab is filtered after reading: the rows are read in chunks until the page is
// full.
#include <stdexcept>

#include "areas/staff/commission_rows.hpp"
#include "areas/staff/operations.generated.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

namespace {

// Rows read at a time to fill a filtered page.
constexpr int kFilteredChunkAtLeast = 100;

bool onCommissionTab(const std::string& tab, const CommissionEntry& row) {
  if (tab == "paid") return row.status == "paid";
  if (tab == "unpaid") return row.status != "paid";
  return true;
}

std::vector<json> commissionCursorValues(const json& cursor) {
  if (!cursor.is_object() || !cursor.contains("d") || !cursor.contains("s") || !cursor.contains("i")) {
    throw std::invalid_argument("commissionPage: the cursor is {d, s, i}");
  }
  return {cursor.at("d"), cursor.at("s"), cursor.at("i")};
}

}  // namespace

json commissionPage(Ctx& ctx, const CommissionPageArgs& args) {
  const int limit = static_cast<int>(args.limit);
  const int chunk = args.tab == "all" ? limit + 1 : std::max(kFilteredChunkAtLeast, 2 * limit);
  CommissionRead base;
  if (const std::optional<std::string> agent = viewerAgent(ctx)) {
    base.where = " AND c.staff_id = ?";
    base.params.push_back(*agent);
  }
  base.order = data::orderClause(commissionPageOrder());
  base.limit = chunk;

  std::vector<json> rows;
  json after = args.after;
  while (static_cast<int>(rows.size()) <= limit) {
    CommissionRead read = base;
    if (!after.is_null()) {
      const std::vector<json> values = commissionCursorValues(after);
      data::KeysetCondition condition = data::keysetAfter(commissionPageOrder(), values);
      read.where += " AND " + condition.sql;
      read.params.insert(read.params.end(), condition.params.begin(), condition.params.end());
    }
    const std::vector<CommissionEntry> got = readCommissionRows(ctx, read);
    for (const CommissionEntry& row : got) {
      if (!onCommissionTab(args.tab, row)) continue;
      rows.push_back(commissionRowJson(row));
      if (static_cast<int>(rows.size()) > limit) break;
    }
    if (static_cast<int>(got.size()) < chunk) break;
    after = commissionCursor(got.back());
  }
  return data::pageOf(std::move(rows), limit);
}

}  // namespace vorn::areas::staff
