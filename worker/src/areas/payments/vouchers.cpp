// Vouchers: one act of paying, spread over a party's open documents, with purchase returns
// as offsets in an outgoing voucher and the rest kept as an advance. Runs in the caller's
// transaction on the worker thread.
#include <map>

#include "areas/documents/services.hpp"
#include "areas/payments/payment_rules.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::payments {

using data::DomainError;

namespace {

// One open document with what is left to pay on it. `balance` is above 0, and `offset` marks a
// purchase return in an outgoing voucher, which lowers the sum to be paid.
struct PayableDocument {
  std::string id;
  bool offset = false;
  Money balance = 0;
};

// The party's issued documents that take money in the voucher's direction (for an outgoing
// voucher also its purchase returns, as offsets), oldest first, offsets before the rest.
std::vector<PayableDocument> openDocuments(data::OperationContext& ctx, const std::string& partyId,
                                        const std::string& direction) {
  std::vector<PayableDocument> offsets;
  std::vector<PayableDocument> ordinary;
  // The list is one of two fixed literals, so joining it into the SQL brings in no caller text.
  // Anything but "in" reads as outgoing here; recordVoucher refuses other words before it calls.
  const char* types =
      direction == "in" ? "('invoice', 'purchase_return')" : "('purchase', 'purchase_return')";
  for (const data::Row& row : ctx.db().all(
           // Each document's own payments and allocations, as documentBalance sums them: the
           // paid view groups every payment of the shop before it can be filtered.
           std::string("SELECT d.id, d.type, d.total "
                       "- coalesce((SELECT sum(amount) FROM payment WHERE document_id = d.id "
                       "AND reversed_at IS NULL), 0) "
                       "- coalesce((SELECT sum(amount) FROM credit_allocation WHERE invoice_id = d.id "
                       "AND reversed_at IS NULL), 0) FROM document d WHERE d.org_id = ?1 "
                       "AND d.party_id = ?2 "
                       "AND d.status = 'issued' AND d.deleted_at IS NULL AND d.type IN ") +
               types + " ORDER BY d.issue_date, d.created_at, d.id",
           ctx.orgId(), partyId)) {
    const Money balance = row.get<std::int64_t>(2);
    // A document paid in full can take nothing, and dropping it here keeps recordVoucher from
    // spreading a zero or negative part.
    if (balance <= 0) continue;
    const bool offset = direction == "out" && row.get<std::string>(1) == "purchase_return";
    (offset ? offsets : ordinary).push_back({row.get<std::string>(0), offset, balance});
  }
  offsets.insert(offsets.end(), ordinary.begin(), ordinary.end());
  return offsets;
}

}  // namespace

