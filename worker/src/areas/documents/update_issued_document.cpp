// updateIssuedDocument: an issued document edited in place. It keeps its number and stays
// issued; what issuing derived from its lines (stock movements, commission rows, a sales
// return's credit note) is taken back and done again. Runs in the caller's transaction on
// the worker thread: any refusal, at any step, leaves everything as it was once the caller
// rolls back.
#include <map>
#include <set>

#include "areas/documents/doc_kinds.hpp"
#include "areas/documents/drafts.hpp"
#include "areas/documents/service_hooks.hpp"
#include "areas/documents/services.hpp"
#include "areas/documents/update_issued_steps.hpp"
#include "areas/inventory/services.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::documents {

using data::DomainError;
using data::Row;
using nlohmann::json;

namespace {

std::string nameOf(const Row& doc, const std::string& id) {
  return doc.get<std::optional<std::string>>("number").value_or(id);
}

// Once money, a source or a later document is tied to a document, its party stays: each of
// those records names the party the document had.
void checkPartyChange(data::Database& db, const std::string& id, const Row& doc) {
  if (db.get("SELECT 1 FROM repair_job WHERE invoice_document_id = ?1", id)) {
    throw DomainError("repair.party_locked", "This invoice belongs to a repair job, so its customer cannot change");
  }
  if (db.get("SELECT 1 FROM cctv_project WHERE invoice_document_id = ?1", id)) {
    throw DomainError("cctv.party_locked", "This invoice belongs to a CCTV project, so its customer cannot change");
  }
  const bool tied =
      doc.get<std::optional<std::string>>("source_document_id").has_value() ||
      db.get("SELECT 1 FROM payment WHERE document_id = ?1 AND reversed_at IS NULL LIMIT 1", id) ||
      db.get("SELECT 1 FROM credit_allocation WHERE reversed_at IS NULL AND (invoice_id = ?1 OR credit_note_id = ?1) "
             "LIMIT 1",
             id) ||
      db.get("SELECT 1 FROM document WHERE source_document_id = ?1 AND status <> 'void' AND deleted_at IS NULL "
             "LIMIT 1",
             id);
  if (tied) throw DomainError("document.party_locked", "The party of " + nameOf(doc, id) + " cannot change");
}

// A line carried into other documents (returns, delivery notes, conversions) cannot go, nor
// fall below the most any one kind of document carries from it.
void checkLinesTakenFurther(data::Database& db, const std::vector<StoredLine>& stored,
                            const std::map<std::string, data::Quantity>& keptQty) {
  for (const StoredLine& line : stored) {
    auto kept = keptQty.find(line.id);
    if (kept == keptQty.end()) {
      if (db.get("SELECT 1 FROM document_line WHERE source_line_id = ?1 LIMIT 1", line.id)) {
        throw DomainError("document.line_in_use", line.description + " was taken further and cannot be removed",
                          line.description);
      }
      continue;
    }
    const data::Quantity carried =
        db.get("SELECT coalesce(max(carried), 0) FROM (SELECT sum(l.qty) AS carried FROM document_line l "
               "JOIN document d ON d.id = l.document_id WHERE l.source_line_id = ?1 "
               "AND d.status IN ('draft', 'issued') AND d.deleted_at IS NULL GROUP BY d.type)",
               line.id)
            ->get<std::int64_t>(0);
    if (kept->second < carried) {
      throw DomainError("document.qty_below_used", line.description + " cannot go below what was taken further",
                        line.description);
    }
  }
}

// A delivery note made from an invoice carries whole units of the invoice's lines, never
// more than the other delivery notes leave.
void checkDeliveryNoteLines(data::Database& db, const std::string& id, const std::string& invoiceId,
                            const DocumentInput& input) {
  std::map<std::string, data::Quantity> asked;
  for (const LineInput& line : input.lines) {
    if (!line.sourceLineId) {
      throw DomainError("document.invalid_source", "Every line of a delivery note comes from the invoice");
    }
    if (!db.get("SELECT 1 FROM document_line WHERE id = ?1 AND document_id = ?2", *line.sourceLineId, invoiceId)) {
      throw DomainError("document.invalid_source", "The line does not belong to this invoice");
    }
    asked[*line.sourceLineId] += line.qty.value;
  }
  for (const auto& [sourceLineId, qty] : asked) {
    if (qty <= 0) {
      throw DomainError("document.invalid_quantity", "Enter a quantity more than 0");
    }
    const data::Quantity left =
        db.get("SELECT s.qty - coalesce((SELECT sum(l.qty) FROM document_line l JOIN document d ON d.id = "
               "l.document_id WHERE l.source_line_id = s.id AND d.type = 'delivery_note' AND d.status IN "
               "('draft', 'issued') AND d.deleted_at IS NULL AND d.id <> ?2), 0) FROM document_line s WHERE s.id = ?1",
               sourceLineId, id)
            ->get<std::int64_t>(0);
    if (qty > left) throw DomainError("document.exceeds_source", "More than is left on the invoice");
  }
}

std::optional<std::string> issuedCreditNoteOf(data::Database& db, const std::string& returnId) {
  auto note = db.get(
      "SELECT id FROM document WHERE source_document_id = ?1 AND type = 'credit_note' AND status = 'issued' "
      "AND deleted_at IS NULL",
      returnId);
  return note ? std::optional(note->get<std::string>(0)) : std::nullopt;
}

// 1, 2. The document as it stands: only a standing issued document, a credit note only
// through its return, and only at the version the editor loaded.
Row loadEditableIssued(data::OperationContext& ctx, const std::string& id, const IssuedEditOptions& options) {
  auto doc = ctx.db().get(
      "SELECT id, type, status, number, party_id, issue_date, is_pos, source_document_id, version "
      "FROM document WHERE org_id = ?1 AND id = ?2 AND deleted_at IS NULL",
      ctx.orgId(), id);
  if (!doc) throw DomainError("document.not_found", "Document " + id + " not found");
  const std::string type = doc->get<std::string>("type");
  ctx.requirePermission(permissionFor(type, DocAction::kEditIssued));
  const std::int64_t version = doc->get<std::int64_t>("version");
  const std::string status = doc->get<std::string>("status");
  if (status == "void") throw DomainError("document.void_immutable", nameOf(*doc, id) + " is cancelled");
  if (status != "issued") throw DomainError("document.not_issued", id + " is not issued");
  if (type == "credit_note") {
    throw DomainError("credit.edit_through_return", "A credit note follows its sales return");
  }
  checkLoadedVersion(version, options.version);
  return *doc;
}

// 3, 4. The input, keeping the stored kind and source.
DocumentInput editedInputOf(const Row& doc, const DraftInput& value) {
  DocumentInput input = documentInputOf(value);
  data::parseIsoDate(input.issueDate);
  if (input.lines.empty()) throw DomainError("document.no_lines", "A document needs at least one line");
  checkLineValues(input);
  input.type = doc.get<std::string>("type");
  input.sourceDocumentId = doc.get<std::optional<std::string>>("source_document_id");
  if (!value.isPos) input.isPos = doc.get<bool>("is_pos");
  return input;
}

// 9. The source, with this document's own lines left out of what others carry.
void checkEditedSource(data::OperationContext& ctx, const std::string& id, const DocumentInput& input) {
  const std::string& type = input.type;
  checkDocumentSource(ctx, input, &id);
  if (isReturn(type)) {
    std::vector<StoredLine> returning;
    for (const LineInput& line : input.lines) {
      returning.push_back({"", line.productId, line.sourceLineId, line.qty.value, line.rate.value, line.description});
    }
    checkReturnedLines(ctx, type, returning, &id);
  }
  if (type == "delivery_note" && input.sourceDocumentId) {
    checkDeliveryNoteLines(ctx.db(), id, *input.sourceDocumentId, input);
  }
}

// 10. What the document held, so that references it already used may stay though archived.
PreviousState previousStateOf(data::Database& db, const std::string& previousParty,
                              const std::vector<StoredLine>& stored) {
  PreviousState previous;
  previous.partyId = previousParty;
  for (const StoredLine& line : stored) {
    PreviousState::Line& entry = previous.lines[line.id];
    entry.productId = line.productId;
    for (const Row& tax : db.all("SELECT tax_id FROM document_line_tax WHERE line_id = ?1", line.id)) {
      entry.taxIds.insert(tax.get<std::string>(0));
    }
  }
  return previous;
}

// 11. Money already on the document: never below what was written off; above the new
// total, released by the money side when it can (the one write before the edit proper).
void checkPaidAgainstTotal(data::Database& db, const std::string& id, const DocumentTotals& totals,
                           const IssuedEditOptions& options) {
  const data::Money paid =
      db.get("SELECT coalesce((SELECT sum(amount) FROM payment WHERE document_id = ?1 AND reversed_at IS NULL), 0) "
             "+ coalesce((SELECT sum(amount) FROM credit_allocation WHERE invoice_id = ?1 AND reversed_at IS NULL), 0)",
             id)
          ->get<std::int64_t>(0);
  const data::Money writtenOff =
      db.get("SELECT coalesce(sum(amount), 0) FROM payment WHERE document_id = ?1 AND kind = 'writeoff' "
             "AND reversed_at IS NULL",
             id)
          ->get<std::int64_t>(0);
  if (totals.total < writtenOff) {
    throw DomainError("document.writeoff_above_total", "The amount written off is more than the new total");
  }
  if (totals.total < paid) {
    if (!options.releaseExcess) {
      throw DomainError("document.paid_above_total", "The credit applied is more than the new total");
    }
    options.releaseExcess(id, paid - totals.total);
  }
}

// 12. A return's credit note, which cannot have given more than the new total.
std::optional<std::string> creditNoteWithin(data::Database& db, const std::string& id, const std::string& type,
                                            const DocumentTotals& totals) {
  const std::optional<std::string> creditNote = type == "sales_return" ? issuedCreditNoteOf(db, id) : std::nullopt;
  if (creditNote) {
    const data::Money used =
        db.get("SELECT coalesce((SELECT sum(amount) FROM payment WHERE document_id = ?1 AND reversed_at IS NULL), 0) "
               "+ coalesce((SELECT sum(amount) FROM credit_allocation WHERE credit_note_id = ?1 AND reversed_at IS "
               "NULL), 0)",
               *creditNote)
            ->get<std::int64_t>(0);
    if (used > totals.total) {
      throw DomainError("credit.below_used", "The credit already used is more than the new total");
    }
  }
  return creditNote;
}

// The products of the stored lines and of the edited ones: whose stock the edit moves.
std::set<std::string> productsOfEdit(const std::vector<StoredLine>& stored, const DocumentInput& input) {
  std::set<std::string> products;
  for (const StoredLine& line : stored) {
    if (line.productId) products.insert(*line.productId);
  }
  for (const LineInput& line : input.lines) {
    if (line.productId) products.insert(*line.productId);
  }
  return products;
}

// 14. Stock on hand before the edit, then the document's movements voided through the
// ledger, letting go of their lines. Answers what each product had on hand.
std::map<std::string, data::Quantity> voidDocumentStock(data::OperationContext& ctx, const std::string& id,
                                                        const std::set<std::string>& products) {
  std::map<std::string, data::Quantity> onHandBefore;
  for (const std::string& productId : products) onHandBefore.emplace(productId, 0);
  for (auto& [productId, qty] : onHandBefore) qty = inventory::onHandOf(ctx, productId);
  inventory::StockPosting voids;
  voids.unlinkVoidedLines = true;
  for (const Row& row : ctx.db().all("SELECT id FROM stock_movement WHERE document_id = ?1 AND voided_at IS NULL "
                                     "ORDER BY created_at, id",
                                     id)) {
    voids.voids.push_back(row.get<std::string>(0));
  }
  if (!voids.voids.empty()) inventory::postStock(ctx, voids);
  return onHandBefore;
}

// What each line of the document enters: product, quantity, owner and batch, by line id.
std::map<std::string, std::string> enteredByLine(data::Database& db, const std::string& id) {
  std::map<std::string, std::string> entered;
  for (const Row& row : db.all("SELECT id, json_array(product_id, qty, partner_id, batch_no, batch_expiry_on, "
                               "batch_made_on) FROM document_line WHERE document_id = ?1",
                               id))
    entered.emplace(row.get<std::string>(0), row.get<std::string>(1));
  return entered;
}

// 16. The header, as a draft save writes it, while nobody else changed it since it was read.
void writeEditedHeader(data::OperationContext& ctx, const std::string& id, const DocumentInput& input,
                       const DocumentTotals& totals, std::int64_t version) {
  const StoredHeader header = storedHeader(input);
  const data::RunResult updated = ctx.db().run(
      "UPDATE document SET party_id = @party, issue_date = @issue, due_date = @due, is_pos = @pos, "
      "subtotal = @subtotal, discount_total = @discount, taxable_total = @taxable, inclusive_tax_total = "
      "@inclusive, exclusive_tax_total = @exclusive, withholding_total = @withholding, shipping = @shipping, "
      "adjustment = @adjustment, total = @total, discount_level = @level, discount_kind = @dkind, "
      "discount_value = @dvalue, note = @note, terms = @terms, head_note = @head, foot_note = @foot, "
      "custom_values = @custom, signature = @signature, images = @images, image_show_on_pdf = @show, "
      "image_size = @size, image_description = @description, ship_to = @shipTo, hide_ship_to = @hideShipTo, "
      "updated_at = @now, version = version + 1 WHERE id = @id AND version = @version",
      [&] {
        data::Named params = documentRowParams(ctx, id, input, totals, header, ctx.currentStaffId());
        params.values.emplace_back("version", data::Param(version));
        return params;
      }());
  if (updated.changes == 0) {
    throw DomainError("document.changed", "This document was changed meanwhile. Open it again to see the changes.");
  }
}

// 17. Serial numbers re-applied: an invoice's held serials still chosen are sold on their
// line again and the others go back to stock, a purchase's typed serials are reconciled
// with what it received, a return's effects are applied again.
void reapplyEditedSerials(data::OperationContext& ctx, const std::string& id, const DocumentInput& input,
                          const std::vector<std::string>& lineIds, const inventory::HeldSerials& held) {
  const std::string& type = input.type;
  std::vector<inventory::EditedLine> edited;
  for (std::size_t i = 0; i < lineIds.size() && i < input.lines.size(); ++i) {
    inventory::EditedLine line;
    line.lineId = lineIds[i];
    line.previousLineId = input.lines[i].lineId;
    // The serials chosen on the line (an invoice's picks) or typed on it (a purchase's
    // whole list), as the editor sends them back.
    if (type == "purchase") {
      line.serials = input.lines[i].serials;
    } else if (type == "invoice") {
      line.serialIds = input.lines[i].serialIds;
    } else if (input.lines[i].lineId) {
      // A return's kept line takes the serials it now names; its effects are applied
      // again from the links.
      ctx.db().run("DELETE FROM document_line_serial WHERE line_id = ?1", lineIds[i]);
      linkSerials(ctx, lineIds[i], input.lines[i]);
    }
    edited.push_back(std::move(line));
  }
  inventory::reapplySerialsAfterEdit(ctx, id, held, edited);
}

// 18. The stock posted afresh, a purchase's lines entered as before posted again unchanged;
// what a purchase or a return brought in must not have gone below nothing where it was not
// already.
void repostEditedStock(data::OperationContext& ctx, const std::string& id, const DocumentInput& input,
                       const std::map<std::string, std::string>& enteredBefore,
                       const std::map<std::string, data::Quantity>& onHandBefore,
                       const partner_stock::OwnersBefore& owners) {
  const std::string& type = input.type;
  const std::set<std::string> unchanged = linesEnteredAlike(enteredBefore, enteredByLine(ctx.db(), id));
  postDocumentStock(ctx, id, type, input.issueDate, storedLines(ctx.db(), id), owners.lines, unchanged);
  if ((type == "purchase" || type == "sales_return") && !inventory::allowsNegativeStock(ctx)) {
    for (const auto& [productId, before] : onHandBefore) {
      const data::Quantity now = inventory::onHandOf(ctx, productId);
      if (now < 0 && now < before) throw DomainError("stock.insufficient", "Not enough stock on hand");
    }
  }
  inventory::checkDocumentLots(ctx, id);
  partner_stock::checkOwnerShortfall(ctx, owners);
}

// 20. A sales return's credit note follows its new date and totals.
void followReturn(data::OperationContext& ctx, const std::string& id, const std::string& creditNote) {
  ctx.db().run(
      "UPDATE document SET (issue_date, subtotal, discount_total, taxable_total, inclusive_tax_total, "
      "exclusive_tax_total, withholding_total, adjustment, total) = (SELECT issue_date, subtotal, "
      "discount_total, taxable_total, inclusive_tax_total, exclusive_tax_total, withholding_total, adjustment, "
      "total FROM document WHERE id = ?1), updated_at = ?3, version = version + 1 WHERE id = ?2",
      id, creditNote, ctx.now());
}

}  // namespace

