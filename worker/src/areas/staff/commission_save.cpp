// commissionSave: the commission editor's save. The invoice's own commission is saved (agent,
// kind and value; a line's commission keeps those of its line), then what stands paid of it
// is made `target`: a payment that differs is taken back first, and what the target exceeds
// is paid now. Every change of the paid amount is the commission manager's, and a payment a
// salary made is taken back only by voiding that pay.
#include "areas/documents/services.hpp"
#include "areas/staff/commission_rows.hpp"
#include "areas/staff/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::staff {

using data::DomainError;
using data::Money;
using nlohmann::json;

json commissionSave(Ctx& ctx, const CommissionSaveArgs& args) {
  auto& db = ctx.db();
  auto doc = db.get("SELECT type, status FROM document WHERE org_id = ?1 AND id = ?2 AND deleted_at IS NULL",
                    ctx.orgId(), args.documentId);
  if (!doc) throw DomainError("document.not_found", "Invoice not found");
  if (doc->get<std::string>(0) != "invoice")
    throw DomainError("commission.invoice_only", "Commission is added on invoices");
  if (doc->get<std::string>(1) == "void")
    throw DomainError("commission.document_void", "This invoice is cancelled");

  std::string id;
  Money amount = 0;
  if (args.lineId) {
    auto line = db.get(
        "SELECT c.id, c.staff_id, c.kind, c.value, l.amount, l.discount FROM commission c "
        "JOIN document_line l ON l.id = c.line_id WHERE c.org_id = ?1 AND c.document_id = ?2 AND c.line_id = ?3",
        ctx.orgId(), args.documentId, *args.lineId);
    if (!line) throw DomainError("commission.not_found", "This invoice has no commission");
    requireVisibleAgent(ctx, line->get<std::string>(1));
    id = line->get<std::string>(0);
    const Money base = documents::commissionBase(documents::commissionDiscounted(ctx), line->get<std::int64_t>(4),
                                                 line->get<std::int64_t>(5));
    amount = documents::commissionAmount(line->get<std::string>(2), line->get<std::int64_t>(3), base);
  } else {
    auto agent = db.get("SELECT staff_id FROM commission WHERE document_id = ?1 AND line_id IS NULL", args.documentId);
    if (agent) requireVisibleAgent(ctx, agent->get<std::string>(0));
    const documents::SavedCommission saved =
        documents::saveInvoiceCommission(ctx, args.documentId, args.staffId, args.kind, args.value);
    id = saved.id;
    amount = saved.amount;
  }

  const Money paid = db.get("SELECT paid_amount FROM commission WHERE id = ?1", id)->get<std::int64_t>(0);
  Money stays = paid;
  if (paid > 0 && args.target != paid) {
    ctx.requirePermission("commission.manage");
    if (documents::commissionHeldByPayRun(ctx, id)) {
      throw DomainError("payroll.commission_linked", "Paid by a salary. Void the pay in Payroll first.");
    }
    db.run("UPDATE commission SET paid_amount = 0, paid_at = NULL, updated_at = ?2, version = version + 1 WHERE id = ?1",
           id, ctx.now());
    stays = 0;
  }
  if (args.target > stays) {
    ctx.requirePermission("commission.manage");
    if (args.target - stays > std::max<Money>(0, amount - stays)) {
      throw DomainError("commission.overpay", "This is more than the commission still to pay.");
    }
    db.run("UPDATE commission SET paid_amount = ?2, paid_at = ?3, updated_at = ?3, version = version + 1 WHERE id = ?1",
           id, args.target, ctx.now());
  }
  return nullptr;
}

}  // namespace vorn::areas::staff
