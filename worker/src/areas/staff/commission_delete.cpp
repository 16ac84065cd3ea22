// commissionDelete: removes an invoice's own commission. What was paid of it is taken back
// with it, which only the commission manager may do, and never behind a salary that paid it.
#include "areas/documents/services.hpp"
#include "areas/staff/commission_rows.hpp"
#include "areas/staff/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::staff {

using data::DomainError;
using nlohmann::json;

json commissionDelete(Ctx& ctx, const CommissionDeleteArgs& args) {
  auto& db = ctx.db();
  auto row = db.get(
      "SELECT id, staff_id, paid_amount FROM commission WHERE org_id = ?1 AND document_id = ?2 AND line_id IS NULL",
      ctx.orgId(), args.documentId);
  if (!row) throw DomainError("commission.not_found", "This invoice has no commission");
  const std::string id = row->get<std::string>(0);
  requireVisibleAgent(ctx, row->get<std::string>(1));
  if (row->get<std::int64_t>(2) > 0) {
    if (documents::commissionHeldByPayRun(ctx, id)) {
      throw DomainError("payroll.commission_linked", "Paid by a salary. Void the pay in Payroll first.");
    }
    // Without the right to take a payment back, the payment stands and so does the commission.
    try {
      ctx.requirePermission("commission.manage");
    } catch (const DomainError&) {
      throw DomainError("commission.paid", "Part of this commission was paid. Reverse the payment first.");
    }
  }
  db.run("DELETE FROM commission WHERE id = ?1", id);
  return nullptr;
}

}  // namespace vorn::areas::staff
