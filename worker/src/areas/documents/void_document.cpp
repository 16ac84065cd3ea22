// Voiding and deleting issued documents: what blocks a void, the void itself (stock
// movements voided through the stock ledger, never edited; a sales return's credit note
// with it) and the deleted mark. Runs in the caller's transaction on the worker thread.
#include <map>

#include "areas/documents/doc_kinds.hpp"
#include "areas/documents/service_hooks.hpp"
#include "areas/documents/services.hpp"
#include "areas/inventory/services.hpp"
#include "areas/partner_stock/services.hpp"
#include "data/display_format.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::documents {

using data::DomainError;
using data::Row;

namespace {

// The string comes in by value, so the swap works on a copy: "delivery_note" reads "delivery note"
// in a label while the caller's type keeps its underscore.
std::string typeText(std::string type) {
  for (char& c : type) {
    if (c == '_') c = ' ';
  }
  return type;
}

// The separator is added only once out holds text, so two labels read "A; B" and an empty list
// gives an empty string.
std::string joined(const std::vector<VoidBlocker>& blockers) {
  std::string out;
  for (const VoidBlocker& blocker : blockers) out += (out.empty() ? "" : "; ") + blocker.label;
  return out;
}

// Only an issued note counts, so a document without one, or whose note is already void, gives
// nullopt. Both findVoidBlockers and voidDocument ask here, so the note whose blockers are checked
// is also the note that gets voided.
std::optional<std::string> creditNoteOf(data::Database& db, const std::string& returnId) {
  auto note = db.get(
      "SELECT id FROM document WHERE source_document_id = ?1 AND type = 'credit_note' "
      "AND status = 'issued'",
      returnId);
  return note ? note->get<std::optional<std::string>>(0) : std::nullopt;
}

}  // namespace

// Gathers the blockers instead of throwing at the first, so that voidDocument can name them
// together in one message. The call to itself ends at a document that has no issued credit note
// made from it.
std::vector<VoidBlocker> findVoidBlockers(data::OperationContext& ctx, const std::string& id) {
  auto& db = ctx.db();
  std::vector<VoidBlocker> blockers;
  // A sales return is voided with its credit note, so what holds the note holds the return.
  if (auto note = creditNoteOf(db, id)) blockers = findVoidBlockers(ctx, *note);
  // Reversed payments are left out, so a payment stops holding the document once it is reversed.
  for (const Row& row : db.all(
           "SELECT id, amount, paid_on FROM payment WHERE document_id = ?1 AND reversed_at IS NULL "
           "ORDER BY paid_on, created_at, id",
           id)) {
    blockers.push_back({"payment", row.get<std::string>(0),
                        "Payment of " + data::formatMoneyText(row.get<std::int64_t>(1)) + " on " +
                            data::formatDateText(row.get<std::string>(2))});
  }
  // An allocation ties two documents together, so the id is looked for on both sides: as the
  // invoice that gets the credit and as the credit note that gives it.
  for (const Row& row :
       db.all("SELECT id, amount FROM credit_allocation WHERE reversed_at IS NULL "
              "AND (invoice_id = ?1 OR credit_note_id = ?1) ORDER BY created_at, id",
              id)) {
    blockers.push_back(
        {"credit_allocation", row.get<std::string>(0),
         "Credit note allocation of " + data::formatMoneyText(row.get<std::int64_t>(1))});
  }
  // Credit notes are excluded because the call above has already covered them; counted here, a
  // sales return's own note would block the return. Drafts and void documents do not block.
  for (const Row& row :
       db.all("SELECT id, type, number FROM document WHERE source_document_id = ?1 "
              "AND status = 'issued' AND type <> 'credit_note' AND deleted_at IS NULL "
              "ORDER BY created_at, id",
              id)) {
    const std::string type = row.get<std::string>(1);
    const std::string kind = isReturn(type)            ? "return"
                             : type == "delivery_note" ? "delivery_note"
                                                       : "derived_document";
    // A document without a number is labelled by its id. With number 12, a delivery note reads "12
    // (delivery note)".
    blockers.push_back({kind, row.get<std::string>(0),
                        row.get<std::optional<std::string>>(2).value_or(row.get<std::string>(0)) +
                            " (" + typeText(type) + ")"});
  }
  for (const Row& row : db.all(
           "SELECT id, claimed_on FROM warranty_claim WHERE document_id = ?1 AND outcome = 'open' "
           "ORDER BY claimed_on, created_at, id",
           id)) {
    blockers.push_back({"warranty_claim", row.get<std::string>(0),
                        "Open warranty claim of " + data::formatDateText(row.get<std::string>(1))});
  }
  return blockers;
}

