// What other areas use of the documents area: drafts created, saved again and dropped, and
// a document read whole (and the numbers of numbering.hpp, which a restored record that
// is renumbered takes). The till, returns, recurring invoices, service work, imports and
// the editor create and change documents only through these. Each runs inside the caller's
// transaction on the worker thread, checks the permission of the document's kind through
// the context, and leaves the stored document as it was once the caller rolls back a
// failure.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/documents/doc_kinds.hpp"
#include "areas/documents/numbering.hpp"
#include "areas/documents/shapes.generated.hpp"
#include "areas/documents/taxes.hpp"
#include "data/money.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::documents {

// Every removed line (a draft saved again, an edit, a void) is checked against the stock
// movements that name it; without this index each check reads every movement. Made at
// every attach, beside the migrated schema, so a backup may carry it or not.
inline constexpr std::string_view kStockLineIndexSql =
    "CREATE INDEX IF NOT EXISTS stock_movement_document_line_idx ON stock_movement (document_line_id)";

// Every line an issue posts checks the product's stock on hand, the sum of its standing
// movements; this index holds what that sum reads, so it walks index entries instead of
// reading each movement's row. Made at every attach, as the index above.
inline constexpr std::string_view kOnHandIndexSql =
    "CREATE INDEX IF NOT EXISTS stock_movement_on_hand_idx ON stock_movement (product_id, voided_at, qty)";

// The client order walks the parties by their kept sort keys and reads each one's documents
// newest first; this index holds them in that order. Made at every attach, as the indexes
// above.
inline constexpr std::string_view kPartyDateIndexSql =
    "CREATE INDEX IF NOT EXISTS document_party_date_idx ON document (party_id, issue_date, created_at, id)";

// A document input held as JSON (made by a caller, or passed on from arguments declared
// `any`) read through the declared DraftInput: "worker.bad_args" naming the field when it is
// of another shape.
DraftInput draftInputOf(const nlohmann::json& input);
// A new draft from the page's document input; answers its id.
std::string createDraftDocument(data::OperationContext& ctx, const DraftInput& input);
// The total a draft of this input would have, checked as a new draft is (lines, party,
// products and taxes of the shop, the shop's tax rates); writes nothing.
data::Money draftTotal(data::OperationContext& ctx, const DraftInput& input);
// Saves a draft again: its header and totals replaced and all its lines written anew. The
// editor passes the version it loaded; a draft saved meanwhile refuses ("document.changed").
// Callers that hold no loaded copy (recurring invoices, the till, imports) leave it out.
void updateDraftDocument(data::OperationContext& ctx, const std::string& id, const DraftInput& input,
                         std::optional<std::int64_t> version = std::nullopt);
// The `version` a command's arguments carry, none when absent or null.
std::optional<std::int64_t> versionArg(const nlohmann::json& args);
// "document.changed" when the version the page loaded is not the stored one.
void checkLoadedVersion(std::int64_t stored, std::optional<std::int64_t> loaded);
// Deletes a draft with its lines; a repair job or CCTV project whose invoice it was lets go.
void dropDraftDocument(data::OperationContext& ctx, const std::string& id);
// The document with its lines (by line_no), each with its taxes; "document.not_found" for
// a document of another shop or one that was deleted.
nlohmann::json readDocument(data::OperationContext& ctx, const std::string& id);

// A return's quantities per source line, added up, against what the issued returns of its
// kind already took of each (leaving out `self`, the return being saved): "return.invalid_qty"
// for a quantity not above 0, "return.unknown_line" for a source line that no longer exists,
// "return.exceeds_sold" past the quantity sold. Issuing runs it; every save of a return runs
// it too, drafts included, so a draft never holds more than is left.
void checkReturnedLines(data::OperationContext& ctx, const std::string& type, const DraftInput& input,
                        const std::string* self);

// --- Issuing -----------------------------------------------------------------------------

struct IssueOptions {
  // A number the user typed; otherwise the draft's planned number, else the next of its kind.
  std::optional<std::string> number;
  // Set when the caller takes money with the issue: the bill was shown with the stored
  // total, so a re-priced total that differs refuses ("document.total_changed") instead of
  // charging a sum nobody saw.
  bool keepStoredTotal = false;
};

