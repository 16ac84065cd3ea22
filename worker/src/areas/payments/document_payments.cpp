// Payments on one document and the advances of repair jobs and CCTV projects applied to
// their invoices. Runs in the caller's transaction on the worker thread.
#include "areas/documents/services.hpp"
#include "areas/payments/payment_rules.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::payments {

using data::DomainError;

// Posts money against one issued document, and later moves advances held for a repair job or CCTV
// project onto its invoice. A receipt is split into what the balance can take and a remainder
// posted with no document, while a write-off must fit the balance. The job path finds such
// document-less receipts through the job id they carry, reverses them and posts them again on the
// invoice. Both paths ask documentBalance what is due and write through postPayment.
RecordedPayment recordDocumentPayment(data::OperationContext& ctx, const DocumentPayment& payment) {
  auto& db = ctx.db();
  ctx.requirePermission("payments.record");
  data::parseIsoDate(payment.paidOn);
  auto doc = db.get(
      "SELECT type, status, number, party_id FROM document WHERE org_id = ?1 AND id = ?2 "
      "AND deleted_at IS NULL",
      ctx.orgId(), payment.documentId);
  if (!doc) throw DomainError("document.not_found", "Payments are recorded against a document");
  const std::string type = doc->get<std::string>(0);
  if (doc->get<std::string>(1) != "issued") {
    throw DomainError("payment.document_not_issued", "Only an issued document takes payments");
  }
  // An empty direction means the type takes no payments. That is tested before the mismatch, so
  // such a document is reported as not payable whatever direction the caller sent.
  const std::string_view direction = directionOf(type);
  const std::string title(documents::kindOf(type).title);
  if (direction.empty())
    throw DomainError("payment.document_not_payable", "A " + title + " does not take payments");
  if (payment.direction != direction) {
    throw DomainError("payment.direction_mismatch",
                      "A " + title + " takes money " + std::string(direction));
  }

  PaymentRow row;
  row.documentId = payment.documentId;
  row.partyId = doc->get<std::string>(3);
  row.direction = payment.direction;
  row.kind = payment.kind;
  row.methodId = methodOrAutomatic(ctx, payment.methodId);
  row.paidOn = payment.paidOn;
  row.note = payment.note;
  row.advanceOf = payment.advanceOf;
  row.repairJobId = payment.repairJobId;
  row.cctvProjectId = payment.cctvProjectId;
  row.createdAt = ctx.now();
  if (payment.kind == "receipt") {
    row.voucherNo = payment.voucherNo
                        ? payment.voucherNo
                        : documents::nextVoucherNumber(db, ctx.orgId(), payment.direction);
    row.slipUri = payment.slipUri;
  }
  // The cash is compared with the amount asked for, before any split: 800 handed over for 900 is
  // refused even where only 500 is due.
  if (payment.tendered && (*payment.tendered <= 0 || *payment.tendered < payment.amount)) {
    throw DomainError("payment.invalid_tendered",
                      "The amount received must be a whole amount, at least the amount paid");
  }
  if (payment.amount <= 0) {
    throw DomainError("payment.invalid_amount",
                      "Amount must be a positive integer: " + std::to_string(payment.amount));
  }
  const Balance balance = documentBalance(ctx, payment.documentId);
  const std::string name = doc->get<std::optional<std::string>>(2).value_or(payment.documentId);

  // A write-off is posted in full or refused, since there is no money in it that could stay as an
  // advance. With 4,000 unpaid, 4,001 is refused.
  if (payment.kind == "writeoff") {
    if (payment.amount > balance.balance) {
      throw DomainError("payment.writeoff_exceeds_balance",
                        "Write-off is larger than the unpaid balance");
    }
    row.amount = payment.amount;
    return {postPayment(ctx, row), std::nullopt};
  }
  if (balance.balance <= 0)
    throw DomainError("payment.nothing_due", name + " has nothing left to pay");
  // Paying 2,000 on a balance of 1,500 gives applied 1,500 and rest 500; a payment within the
  // balance leaves rest at 0.
  const Money applied = std::min(balance.balance, payment.amount);
  const Money rest = payment.amount - applied;
  row.amount = applied;
  // Cash handed over is kept only where it tells the change given on this very receipt.
  const bool keepTendered =
      payment.tendered && payment.direction == "in" && *payment.tendered > payment.amount;
  if (keepTendered && rest == 0) row.tendered = payment.tendered;
  RecordedPayment recorded{postPayment(ctx, row), std::nullopt};
  if (rest > 0) {
    // The copy keeps the voucher, party, method and job ids of the first row. Without the job id
    // applyJobAdvances could not find this advance again.
    PaymentRow advance = row;
    advance.documentId.reset();
    advance.tendered.reset();
    advance.amount = rest;
    recorded.advanceId = postPayment(ctx, advance);
  }
  return recorded;
}

