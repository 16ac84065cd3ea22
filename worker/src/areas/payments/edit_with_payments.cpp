// Editing an issued document on the money side: receipts above a lowered total released as
// the party's advance, and the editor's payment changes made in the same transaction as the
// edit. Runs in the caller's transaction on the worker thread.
#include <map>
#include <set>

#include "areas/documents/services.hpp"
#include "areas/payments/payment_rules.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::payments {

using data::DomainError;

namespace {

// The chain back to where the money came from is kept when it came from an advance or a
// job: that is what finds it again later.
std::optional<std::string> chainOf(const data::Row& paid) {
  // A column counts as set when it is not null, whatever its value.
  auto set = [&](const char* column) { return paid.get<std::optional<std::string>>(column).has_value(); };
  // One link is enough. A plain receipt with none of the three yields nullopt, so its copy starts
  // without a chain.
  const bool chained = set("advance_of") || set("repair_job_id") || set("cctv_project_id");
  return chained ? std::optional(paid.get<std::string>("id")) : std::nullopt;
}

// Shared by both payment queries here, because chainOf and the copying code read these columns by
// name. A column dropped from this list breaks those reads at run time, not at compile time.
constexpr const char* kPaymentColumns =
    "id, party_id, direction, kind, method_id, amount, paid_on, voucher_no, voucher_direction, note, slip_uri, "
    "repair_job_id, cctv_project_id, advance_of, tendered";

}  // namespace

// Takes the excess off the newest receipts first. A touched receipt is reversed and posted again
// as up to two rows: the part the document keeps and the part without a document, which is the
// advance. With receipts of 300 (newer) and 500 and an excess of 400, the 300 goes over whole, and
// the 500 becomes 400 kept and 100 released.
void releaseExcessReceipts(data::OperationContext& ctx, const std::string& documentId, Money excess) {
  auto& db = ctx.db();
  // Write-offs are left out, since no money came in that could become an advance. The created_at
  // and id columns settle ties between receipts of the same day, so the order is fixed.
  const std::vector<data::Row> receipts =
      db.all(std::string("SELECT ") + kPaymentColumns +
                 " FROM payment WHERE document_id = ?1 AND kind = 'receipt' AND reversed_at IS NULL "
                 "ORDER BY paid_on DESC, created_at DESC, id DESC",
             documentId);
  // Checked before anything is written. Receipts of 300 cannot cover an excess of 400; the
  // remainder was settled by something other than receipts, and the edit is refused.
  Money standing = 0;
  for (const data::Row& receipt : receipts) standing += receipt.get<std::int64_t>("amount");
  if (standing < excess) {
    throw DomainError("document.paid_above_total", "The credit applied is more than the new total");
  }
  const std::int64_t now = ctx.now();
  Money left = excess;
  for (const data::Row& receipt : receipts) {
    // Older receipts beyond the excess keep their original rows. An excess of zero reverses
    // nothing.
    if (left <= 0) break;
    const Money amount = receipt.get<std::int64_t>("amount");
    const Money take = std::min(amount, left);
    left -= take;
    // The amount of a posted payment is not updated in place. Reversing the original before its
    // copies are posted keeps the same money from standing twice.
    reversePayments(ctx, {receipt.get<std::string>("id")}, now);
    PaymentRow copy;
    copy.documentId = documentId;
    copy.partyId = receipt.get<std::string>("party_id");
    copy.direction = receipt.get<std::string>("direction");
    copy.methodId = receipt.get<std::optional<std::string>>("method_id");
    // The copies keep the day the money was received and its voucher; createdAt below is the
    // moment of the edit.
    copy.paidOn = receipt.get<std::string>("paid_on");
    copy.voucherNo = receipt.get<std::optional<std::string>>("voucher_no");
    copy.voucherDirection = receipt.get<std::optional<std::string>>("voucher_direction");
    copy.note = receipt.get<std::optional<std::string>>("note");
    copy.slipUri = receipt.get<std::optional<std::string>>("slip_uri");
    copy.repairJobId = receipt.get<std::optional<std::string>>("repair_job_id");
    copy.cctvProjectId = receipt.get<std::optional<std::string>>("cctv_project_id");
    copy.advanceOf = chainOf(receipt);
    copy.createdAt = now;
    // Skipped when the whole receipt is released, because postPayment refuses an amount of zero.
    if (amount > take) {
      copy.amount = amount - take;
      postPayment(ctx, copy);
    }
    // The same copy is reused for the released part, so the document's part must be posted before
    // the document is cleared.
    copy.documentId.reset();
    copy.amount = take;
    postPayment(ctx, copy);
  }
}

// Hands the documents area a callback, so that it decides the excess while the receipts are
// released here. The qualified call below is needed to reach that area's function instead of this
// one.
void updateIssuedDocument(data::OperationContext& ctx, const std::string& id,
                          const documents::DraftInput& input, std::optional<std::int64_t> version) {
  documents::IssuedEditOptions options;
  options.version = version;
  // Holds ctx by reference, so it must not be run after this call has returned.
  options.releaseExcess = [&ctx](const std::string& documentId, Money excess) {
    releaseExcessReceipts(ctx, documentId, excess);
  };
  documents::updateIssuedDocument(ctx, id, input, options);
}

