// What payroll reads and writes of the agents' commissions: what is owed to an agent, paying
// it with a salary and taking it back when that pay is voided.
#include "areas/staff/commission_rows.hpp"
#include "data/domain_error.hpp"
#include "data/money.hpp"

namespace vorn::areas::staff {

std::vector<OwedCommission> commissionsOwed(data::OperationContext& ctx, const std::string& staffId,
                                            const std::string& to,
                                            const std::optional<std::string>& from) {
  CommissionRead read;
  read.where = " AND c.staff_id = ? AND d.issue_date <= ?";
  read.params = {staffId, to};
  if (from) {
    read.where += " AND d.issue_date >= ?";
    read.params.push_back(*from);
  }
  // Oldest invoice first, in the order the invoices were numbered.
  read.order = "ORDER BY d.issue_date, coalesce(d.seq, -1), d.created_at, c.line_id IS NOT NULL, c.id";
  std::vector<OwedCommission> owed;
  for (const CommissionEntry& row : readCommissionRows(ctx, read)) {
    if (row.balance > 0) owed.push_back({row.id, row.documentId, row.lineId, row.balance});
  }
  return owed;
}

std::optional<std::int64_t> addCommissionPaid(data::OperationContext& ctx, const std::string& id,
                                              data::Money delta, std::optional<std::int64_t> at) {
  auto& db = ctx.db();
  auto row = db.get("SELECT paid_amount, paid_at FROM commission WHERE id = ?1 AND org_id = ?2", id,
                    ctx.orgId());
  if (!row) throw data::DomainError("commission.not_found", "This commission no longer exists");
  const std::optional<std::int64_t> before = row->get<std::optional<std::int64_t>>(1);
  data::assertMoney(delta);
  // Both within the safe range, so their sum fits; the sum itself is checked again.
  const data::Money sum = row->get<std::int64_t>(0) + delta;
  data::assertMoney(sum);
  const data::Money paid = std::max<data::Money>(0, sum);
  const std::optional<std::int64_t> paidAt = paid == 0 ? std::nullopt : (at ? at : before);
  db.run("UPDATE commission SET paid_amount = ?2, paid_at = ?3, updated_at = ?4, version = version + 1 "
         "WHERE id = ?1",
         id, paid, paidAt, ctx.now());
  return before;
}

std::vector<RunCommission> payCommissionsOwed(data::OperationContext& ctx,
                                              const std::string& staffId, const std::string& to,
                                              std::int64_t at) {
  std::vector<RunCommission> paid;
  for (const OwedCommission& owed : commissionsOwed(ctx, staffId, to)) {
    const std::optional<std::int64_t> before = addCommissionPaid(ctx, owed.id, owed.balance, at);
    paid.push_back({owed.id, owed.documentId, owed.lineId, owed.balance, before});
  }
  return paid;
}

}  // namespace vorn::areas::staff
