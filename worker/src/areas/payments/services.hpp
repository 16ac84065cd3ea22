// What other areas use of the payments area: the one ledger every payment row is written
// to (postPayment) and reversed in (reversePayments), and the services built on it that
// the till, returns, service work and imports call inside their own transactions: a
// document's balance, a payment on one document, a voucher over a party's open documents,
// advances applied to an invoice, issuing with payments, and cancelling a document that
// holds payments. Everything runs on the data worker thread, inside the caller's
// transaction; a refusal is a DomainError that the caller's rollback undoes whole.
//
// Payment rows are append-only (schema triggers refuse any other change): a correction
// reverses rows and writes new ones.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "data/money.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::payments {

using data::Money;

// --- The ledger ----------------------------------------------------------------------------

struct PaymentRow {
  std::optional<std::string> documentId;  // none for an advance
  std::string partyId;
  std::string direction;         // "in" or "out"
  std::string kind = "receipt";  // "receipt" or "writeoff"
  std::optional<std::string> methodId;
  Money amount = 0;
  std::string paidOn;
  std::optional<std::string> voucherNo;
  // Set only on an offset row: the voucher's direction when the row's own differs.
  std::optional<std::string> voucherDirection;
  std::optional<std::string> note;
  std::optional<std::string> slipUri;
  std::optional<std::string> repairJobId;
  std::optional<std::string> cctvProjectId;
  std::optional<std::string> advanceOf;
  std::optional<Money> tendered;
  std::int64_t createdAt = 0;
};

// Writes one row and answers its id. Every payment row of the shop is written here.
std::string postPayment(data::OperationContext& ctx, const PaymentRow& row);
// Sets reversed_at on rows that stand; "ledger.append_only" for a row already reversed.
void reversePayments(data::OperationContext& ctx, const std::vector<std::string>& ids,
                     std::int64_t at);

struct Balance {
  Money total = 0;
  Money paid = 0;  // payments and credit allocations that stand
  Money balance = 0;
};
Balance documentBalance(data::OperationContext& ctx, const std::string& documentId);

// --- One document --------------------------------------------------------------------------

struct DocumentPayment {
  std::string documentId;
  std::string direction;
  std::string kind = "receipt";
  Money amount = 0;
  std::string paidOn;
  std::optional<std::string> methodId;
  std::optional<std::string> voucherNo;
  std::optional<std::string> note;
  std::optional<std::string> slipUri;
  std::optional<std::string> advanceOf;
  std::optional<std::string> repairJobId;
  std::optional<std::string> cctvProjectId;
  std::optional<Money> tendered;
};
struct RecordedPayment {
  std::string paymentId;
  std::optional<std::string> advanceId;  // the part of a receipt above the balance
};
// A receipt or write-off on one issued document, for the document's own party; the part of
// a receipt above the balance is kept as the party's advance under the same voucher number.
RecordedPayment recordDocumentPayment(data::OperationContext& ctx, const DocumentPayment& payment);

// --- Vouchers ------------------------------------------------------------------------------

struct Allocation {
  std::string documentId;
  Money amount = 0;
};
struct VoucherInput {
  Money amount = 0;  // the whole sum handed over
  std::string paidOn;
  std::optional<std::string> methodId;
  std::optional<std::string> note;
  std::optional<std::string> slipUri;
  std::optional<std::vector<Allocation>> allocations;  // none: spread oldest first
};
struct RecordedVoucher {
  std::string voucherNo;
  std::string key;  // "v:" direction ":" number
  std::vector<std::string> rowIds;
};
// What an edited voucher's advance was taken for, kept on its new rows: on the advance, and
// on a row paying the very invoice of that repair job or CCTV project.
struct VoucherLinks {
  std::optional<std::string> repairJobId;
  std::optional<std::string> cctvProjectId;
  std::optional<std::string> advanceOf;
};
// One act of paying over the party's open documents, with purchase returns as offsets in an
// outgoing voucher and the rest as an advance. `voucherNo` keeps an edited voucher's number.
RecordedVoucher recordVoucher(data::OperationContext& ctx, const std::string& partyId,
                              const std::string& direction, const VoucherInput& input,
                              const std::optional<std::string>& voucherNo = std::nullopt,
                              const VoucherLinks& links = {});

// --- Reading vouchers -----------------------------------------------------------------------