IssuedLineMatch matchIssuedLines(const std::vector<StoredLine>& stored, const std::vector<LineInput>& lines) {
  IssuedLineMatch match;
  std::set<std::string> storedIds;
  for (const StoredLine& line : stored) storedIds.insert(line.id);
  for (const LineInput& line : lines) {
    if (!line.lineId) continue;
    if (!storedIds.contains(*line.lineId) || !match.keptIds.insert(*line.lineId).second) {
      throw DomainError("document.invalid_reference", "The line does not belong to this document");
    }
    match.keptQty[*line.lineId] += line.qty.value;
  }
  for (const StoredLine& line : stored) {
    if (!match.keptIds.contains(line.id)) match.dropped.push_back(line.id);
  }
  return match;
}

std::set<std::string> linesEnteredAlike(const std::map<std::string, std::string>& before,
                                        const std::map<std::string, std::string>& after) {
  std::set<std::string> alike;
  for (const auto& [lineId, entry] : after) {
    auto was = before.find(lineId);
    if (was != before.end() && was->second == entry) alike.insert(was->first);
  }
  return alike;
}

void updateIssuedDocument(data::OperationContext& ctx, const std::string& id, const json& value,
                          const IssuedEditOptions& options) {
  updateIssuedDocument(ctx, id, draftInputOf(value), options);
}