// Returns how many advances were used, 0 when the invoice is not issued or no job or project of
// the same party points to it.
int applyJobAdvances(data::OperationContext& ctx, const std::string& invoiceId) {
  auto& db = ctx.db();
  auto invoice = db.get(
      "SELECT party_id FROM document WHERE id = ?1 AND type = 'invoice' AND status = 'issued'",
      invoiceId);
  if (!invoice) return 0;
  const std::string partyId = invoice->get<std::string>(0);
  std::string filter;
  std::string owner;
  if (auto job =
          db.get("SELECT id FROM repair_job WHERE invoice_document_id = ?1 AND party_id = ?2",
                 invoiceId, partyId)) {
    filter = "repair_job_id";
    owner = job->get<std::string>(0);
  } else if (auto project = db.get(
                 "SELECT id FROM cctv_project WHERE invoice_document_id = ?1 AND party_id = ?2",
                 invoiceId, partyId)) {
    filter = "cctv_project_id";
    owner = project->get<std::string>(0);
  } else {
    return 0;
  }
  int applied = 0;
  for (const data::Row& advance : db.all("SELECT id, amount, method_id, paid_on, voucher_no, note, "
                                         "slip_uri, repair_job_id, cctv_project_id "
                                         "FROM payment WHERE org_id = ?1 AND party_id = ?2 AND "
                                         "direction = 'in' AND kind = 'receipt' "
                                         "AND document_id IS NULL AND reversed_at IS NULL AND " +
                                             filter + " = ?3 ORDER BY paid_on, created_at, id",
                                         ctx.orgId(), partyId, owner)) {
    // Read afresh on each turn, because the row posted in the previous turn has lowered it. Once
    // nothing is due, the remaining advances stay untouched.
    const Money balance = documentBalance(ctx, invoiceId).balance;
    if (balance <= 0) break;
    const Money amount = advance.get<std::int64_t>(1);
    const Money part = std::min(balance, amount);
    const std::string advanceId = advance.get<std::string>(0);
    // The amount is not changed in place: the advance is reversed and posted anew. With 3,000 due,
    // an advance of 5,000 becomes 3,000 on the invoice and 2,000 still without a document.
    reversePayments(ctx, {advanceId}, ctx.now());
    PaymentRow row;
    row.documentId = invoiceId;
    row.partyId = partyId;
    row.direction = "in";
    row.methodId = advance.get<std::optional<std::string>>(2);
    row.amount = part;
    row.paidOn = advance.get<std::string>(3);
    // Voucher number and paid date carry over from the advance, so no new number is drawn here.
    row.voucherNo = advance.get<std::optional<std::string>>(4);
    row.note = advance.get<std::optional<std::string>>(5);
    row.slipUri = advance.get<std::optional<std::string>>(6);
    row.repairJobId = advance.get<std::optional<std::string>>(7);
    row.cctvProjectId = advance.get<std::optional<std::string>>(8);
    row.advanceOf = advanceId;
    row.createdAt = ctx.now();
    postPayment(ctx, row);
    if (amount > part) {
      PaymentRow rest = row;
      rest.documentId.reset();
      rest.amount = amount - part;
      postPayment(ctx, rest);
    }
    ++applied;
  }
  return applied;
}

}  // namespace vorn::areas::payments