// The refusals up to the stock check come before any write. The lot and owner checks run after the
// stock has been posted, so a refusal there depends on the caller's transaction being rolled back.
void voidDocument(data::OperationContext& ctx, const std::string& id, const std::string& reason) {
  auto& db = ctx.db();
  auto doc = db.get(
      "SELECT type, status, number FROM document WHERE org_id = ?1 AND id = ?2 AND deleted_at IS "
      "NULL",
      ctx.orgId(), id);
  if (!doc) throw DomainError("document.not_found", "Document " + id + " not found");
  const std::string type = doc->get<std::string>(0);
  const std::string status = doc->get<std::string>(1);
  const std::string name = doc->get<std::optional<std::string>>(2).value_or(id);
  // The permission depends on the document's type, so the row has to be read first; a missing
  // document is therefore reported as not found before any permission is asked for.
  ctx.requirePermission(permissionFor(type, DocAction::kVoid));
  if (status == "void") throw DomainError("document.void_immutable", name + " is already void");
  if (status != "issued")
    throw DomainError("document.not_issued", "Only an issued document can be voided");
  // A reason made only of spaces counts as none, and the trimmed text is what the document keeps.
  const std::string trimmed(data::trimSpace(reason));
  if (trimmed.empty())
    throw DomainError("document.reason_required", "A reason is required to void a document");
  // Voiding the note alone would leave its return issued, so the void has to start from the
  // return.
  if (type == "credit_note") {
    throw DomainError("credit.void_through_return",
                      "Void the sales return; its credit note is voided with it");
  }

  const std::vector<VoidBlocker> blockers = findVoidBlockers(ctx, id);
  const std::optional<std::string> creditNote =
      type == "sales_return" ? creditNoteOf(db, id) : std::nullopt;
  if (!blockers.empty()) {
    throw DomainError("document.blocked", name + " cannot be voided: " + joined(blockers));
  }

  // What a purchase or a sales return brought in must still be there to take away.
  std::vector<std::string> movements;
  // Sums the signed quantities of a product over its movements: +5 and -2 come to 3, and that net
  // is what the stock check compares.
  std::map<std::string, data::Quantity> byProduct;
  for (const Row& row :
       db.all("SELECT id, product_id, qty FROM stock_movement WHERE document_id = ?1 "
              "AND voided_at IS NULL ORDER BY created_at, id",
              id)) {
    movements.push_back(row.get<std::string>(0));
    byProduct[row.get<std::string>(1)] += row.get<std::int64_t>(2);
  }
  if ((type == "purchase" || type == "sales_return") && !inventory::allowsNegativeStock(ctx)) {
    for (const auto& [productId, qty] : byProduct) {
      // With a net of 10 brought in and 7 on hand the void is refused. A net of zero or less takes
      // nothing away when voided, so it passes.
      if (qty > 0 && qty > inventory::onHandOf(ctx, productId)) {
        throw DomainError("stock.insufficient", "Not enough stock on hand");
      }
    }
  }
  // Voiding a movement voids its batch and owner parts (schema triggers); an owner whose
  // units were taken since must not end short.
  std::vector<std::string> products;
  for (const auto& [productId, qty] : byProduct) products.push_back(productId);
  // Must be taken before postStock changes the stock, since checkOwnerShortfall needs the earlier
  // state afterwards.
  const partner_stock::OwnersBefore owners = partner_stock::ownersBefore(ctx, id, products);
  if (!movements.empty()) inventory::postStock(ctx, {movements, {}, false});
  inventory::undoSerialsOnVoid(ctx, id, "Document cancelled");
  inventory::checkDocumentLots(ctx, id);
  partner_stock::checkOwnerShortfall(ctx, owners);

  const std::int64_t now = ctx.now();
  // The note gets the same timestamp as the return, and its reason names the return instead of
  // repeating the user's words.
  if (creditNote) {
    db.run(
        "UPDATE document SET status = 'void', voided_at = ?2, void_reason = ?3, updated_at = ?2, "
        "version = version + 1 WHERE id = ?1",
        *creditNote, now, "Return " + name + " voided");
  }
  // The status is written before the hooks run, so a hook that reads the document finds it void.
  db.run(
      "UPDATE document SET status = 'void', voided_at = ?2, void_reason = ?3, updated_at = ?2, "
      "version = version + 1 WHERE id = ?1",
      id, now, trimmed);
  // Warranty covers, builds, repair jobs and CCTV projects let go of the document.
  runAfterVoidHooks(ctx, {id, type});
}

// Sets only the mark and keeps the row. It checks neither shop, status nor permission, so the
// caller must have done that.
void markDocumentDeleted(data::OperationContext& ctx, const std::string& id) {
  ctx.db().run(
      "UPDATE document SET deleted_at = ?2, updated_at = ?2, version = version + 1 WHERE id = ?1",
      id, ctx.now());
}

void deleteDocument(data::OperationContext& ctx, const std::string& id) {
  auto doc = ctx.db().get(
      "SELECT status FROM document WHERE org_id = ?1 AND id = ?2 AND deleted_at IS NULL",
      ctx.orgId(), id);
  if (!doc) throw DomainError("document.not_found", "Document " + id + " not found");
  // A draft is dropped without going through the void, so neither the void's blockers nor its
  // permission apply.
  if (doc->get<std::string>(0) == "draft") return dropDraftDocument(ctx, id);
  // The void comes first because voidDocument finds only documents without the deleted mark. Its
  // permission, blockers and errors therefore also apply to deleting, and if it throws, no mark is
  // set.
  voidDocument(ctx, id, "Deleted");
  markDocumentDeleted(ctx, id);
}

}  // namespace vorn::areas::documents