// The standing receipts of one voucher, as the payments list groups them: "v:<direction>:
// <number>", or "p:<payment id>" for an old receipt without a number (numbered by its place
// among them). A credit note's refund is never a voucher.
struct StandingVoucher {
  std::string key;
  std::string number;
  std::string direction;  // the voucher's: "in" or "out"
  std::string partyId;
  std::string paidOn;                 // the first row's
  std::optional<std::string> method;  // the first row's method that has one, by name
  Money amount = 0;                   // an offset row counts negative
  Money advance = 0;                  // rows attached to no document
  struct Part {
    std::string documentId;
    std::optional<std::string> documentNumber;
    Money amount = 0;
    bool offset = false;
  };
  std::vector<Part> documents;  // in the order written
};
std::optional<StandingVoucher> readVoucher(data::OperationContext& ctx, const std::string& key);

// The keys of a party's newest vouchers of a direction, newest first (by paid date, then the
// latest row written, then key).
std::vector<std::string> latestVoucherKeys(data::OperationContext& ctx, const std::string& partyId,
                                           const std::string& direction, int count);

// A party's issued documents of the given types with something left to pay, oldest first
// (issue date, then creation, then id), each with what stands paid on it.
struct UnpaidDocument {
  std::string id;
  std::string type;
  std::optional<std::string> number;
  std::string issueDate;
  Money total = 0;
  Money paid = 0;
};
std::vector<UnpaidDocument> unpaidDocuments(data::OperationContext& ctx, const std::string& partyId,
                                            const std::vector<std::string>& types);

// --- Advances and the document lifecycle ---------------------------------------------------

// Applies the party's advances taken for the repair job or CCTV project an issued invoice
// belongs to, oldest first; answers how many advances were applied.
int applyJobAdvances(data::OperationContext& ctx, const std::string& invoiceId);

// A payment taken with the issue of a document.
struct IssuePayment {
  Money amount = 0;
  std::string paidOn;
  std::optional<std::string> note;
  std::optional<std::string> methodId;
  std::optional<std::string> slipUri;
  std::optional<Money> tendered;
};
// Issues the draft (documents::issueDocument, with the typed `number` when given), applies to
// an invoice the advances of the job it belongs to, then records each of `payments` on it,
// in `direction` (by default out for a purchase, else in); answers the number. With payments
// a re-priced total that differs from the stored one refuses ("document.total_changed").
std::string issueAndRecordPayments(data::OperationContext& ctx, const std::string& documentId,
                                   const std::optional<std::string>& number,
                                   const std::optional<std::string>& direction,
                                   const std::vector<IssuePayment>& payments);

// --- Editing issued documents -------------------------------------------------------------

// Takes `excess` of the document's standing receipts off it, newest first: each receipt
// touched is reversed, the part that still fits written again on the document and the rest
// kept as the party's advance. "document.paid_above_total" when the receipts do not reach
// the excess (the rest of what was paid is written off or credit allocated).
void releaseExcessReceipts(data::OperationContext& ctx, const std::string& documentId, Money excess);
// The edit of an issued document (documents' updateIssuedDocument) with receipts above the
// new total released. `version` is the one the page loaded; internal callers leave it out.
void updateIssuedDocument(data::OperationContext& ctx, const std::string& id, const nlohmann::json& input,
                          std::optional<std::int64_t> version = std::nullopt);

struct PaymentEdit {
  std::string id;
  Money amount = 0;
  std::string paidOn;
  std::optional<std::string> note;
  std::optional<std::string> slipUri;
  std::optional<Money> tendered;
};
struct PaymentChanges {
  std::vector<std::string> remove;
  std::vector<PaymentEdit> edit;
  std::vector<IssuePayment> add;
};
// The edit with the payments changed beside it: the named payments reversed first, the
// document edited, the edited ones recorded again and the new ones added.
void editWithPayments(data::OperationContext& ctx, const std::string& id, const nlohmann::json& input,
                      const PaymentChanges& changes, std::optional<std::int64_t> version = std::nullopt);

// Cancels (or deletes) an issued document after reversing its payments; with "advance"
// each receipt is kept as the party's advance, with "delete" the money is given up.
void voidWithPayments(data::OperationContext& ctx, const std::string& id, const std::string& reason,
                      const std::string& mode);
void deleteWithPayments(data::OperationContext& ctx, const std::string& id,
                        const std::optional<std::string>& mode);

}  // namespace vorn::areas::payments