// The order of the steps matters. If a bill of 1000 is paid in full and both the bill and its
// payment are lowered to 600, reversing the payment first leaves nothing paid, so the edit finds
// no excess to release. A throw in a later step relies on the caller's transaction to undo the
// earlier ones.
void editWithPayments(data::OperationContext& ctx, const std::string& id, const documents::DraftInput& input,
                      const PaymentChanges& changes, std::optional<std::int64_t> version) {
  auto& db = ctx.db();
  auto doc = db.get("SELECT type, party_id FROM document WHERE org_id = ?1 AND id = ?2 AND deleted_at IS NULL",
                    ctx.orgId(), id);
  if (!doc) throw DomainError("document.not_found", "Document " + id + " not found");
  // Taken before the edit, which may move the document to another party; step 4 needs to know.
  const std::string previousParty = doc->get<std::string>(1);

  // 1. The payments removed or edited: each one of this document's standing payments, named
  // once, reversed before the document changes.
  std::vector<std::string> named = changes.remove;
  // Removals and edits share one list, so a payment that is both removed and edited is caught as a
  // duplicate.
  for (const PaymentEdit& edit : changes.edit) named.push_back(edit.id);
  // Asked here only when existing payments are touched; added receipts alone do not trigger this
  // check.
  if (!named.empty()) ctx.requirePermission("payments.record");
  std::set<std::string> seen;
  // The rows as they were before reversal; step 4 fills the gaps in an edit from them.
  std::map<std::string, data::Row> reversed;
  for (const std::string& paymentId : named) {
    if (!seen.insert(paymentId).second) throw DomainError("payment.not_found", "A payment is changed twice");
  }
  for (const std::string& paymentId : named) {
    // The document is part of the condition because reversePayments checks just the payment and
    // the organization.
    auto paid = db.get(std::string("SELECT ") + kPaymentColumns +
                           " FROM payment WHERE id = ?1 AND document_id = ?2 AND reversed_at IS NULL",
                       paymentId, id);
    if (!paid) throw DomainError("payment.not_found", "Payment " + paymentId + " not found on this document");
    reversePayments(ctx, {paymentId}, ctx.now());
    reversed.emplace(paymentId, std::move(*paid));
  }

  // 2. The document itself; what was just reversed no longer counts as paid.
  updateIssuedDocument(ctx, id, input, version);

  // 3. Only a kind that takes payments takes them back.
  const std::string type = doc->get<std::string>(0);
  const std::string direction(directionOf(type));
  // Removing payments is still allowed for such a kind, as nothing has to be recorded again.
  if (direction.empty() && (!changes.edit.empty() || !changes.add.empty())) {
    throw DomainError("payment.document_not_payable",
                      "A " + std::string(documents::kindOf(type).title) + " does not take payments");
  }
  const bool sameParty =
      db.get("SELECT party_id FROM document WHERE id = ?1", id)->get<std::string>(0) == previousParty;

  // 4. Each edited payment recorded again under its voucher.
  for (const PaymentEdit& edit : changes.edit) {
    // Cannot miss: the ids of all edits went through the loop in step 1.
    const data::Row& was = reversed.at(edit.id);
    DocumentPayment payment;
    payment.documentId = id;
    payment.direction = direction;
    payment.kind = was.get<std::string>("kind") == "writeoff" ? "writeoff" : "receipt";
    payment.methodId = was.get<std::optional<std::string>>("method_id");
    payment.voucherNo = was.get<std::optional<std::string>>("voucher_no");
    payment.amount = edit.amount;
    payment.paidOn = edit.paidOn;
    // An edit without a note or slip keeps the old one.
    payment.note = edit.note ? edit.note : was.get<std::optional<std::string>>("note");
    payment.slipUri = edit.slipUri ? edit.slipUri : was.get<std::optional<std::string>>("slip_uri");
    // Cash handed over belongs to one amount. If 1000 was tendered for 500, it is kept while the
    // amount stays 500, but changing the amount to 600 without a new tendered value leaves it
    // unset.
    if (edit.tendered) {
      payment.tendered = edit.tendered;
    } else if (edit.amount == was.get<std::int64_t>("amount")) {
      payment.tendered = was.get<std::optional<std::int64_t>>("tendered");
    }
    payment.advanceOf = chainOf(was);
    // The job or project belongs to the former party, so a document moved to another party drops
    // these links.
    if (sameParty) {
      payment.repairJobId = was.get<std::optional<std::string>>("repair_job_id");
      payment.cctvProjectId = was.get<std::optional<std::string>>("cctv_project_id");
    }
    recordDocumentPayment(ctx, payment);
  }
  // 5. The new receipts.
  for (const IssuePayment& add : changes.add) {
    DocumentPayment payment;
    payment.documentId = id;
    payment.direction = direction;
    payment.amount = add.amount;
    payment.paidOn = add.paidOn;
    payment.note = add.note;
    payment.methodId = add.methodId;
    payment.slipUri = add.slipUri;
    payment.tendered = add.tendered;
    recordDocumentPayment(ctx, payment);
  }
}

}  // namespace vorn::areas::payments
