// The payment ledger: the one insert and the one reversal every payment goes through, and
// a document's balance. Runs in the caller's transaction on the worker thread.
#include "areas/payments/services.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::payments {

using data::DomainError;

std::string postPayment(data::OperationContext& ctx, const PaymentRow& row) {
  if (row.amount <= 0) {
    throw DomainError("payment.invalid_amount",
                      "Amount must be a positive integer: " + std::to_string(row.amount));
  }
  data::assertMoney(row.amount);
  std::string id = data::newId();
  ctx.db().run(
      "INSERT INTO payment (id, org_id, document_id, party_id, direction, kind, method_id, amount, "
      "paid_on, "
      "voucher_no, voucher_direction, note, slip_uri, repair_job_id, cctv_project_id, advance_of, "
      "tendered, "
      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
      "?17, ?18)",
      id, ctx.orgId(), row.documentId, row.partyId, row.direction, row.kind, row.methodId,
      row.amount, row.paidOn, row.voucherNo, row.voucherDirection, row.note, row.slipUri,
      row.repairJobId, row.cctvProjectId, row.advanceOf, row.tendered, row.createdAt);
  return id;
}

void reversePayments(data::OperationContext& ctx, const std::vector<std::string>& ids,
                     std::int64_t at) {
  for (const std::string& id : ids) {
    const data::RunResult done = ctx.db().run(
        "UPDATE payment SET reversed_at = ?3 WHERE id = ?1 AND org_id = ?2 AND reversed_at IS NULL",
        id, ctx.orgId(), at);
    if (done.changes == 0)
      throw DomainError("ledger.append_only", "This payment is already reversed");
  }
}

Balance documentBalance(data::OperationContext& ctx, const std::string& documentId) {
  // The paid amount of v_document_paid, summed here for the one document: the view groups
  // every payment of the shop before it can be filtered.
  auto row = ctx.db().get(
      "SELECT d.total, coalesce((SELECT sum(amount) FROM payment WHERE document_id = d.id AND reversed_at IS NULL), 0) "
      "+ coalesce((SELECT sum(amount) FROM credit_allocation WHERE invoice_id = d.id AND reversed_at IS NULL), 0) "
      "FROM document d WHERE d.id = ?1",
      documentId);
  if (!row) throw DomainError("document.not_found", "Document " + documentId + " not found");
  Balance balance;
  balance.total = row->get<std::int64_t>(0);
  balance.paid = row->get<std::int64_t>(1);
  balance.balance = balance.total - balance.paid;
  return balance;
}

}  // namespace vorn::areas::payments
