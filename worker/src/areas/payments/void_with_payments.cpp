// Cancelling or deleting a document that holds payments: its payments reversed first, each
// receipt kept as the party's advance when the user asks for that. Runs in the caller's
// transaction on the worker thread.
#include "areas/documents/services.hpp"
#include "areas/payments/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::payments {

using data::DomainError;

void voidWithPayments(data::OperationContext& ctx, const std::string& id, const std::string& reason,
                      const std::string& mode) {
  auto& db = ctx.db();
  if (!db.get("SELECT 1 FROM document WHERE org_id = ?1 AND id = ?2 AND deleted_at IS NULL",
              ctx.orgId(), id)) {
    throw DomainError("document.not_found", "Document " + id + " not found");
  }
  ctx.requirePermission("sales.void");
  const std::int64_t now = ctx.now();
  for (const data::Row& paid : db.all("SELECT id, party_id, direction, kind, method_id, amount, "
                                      "paid_on, voucher_no, note, slip_uri, "
                                      "repair_job_id, cctv_project_id, advance_of FROM payment "
                                      "WHERE document_id = ?1 AND reversed_at IS NULL "
                                      "ORDER BY created_at, id",
                                      id)) {
    const std::string paymentId = paid.get<std::string>(0);
    reversePayments(ctx, {paymentId}, now);
    if (mode != "advance" || paid.get<std::string>(3) != "receipt") continue;
    PaymentRow advance;
    advance.partyId = paid.get<std::string>(1);
    advance.direction = paid.get<std::string>(2);
    advance.methodId = paid.get<std::optional<std::string>>(4);
    advance.amount = paid.get<std::int64_t>(5);
    advance.paidOn = paid.get<std::string>(6);
    advance.voucherNo = paid.get<std::optional<std::string>>(7);
    advance.note = paid.get<std::optional<std::string>>(8);
    advance.slipUri = paid.get<std::optional<std::string>>(9);
    advance.repairJobId = paid.get<std::optional<std::string>>(10);
    advance.cctvProjectId = paid.get<std::optional<std::string>>(11);
    // The chain back to where the money came from is kept when it came from an advance or
    // a job: that is what later finds it again.
    if (!paid.isNull(10) || !paid.isNull(11) || !paid.isNull(12)) advance.advanceOf = paymentId;
    advance.createdAt = now;
    postPayment(ctx, advance);
  }
  documents::voidDocument(ctx, id, reason);
}

void deleteWithPayments(data::OperationContext& ctx, const std::string& id,
                        const std::optional<std::string>& mode) {
  auto doc = ctx.db().get(
      "SELECT status FROM document WHERE org_id = ?1 AND id = ?2 AND deleted_at IS NULL",
      ctx.orgId(), id);
  if (!doc) throw DomainError("document.not_found", "Document " + id + " not found");
  if (doc->get<std::string>(0) == "draft" || !mode) return documents::deleteDocument(ctx, id);
  voidWithPayments(ctx, id, "Deleted", *mode);
  documents::markDocumentDeleted(ctx, id);
}

}  // namespace vorn::areas::payments