// The one issue path: turns a draft into a numbered document in the caller's transaction
// (re-price, number, stock, commission, a sales return's credit note) and answers its
// number; the money side applies a job's advances after it. Any failure leaves the draft,
// its sequence and the stock as they were once the caller rolls back.
std::string issueDocument(data::OperationContext& ctx, const std::string& id, const IssueOptions& options = {});

// --- Voiding and deleting ----------------------------------------------------------------

struct VoidBlocker {
  std::string kind;  // payment, credit_allocation, return, delivery_note, derived_document, warranty_claim
  std::string id;
  std::string label;
};
// What keeps a document from being voided, in the order the user sees them; a sales
// return's list starts with what holds its credit note.
std::vector<VoidBlocker> findVoidBlockers(data::OperationContext& ctx, const std::string& id);
// Voids an issued document: its stock movements voided through the stock ledger, a sales
// return's credit note with it. Refuses while anything depends on it.
void voidDocument(data::OperationContext& ctx, const std::string& id, const std::string& reason);
// A draft is dropped; an issued document is voided with the reason "Deleted" and marked
// deleted.
void deleteDocument(data::OperationContext& ctx, const std::string& id);
// Marks a void document deleted (the one change a void document accepts).
void markDocumentDeleted(data::OperationContext& ctx, const std::string& id);

// --- Service work ------------------------------------------------------------------------

// What builds, warranty covers, repair jobs and CCTV projects do when a document is issued,
// edited or voided. Documents cannot use those areas, so each of them fills its own slot at
// every attach; documents run every filled slot in the order of ServiceArea, inside the
// caller's transaction, so a hook that throws takes the issue, edit or void back with it.
// Every issuer passes through issueDocument, so the till, the editor, recurring invoices and
// returns all run them.
enum class ServiceArea { kWarranty, kBuilds, kRepairs, kCctv };

struct ServiceDocument {
  std::string id;
  std::string type;  // invoice, estimate, sales_return, ...
};

struct ServiceHooks {
  // Before a draft is numbered and its stock posted (a refusal keeps it a draft).
  void (*beforeIssue)(data::OperationContext& ctx, const ServiceDocument& doc) = nullptr;
  // After the document is issued, its stock posted and its serial numbers sold.
  void (*afterIssue)(data::OperationContext& ctx, const ServiceDocument& doc) = nullptr;
  // After an issued document's lines and stock were rewritten in place.
  void (*afterEdit)(data::OperationContext& ctx, const ServiceDocument& doc) = nullptr;
  // After the document (and a sales return's credit note) is marked void.
  void (*afterVoid)(data::OperationContext& ctx, const ServiceDocument& doc) = nullptr;
};

// Called by each service-work area at every attach; the same functions each time.
void fillServiceHooks(ServiceArea area, const ServiceHooks& hooks);

// --- Editing issued documents ------------------------------------------------------------

struct IssuedEditOptions {
  // The version the editor loaded (see updateDraftDocument).
  std::optional<std::int64_t> version;
  // Takes receipts off the document when its new total falls below what was paid: the money
  // side turns the excess into the party's advance. Unset, such an edit refuses
  // ("document.paid_above_total").
  std::function<void(const std::string& documentId, data::Money excess)> releaseExcess;
};
// An issued document edited in place: it keeps its number and stays issued, while its
// stock is voided through the stock ledger and posted afresh, its lines rewritten (kept
// lines keep their ids) and its commission rows brought in line, a sales return's credit
// note following it. Refuses what would break the records that already hold it: a changed
// party once anything is tied to it, a line taken further, a total below what was written
// off or, for a return, below the credit its note already gave.
void updateIssuedDocument(data::OperationContext& ctx, const std::string& id, const DraftInput& input,
                          const IssuedEditOptions& options = {});
// The same from an input held as JSON, read through draftInputOf.
void updateIssuedDocument(data::OperationContext& ctx, const std::string& id, const nlohmann::json& input,
                          const IssuedEditOptions& options = {});

// --- Conversion and delivery notes ------------------------------------------------------

// A draft of the kind an issued estimate or order becomes, continuing its lines: no `lines`
// takes everything left, else the chosen quantities of the source's lines. Answers its id.
std::string makeDraftFromSource(data::OperationContext& ctx, const std::string& sourceId,
                                const std::optional<std::vector<ChosenLine>>& lines);
