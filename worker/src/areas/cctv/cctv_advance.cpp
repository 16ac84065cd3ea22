// cctvAdvance and cctvAdvanceReverse: money taken from the customer before the invoice, kept
// as the party's receipts linked to the project until the project's invoice is issued.
#include "areas/cctv/plan.hpp"
#include "areas/documents/services.hpp"
#include "areas/inventory/services.hpp"
#include "areas/payment_methods/services.hpp"
#include "areas/payments/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::cctv {

using data::DomainError;
using nlohmann::json;

// Checks come before the receipt is built, so a refused permission, project, amount or payment
// mode throws before a voucher number is asked for.
json cctvAdvance(Ctx& ctx, const CctvAdvanceArgs& args) {
  ctx.requirePermission("payments.record");
  const Project project = loadProject(ctx, args.id);
  requireChangeable(ctx, project);
  if (args.amount <= 0) throw DomainError("cctv.advance_invalid", "Enter an advance above 0.");
  std::optional<std::string> method = args.methodId;
  if (method) {
    // A mode given by the caller must belong to this organisation and not be archived; without
    // one, the automatic mode is used.
    if (!ctx.db().get("SELECT 1 FROM payment_method WHERE id = ?1 AND org_id = ?2 AND archived_at IS NULL", *method, ctx.orgId())) {
      throw DomainError("payment.method_not_found", "This payment mode no longer exists.");
    }
  } else {
    method = payment_methods::automaticPaymentMethod(ctx);
  }
  payments::PaymentRow row;
  row.partyId = project.partyId;
  row.direction = "in";
  row.methodId = method;
  row.amount = args.amount;
  row.paidOn = inventory::todayOf(ctx);
  row.voucherNo = documents::nextVoucherNumber(ctx.db(), ctx.orgId(), "in");
  row.note = args.note;
  // This link is what cctvAdvanceReverse matches on. No document is set on the row here, since the
  // advance is taken before the invoice.
  row.cctvProjectId = project.id;
  row.createdAt = ctx.now();
  return {{"paymentId", payments::postPayment(ctx, row)}};
}

// Needs both permissions: recording payments alone is not enough to take an advance back.
json cctvAdvanceReverse(Ctx& ctx, const CctvAdvanceReverseArgs& args) {
  ctx.requirePermission("payments.record");
  ctx.requirePermission("sales.void");
  const Project project = loadProject(ctx, args.id);
  // Matching organisation, project, kind and direction means a payment id from another project
  // ends as not found instead of being reversed.
  auto payment = ctx.db().get(
      "SELECT document_id, reversed_at IS NOT NULL FROM payment WHERE id = ?1 AND org_id = ?2 AND "
      "cctv_project_id = ?3 AND kind = 'receipt' AND direction = 'in'",
      args.paymentId, ctx.orgId(), project.id);
  if (!payment) throw DomainError("payment.not_found", "This payment no longer exists.");
  // Column 1 is the IS NOT NULL test, so it reads 1 once reversed_at is set, and a second reversal
  // stops here.
  if (payment->get<std::int64_t>(1) != 0) throw DomainError("ledger.append_only", "This payment was already reversed.");
  if (!payment->isNull(0)) throw DomainError("cctv.advance_invalid", "This advance is already on the invoice.");
  payments::reversePayments(ctx, {args.paymentId}, ctx.now());
  return nullptr;
}

}  // namespace vorn::areas::cctv