// Checks come first and posting last: allocations are taken from the input and checked, or spread
// by age, then their sums are held against the amount, and only then is a number chosen and a row
// posted for each document and for the rest. For example, 1000 received against invoices of 300
// and 500, with no allocations given, posts 300, 500 and an advance of 200.
RecordedVoucher recordVoucher(data::OperationContext& ctx, const std::string& partyId,
                              const std::string& direction, const VoucherInput& input,
                              const std::optional<std::string>& voucherNo,
                              const VoucherLinks& links) {
  auto& db = ctx.db();
  ctx.requirePermission("payments.record");
  data::parseIsoDate(input.paidOn);
  // Zero passes here because purchase returns alone may settle a voucher; whether it has any is
  // known only after the allocations are read.
  if (input.amount < 0) {
    throw DomainError("payment.invalid_amount",
                      "Amount must be a positive integer: " + std::to_string(input.amount));
  }
  if (direction != "in" && direction != "out")
    throw DomainError("payment.direction_mismatch", "Unknown direction");
  if (!db.get("SELECT 1 FROM party WHERE org_id = ?1 AND id = ?2", ctx.orgId(), partyId)) {
    throw DomainError("party.not_found", "Party not found");
  }
  const std::optional<std::string> methodId = methodOrAutomatic(ctx, input.methodId);

  // Each document once, in the order first named.
  std::vector<std::pair<std::string, Money>> allocations;
  std::map<std::string, bool> offsetOf;
  if (input.allocations) {
    for (const Allocation& allocation : *input.allocations) {
      if (allocation.amount <= 0) {
        throw DomainError("payment.invalid_amount", "Amount must be a positive integer: " +
                                                        std::to_string(allocation.amount));
      }
      // Repeated lines are summed before the balance check below, so it sees the whole sum: two
      // lines of 60 against a balance of 100 are refused as 120, though each would fit by itself.
      auto known = std::find_if(allocations.begin(), allocations.end(),
                                [&](const auto& a) { return a.first == allocation.documentId; });
      if (known == allocations.end()) {
        allocations.emplace_back(allocation.documentId, allocation.amount);
      } else {
        known->second += allocation.amount;
      }
    }
    for (const auto& [documentId, amount] : allocations) {
      auto doc = db.get(
          "SELECT type, status, party_id FROM document WHERE org_id = ?1 AND id = ?2 "
          "AND deleted_at IS NULL",
          ctx.orgId(), documentId);
      if (!doc) throw DomainError("document.not_found", "Document " + documentId + " not found");
      if (doc->get<std::string>(2) != partyId) {
        throw DomainError("payment.party_mismatch", "That document belongs to someone else");
      }
      const std::string type = doc->get<std::string>(0);
      if (doc->get<std::string>(1) != "issued") {
        throw DomainError("payment.document_not_issued", "Only an issued document takes payments");
      }
      if (directionOf(type).empty())
        throw DomainError("payment.document_not_payable", "This document takes no payments");
      const bool offset = direction == "out" && type == "purchase_return";
      // An offset runs against its voucher on purpose, so it is exempt; any other document must
      // match the voucher's direction.
      if (!offset && directionOf(type) != direction) {
        throw DomainError("payment.direction_mismatch",
                          "This type of document takes money the other way");
      }
      // No row of this voucher is posted yet, so this is the balance before it, for offsets as for
      // ordinary documents.
      if (amount > documentBalance(ctx, documentId).balance) {
        throw DomainError("payment.exceeds_balance",
                          "That is more than is left to pay on this document");
      }
      offsetOf[documentId] = offset;
    }
  } else {
    // Reached only when no list was given at all. A list that is present but empty skips this, and
    // the whole amount becomes an advance.
    Money left = input.amount;
    for (const PayableDocument& doc : openDocuments(ctx, partyId, direction)) {
      // Purchase returns count only when the input names them. Once the money has run out, the
      // remaining documents are passed over so that no zero row is posted.
      if (doc.offset || left == 0) continue;
      const Money part = std::min(left, doc.balance);
      allocations.emplace_back(doc.id, part);
      offsetOf[doc.id] = false;
      left -= part;
    }
  }

  // Both branches above fill offsetOf for each allocated document, so the lookup finds an entry
  // and never adds one.
  Money ordinary = 0;
  Money offsets = 0;
  for (const auto& [documentId, amount] : allocations)
    (offsetOf[documentId] ? offsets : ordinary) += amount;
  // With returns a zero amount is valid: a purchase of 500 against a return of 500 moves no money,
  // yet both rows are posted.
  if (input.amount == 0 && offsets == 0) {
    throw DomainError("payment.invalid_amount", "Amount must be a positive integer: 0");
  }
  // Keeps the net sum from falling below zero, which would make the advance larger than the money
  // paid.
  if (offsets > ordinary) {
    throw DomainError("payment.offset_exceeds",
                      "The purchase returns selected are more than the purchases being paid");
  }
  // The money has to cover only the net sum: purchases of 800 less returns of 300 need 500, so 450
  // is refused, 500 fits exactly and 600 leaves an advance of 100.
  if (ordinary - offsets > input.amount) {
    throw DomainError("payment.allocation_exceeds_amount",
                      "The invoices selected take more than the amount paid");
  }

  RecordedVoucher recorded;
  recorded.voucherNo =
      voucherNo ? *voucherNo : documents::nextVoucherNumber(db, ctx.orgId(), direction);
  // The direction is part of the key, so an incoming and an outgoing voucher with the same number
  // stay apart.
  recorded.key = "v:" + direction + ":" + recorded.voucherNo;
  PaymentRow row;
  row.partyId = partyId;
  row.methodId = methodId;
  row.paidOn = input.paidOn;
  row.voucherNo = recorded.voucherNo;
  row.note = input.note;
  row.slipUri = input.slipUri;
  row.createdAt = ctx.now();
  for (const auto& [documentId, amount] : allocations) {
    PaymentRow allocated = row;
    allocated.documentId = documentId;
    allocated.amount = amount;
    allocated.direction = offsetOf[documentId] ? "in" : direction;
    // The offset row itself says "in", so the voucher's own direction is kept beside it; other
    // rows already carry it as their direction.
    if (offsetOf[documentId]) allocated.voucherDirection = direction;
    // Job links go only on the row that pays the job's own invoice, so money for the party's other
    // documents is not tied to the job.
    const bool jobInvoice =
        (links.repairJobId &&
         db.get("SELECT 1 FROM repair_job WHERE id = ?1 AND invoice_document_id = ?2",
                *links.repairJobId, documentId)) ||
        (links.cctvProjectId &&
         db.get("SELECT 1 FROM cctv_project WHERE id = ?1 AND invoice_document_id = ?2",
                *links.cctvProjectId, documentId));
    if (jobInvoice) {
      allocated.repairJobId = links.repairJobId;
      allocated.cctvProjectId = links.cctvProjectId;
      allocated.advanceOf = links.advanceOf;
    }
    recorded.rowIds.push_back(postPayment(ctx, allocated));
  }
  // The rest is posted last as a row without a document. It takes the links without the invoice
  // test above.
  if (input.amount > ordinary - offsets) {
    PaymentRow advance = row;
    advance.direction = direction;
    advance.amount = input.amount - (ordinary - offsets);
    advance.repairJobId = links.repairJobId;
    advance.cctvProjectId = links.cctvProjectId;
    advance.advanceOf = links.advanceOf;
    recorded.rowIds.push_back(postPayment(ctx, advance));
  }
  return recorded;
}

}  // namespace vorn::areas::payments