// A delivery note draft for the chosen quantities of an issued invoice's lines; its id.
std::string makeDeliveryNote(data::OperationContext& ctx, const std::string& invoiceId,
                             const std::optional<std::vector<ChosenLine>>& lines);
// "void", "open", "partial", "completed", "invoiced" or the status marked by hand.
std::string orderProgressStatus(data::OperationContext& ctx, const std::string& id);

// --- Commission --------------------------------------------------------------------------

struct CommissionDraft {
  std::string staffId;
  std::string kind;   // "percent" or "amount"
  std::string value;  // as typed: a percent with up to two decimals, or an amount
  bool payNow = false;
};
// A percentage commission is at most 100 percent, in basis points.
inline constexpr std::int64_t kCommissionPercentMaxBp = 10000;

// Whether the shop reckons commission on the discounted sale (its `commissionMethod`).
bool commissionDiscounted(data::OperationContext& ctx);
// What a commission is reckoned on: the amount (an invoice's subtotal, a line's amount), less
// the discount under the discounted method, never below 0.
data::Money commissionBase(bool discounted, data::Money amount, data::Money discount);
// What a commission comes to: a percentage (basis points) of the base with money rounding,
// or the fixed amount itself.
data::Money commissionAmount(std::string_view kind, std::int64_t value, data::Money base);
// "commission.invalid_value" for a value not above 0, "commission.percent_too_high" above
// 100 percent, "commission.amount_too_high" for a fixed amount above the base.
void checkCommissionValue(std::string_view kind, std::int64_t value, data::Money base);
// True while a pay run that is not void lists the commission among those it paid.
bool commissionHeldByPayRun(data::OperationContext& ctx, const std::string& commissionId);

struct SavedCommission {
  std::string id;
  data::Money amount = 0;  // what it comes to now
};
// Saves the invoice's own commission: agent, kind and value (sales.create). The invoice must
// be one of the shop's, not deleted and not void; the agent a staff member, active unless
// already the agent; a new commission needs the feature on. An existing one may not drop
// below what was paid, nor change agent while a pay run holds it. Leaves the paid amount.
SavedCommission saveInvoiceCommission(data::OperationContext& ctx, const std::string& invoiceId,
                                      const std::string& staffId, const std::string& kind,
                                      std::int64_t value);
// Saves the invoice's own commission from the editor's draft; "commission.paid" while the
// existing one is partly paid. With payNow (commission.manage) the whole amount is paid.
void setInvoiceCommission(data::OperationContext& ctx, const std::string& invoiceId, const CommissionDraft& draft);
// Brings the line commissions of an issued invoice in line with its service lines. A line
// commission a pay run holds keeps its agent ("payroll.commission_linked").
void syncInvoiceCommission(data::OperationContext& ctx, const std::string& invoiceId);
// Removes the invoice's own commission; "commission.paid" while it is partly paid.
void removeInvoiceCommission(data::OperationContext& ctx, const std::string& invoiceId);
// "commission.paid" when a commission of one of these lines has something paid.
void checkCommissionUnpaid(data::OperationContext& ctx, const std::vector<std::string>& lineIds);

// --- Lists ---------------------------------------------------------------------------------

// The documents of one `type` with the optional filters of a list (`status` code, `partyId`,
// `productId`, `from`, `to`, `search`, `today`, `paymentStatus`), newest issue date first
// then newest creation then id, at most `limit` rows; each row as a list row (paid,
// balance, paymentStatus, overdue, progress).
nlohmann::json documentListRows(data::OperationContext& ctx, const nlohmann::json& filters);
// The documents that are not deleted, of the optional `type`, `status` and `partyId`, newest
// created first (creation time, then id).
nlohmann::json documentsOf(data::OperationContext& ctx, const nlohmann::json& filters);
// A party's issued estimates, sale orders or purchase orders (`type`) still open: progress
// "open" or "partial" as the lists show it; oldest issue date first. Reads only and checks no
// permission: the caller answers for who may see them (the party insight shows them to
// whoever may open the party, as the party's statement shows its purchases).
struct OpenDocument {
  std::string id;
  std::string issueDate;
  data::Money total = 0;
};
std::vector<OpenDocument> openDocumentsOf(data::OperationContext& ctx, const std::string& type,
                                          const std::string& partyId);

}  // namespace vorn::areas::documents