void updateIssuedDocument(data::OperationContext& ctx, const std::string& id, const DraftInput& value,
                          const IssuedEditOptions& options) {
  auto& db = ctx.db();
  const Row doc = loadEditableIssued(ctx, id, options);
  const std::int64_t version = doc.get<std::int64_t>("version");
  const DocumentInput input = editedInputOf(doc, value);
  const std::string& type = input.type;

  // 5. The party.
  const std::string previousParty = doc.get<std::string>("party_id");
  if (input.partyId != previousParty) checkPartyChange(db, id, doc);

  // 6. The stored lines the input continues, each at most once; 7, 8. what the dropped and
  // kept lines already carry elsewhere.
  const std::vector<StoredLine> stored = storedLines(db, id);
  const IssuedLineMatch match = matchIssuedLines(stored, input.lines);
  checkCommissionUnpaid(ctx, match.dropped);
  checkLinesTakenFurther(db, stored, match.keptQty);

  checkEditedSource(ctx, id, input);

  // 10. References and totals: what the document already used may stay though archived.
  const PreviousState previous = previousStateOf(db, previousParty, stored);
  std::vector<TotalsTax> taxes = checkDocumentReferences(ctx, input, &previous);
  const DocumentTotals totals = computeDocumentTotals(totalsInputOf(input, std::move(taxes)));

  checkPaidAgainstTotal(db, id, totals, options);
  const std::optional<std::string> creditNote = creditNoteWithin(db, id, type, totals);

  // The stock owners' holdings, and the owners and lots each line took, before the serials
  // let go of their lines and the movements are voided.
  const bool movesStock = isStockKind(type);
  const std::set<std::string> products = movesStock ? productsOfEdit(stored, input) : std::set<std::string>{};
  partner_stock::OwnersBefore owners;
  if (movesStock) owners = partner_stock::ownersBefore(ctx, id, {products.begin(), products.end()});
  // 13. The serial numbers of the stored lines, held for re-linking once the lines are
  // written anew (a return's serial effects are undone here).
  const inventory::HeldSerials held = inventory::holdSerialsForEdit(ctx, id);
  const std::map<std::string, data::Quantity> onHandBefore =
      movesStock ? voidDocumentStock(ctx, id, products) : std::map<std::string, data::Quantity>{};

  // 15. The lines; what each purchase line entered before, to tell the lines posted again
  // unchanged.
  const std::map<std::string, std::string> enteredBefore =
      type == "purchase" ? enteredByLine(db, id) : std::map<std::string, std::string>{};
  std::vector<std::string> orderedIds;
  for (const StoredLine& line : stored) orderedIds.push_back(line.id);
  const std::vector<std::string> lineIds = rewriteLines(ctx, id, orderedIds, match.keptIds, input, totals);

  writeEditedHeader(ctx, id, input, totals, version);
  reapplyEditedSerials(ctx, id, input, lineIds, held);
  // Batch picks were written with the lines; the batch-tracking rule of a save holds.
  checkBatchTracking(ctx, input);
  if (movesStock) repostEditedStock(ctx, id, input, enteredBefore, onHandBefore, owners);

  // 19. An invoice's line commissions follow its lines; warranty covers and builds are
  // rebuilt by service work.
  if (type == "invoice") syncInvoiceCommission(ctx, id);
  if (creditNote) followReturn(ctx, id, *creditNote);
  runAfterEditHooks(ctx, {id, type});
}

}  // namespace vorn::areas::documents
