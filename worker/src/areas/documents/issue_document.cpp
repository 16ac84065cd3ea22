// issueDocument: the one path from a draft to a numbered document, with its stock posting
// and, for a sales return, its credit note. Runs in the caller's transaction on the worker
// thread; every step may refuse, and the caller's rollback then leaves the draft, its
// number sequence and the stock as they were.
#include <algorithm>
#include <map>
#include <set>

#include "areas/documents/doc_kinds.hpp"
#include "areas/documents/drafts.hpp"
#include "areas/documents/numbering.hpp"
#include "areas/documents/service_hooks.hpp"
#include "areas/documents/services.hpp"
#include "areas/documents/taxes.hpp"
#include "areas/inventory/services.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::documents {

using data::DomainError;
using data::Row;

namespace {

// A missing kind means no discount at all, whatever value the row holds. Any kind other than
// "percent" is read as a fixed amount.
std::optional<Discount> storedDiscount(const std::optional<std::string>& kind, std::int64_t value) {
  if (!kind) return std::nullopt;
  return Discount{*kind == "percent" ? DiscountKind::kPercent : DiscountKind::kAmount,
                  InputNumber::of(value)};
}

// Walking the map yields the pairs in tax id order, whatever order the rates were stored in, so
// repeated calls on the same rates give the same list.
std::vector<std::pair<std::string, InputNumber>> ratePairs(
    const std::map<std::string, std::int64_t>& rates) {
  std::vector<std::pair<std::string, InputNumber>> pairs;
  for (const auto& [id, rate] : rates) pairs.emplace_back(id, InputNumber::of(rate));
  return pairs;
}

// The item-level tax rates each line of the document carries, by line.
using LineRates = std::map<std::string, std::map<std::string, std::int64_t>>;

// The input of the stored draft, as issuing prices it: the lines carry no product,
// technician or line id, so only the party and the taxes are checked again. The lines'
// discounts and taxes are read for the whole document at once; `lineRates` receives each
// line's own rates.
DocumentInput storedInput(data::OperationContext& ctx, const Row& doc,
                          const std::vector<StoredLine>& lines, LineRates& lineRates) {
  auto& db = ctx.db();
  const std::string id = doc.get<std::string>("id");
  DocumentInput input;
  input.type = doc.get<std::string>("type");
  input.partyId = doc.get<std::string>("party_id");
  input.issueDate = doc.get<std::string>("issue_date");
  input.itemLevel = doc.get<std::string>("discount_level") == "item";
  input.overallDiscount = storedDiscount(doc.get<std::optional<std::string>>("discount_kind"),
                                         doc.get<std::int64_t>("discount_value"));
  input.shipping = InputNumber::of(doc.get<std::int64_t>("shipping"));
  input.adjustment = InputNumber::of(doc.get<std::int64_t>("adjustment"));
  // Document-level rates go through validDocumentRates before they are used for pricing.
  // issueDocument later writes this same list back onto the tax rows, so the stored rates match
  // the ones the totals used.
  input.taxRates = ratePairs(validDocumentRates(db, ctx.orgId(), documentRatesOf(db, id)));
  input.sourceDocumentId = doc.get<std::optional<std::string>>("source_document_id");
  // The discount is read here as entered, kind and value, because StoredLine carries just the
  // worked-out amount. Re-pricing needs the entry itself: a 10 percent discount must be applied
  // again to the line, not replaced by last time's sum.
  std::map<std::string, std::optional<Discount>> discounts;
  for (const Row& row :
       db.all("SELECT id, discount_kind, discount_value FROM document_line WHERE document_id = ?1", id)) {
    discounts[row.get<std::string>(0)] =
        storedDiscount(row.get<std::optional<std::string>>(1), row.get<std::int64_t>(2));
  }
  // In the order each line's taxes were written.
  std::map<std::string, std::vector<std::string>> taxIds;
  for (const Row& row : db.all("SELECT t.line_id, t.tax_id FROM document_line_tax t "
                               "JOIN document_line l ON l.id = t.line_id WHERE l.document_id = ?1 "
                               "ORDER BY t.rowid",
                               id)) {
    taxIds[row.get<std::string>(0)].push_back(row.get<std::string>(1));
  }
  // The caller's map is emptied first, so it ends up describing this document alone. Rows without
  // a rate, and taxes whose level is not 'item', get no entry; document-level rates travel in
  // input.taxRates instead.
  lineRates.clear();
  for (const Row& row : db.all("SELECT t.line_id, t.tax_id, t.rate_bp FROM document_line_tax t "
                               "JOIN tax ON tax.id = t.tax_id JOIN document_line l ON l.id = t.line_id "
                               "WHERE l.document_id = ?1 AND t.rate_bp IS NOT NULL AND tax.level = 'item'",
                               id)) {
    lineRates[row.get<std::string>(0)][row.get<std::string>(1)] = row.get<std::int64_t>(2);
  }
  // One input line is pushed per stored line, in the same order. issueDocument depends on this: it
  // matches lines, input lines, totals and snapshots purely by index.
  for (const StoredLine& stored : lines) {
    LineInput line;
    line.description = stored.description;
    line.qty = InputNumber::of(stored.qty);
    line.rate = InputNumber::of(stored.rate);
    line.discount = discounts[stored.id];
    // Indexing the map gives an empty list for an untaxed line, so lines without tax rows need no
    // case of their own. The rate lookup below works the same way.
    line.taxIds = taxIds[stored.id];
    line.taxRates = ratePairs(lineRates[stored.id]);
    line.sourceLineId = stored.sourceLineId;
    input.lines.push_back(std::move(line));
  }
  return input;
}

// The credit note is copied from the return's own row, so the return must already hold its final
// totals when this runs. It takes its number from the credit_note sequence, is born issued, and
// points back to the return through source_document_id. No lines are copied.
void addReturnCreditNote(data::OperationContext& ctx, const std::string& returnId) {
  auto& db = ctx.db();
  const TakenNumber number = nextDocumentNumber(db, ctx.orgId(), "credit_note");
  db.run(
      "INSERT INTO document (id, org_id, type, status, number, seq, party_id, issue_date, "
      "source_document_id, "
      "subtotal, discount_total, taxable_total, inclusive_tax_total, exclusive_tax_total, "
      "withholding_total, "
      "shipping, adjustment, total, created_by, created_at, updated_at) "
      "SELECT ?2, org_id, 'credit_note', 'issued', ?3, ?4, party_id, issue_date, id, subtotal, "
      "discount_total, "
      "taxable_total, inclusive_tax_total, exclusive_tax_total, withholding_total, 0, adjustment, "
      "total, ?5, ?6, ?6 "
      "FROM document WHERE id = ?1",
      returnId, data::newId(), number.number, number.seq, ctx.currentStaffId(), ctx.now());
}

}  // namespace

// Returns the lines as they stand at the moment of the call, in line_no order. The discount is the
// stored amount for documents discounted by item and 0 for the others, so callers can use it
// without looking at the discount level.
std::vector<StoredLine> storedLines(data::Database& db, const std::string& id) {
  std::vector<StoredLine> lines;
  for (const Row& row :
       db.all("SELECT l.id, l.product_id, l.source_line_id, l.qty, l.rate, l.description, "
              "CASE WHEN d.discount_level = 'item' THEN l.discount ELSE 0 END "
              "FROM document_line l JOIN document d ON d.id = l.document_id "
              "WHERE l.document_id = ?1 ORDER BY l.line_no",
              id)) {
    lines.push_back({row.get<std::string>(0), row.get<std::optional<std::string>>(1),
                     row.get<std::optional<std::string>>(2), row.get<std::int64_t>(3),
                     row.get<std::int64_t>(4), row.get<std::string>(5), row.get<std::int64_t>(6)});
  }
  return lines;
}

// Refuses a return that would bring back more than its source line holds. Quantities are first
// added up per source line, so two lines naming the same source count together. With 5000 on the
// source line, 2000 already returned and two new lines of 2000 each, 2000 + 4000 exceeds 5000 and
// the call throws. Lines without a source line are not checked.
void checkReturnedLines(data::OperationContext& ctx, const std::string& type,
                        const std::vector<StoredLine>& lines, const std::string* self) {
  std::map<std::string, data::Quantity> returning;
  for (const StoredLine& line : lines) {
    if (!line.sourceLineId) continue;
    if (line.qty <= 0) {
      throw DomainError("return.invalid_qty", "Return quantity must be greater than 0");
    }
    returning[*line.sourceLineId] += line.qty;
  }
  for (const auto& [sourceLineId, qty] : returning) {
    auto source = ctx.db().get("SELECT qty FROM document_line WHERE id = ?1", sourceLineId);
    if (!source) throw DomainError("return.unknown_line", "The returned line no longer exists");
    // Earlier returns count when they have the same type, are issued and are not deleted. IS NOT
    // matters when self is null: it then keeps every row, whereas <> against NULL would match none
    // and the sum would come out as 0. With self given, that document's own lines are left out of
    // the count.
    const data::Quantity returned = ctx.db()
                                        .get(
                                            "SELECT coalesce(sum(l.qty), 0) FROM document_line l "
                                            "JOIN document d ON d.id = l.document_id "
                                            "WHERE l.source_line_id = ?1 AND d.type = ?2 AND "
                                            "d.status = 'issued' AND d.deleted_at IS NULL "
                                            "AND d.id IS NOT ?3",
                                            sourceLineId, type,
                                            self ? data::Param(std::string_view(*self))
                                                 : data::Param(nullptr))
                                        ->get<std::int64_t>(0);
    if (returned + qty > source->get<std::int64_t>(0)) {
      throw DomainError("return.exceeds_sold", "Return quantity is more than the quantity sold");
    }
  }
}

// Runs the same check on a draft that exists just as input. The other overload reads nothing but
// the source line and the quantity, so the remaining StoredLine fields stay at their defaults.
// Input without a lines list counts as empty and passes.
void checkReturnedLines(data::OperationContext& ctx, const std::string& type, const DraftInput& input,
                        const std::string* self) {
  std::vector<StoredLine> lines;
  for (const DraftInputLine& line : input.lines.value_or(std::vector<DraftInputLine>{})) {
    StoredLine stored;
    stored.sourceLineId = line.sourceLineId;
    stored.qty = line.qty;
    lines.push_back(std::move(stored));
  }
  checkReturnedLines(ctx, type, lines, self);
}

namespace {

// Says how a document type moves stock: sign -1 takes goods out, +1 brings them in, and movement
// is the kind recorded on the posting. A type missing from the table below moves no stock.
struct StockKind {
  std::string_view type;
  int sign;
  std::string_view movement;
};
constexpr StockKind kStockKinds[] = {
    {"invoice", -1, "sale"},
    {"purchase", 1, "purchase"},
    {"purchase_return", -1, "purchase_return"},
    {"sales_return", 1, "sale_return"},
};

// The set drops duplicates, so a product sold on three lines appears once. Lines without a product
// contribute nothing.
std::vector<std::string> productsOf(const std::vector<StoredLine>& lines) {
  std::set<std::string> ids;
  for (const StoredLine& line : lines) {
    if (line.productId) ids.insert(*line.productId);
  }
  return {ids.begin(), ids.end()};
}

// What a unit bought on the line cost the shop: its rate less the line's discount per unit
// (a price typed below the buy rate is kept as the rate and a discount), rounded as money.
data::Money purchaseUnitCost(const StoredLine& line) {
  // The discount covers the whole line and qty counts thousandths of a unit, hence the factor
  // 1000. For a rate of 500, a discount of 300 and a qty of 3000, the unit share is 300 * 1000 /
  // 3000 = 100 and the cost 400. The qty must not be zero; postDocumentStock skips such lines
  // before calling. A discount larger than the rate gives a cost of 0, not a negative one.
  const data::Money off = line.discount > 0 ? data::mulDiv(line.discount, 1000, line.qty) : 0;
  return std::max<data::Money>(0, line.rate - off);
}

const StockKind* stockKindOf(std::string_view type) {
  for (const StockKind& kind : kStockKinds) {
    if (kind.type == type) return &kind;
  }
  return nullptr;
}

}  // namespace

// Collects a movement for each stocked line and posts them in one go, so a line that throws does
// so before anything is posted. Owners are posted second because they need the movement ids the
// first posting returns. A type that moves no stock, or a document without stocked lines, ends
// early with nothing posted.
void postDocumentStock(data::OperationContext& ctx, const std::string& id, const std::string& type,
                       const std::string& issueDate, const std::vector<StoredLine>& lines,
                       const std::map<std::string, partner_stock::EarlierLine>& earlier,
                       const std::set<std::string>& unchangedLines) {
  const StockKind* kind = stockKindOf(type);
  if (!kind) return;
  inventory::StockPosting posting;
  for (const StoredLine& line : lines) {
    if (!line.productId || line.qty == 0) continue;
    const std::optional<data::Row> product = inventory::productRow(ctx, *line.productId);
    if (!product || !product->get<bool>("inventory_enabled")) continue;
    inventory::MovementInput move;
    move.productId = *line.productId;
    move.kind = std::string(kind->movement);
    move.qty = kind->sign * line.qty;
    // An outgoing quantity must be positive, since the sign would turn a negative one around: -1 *
    // -2000 would add 2000 to the stock. Incoming moves also need a unit cost: a purchase brings
    // its own price, while a sales return comes back at the product's present average cost.
    if (kind->sign < 0) {
      if (line.qty <= 0)
        throw DomainError("stock.invalid_qty", "Quantity to issue must be greater than 0");
    } else {
      move.unitCost = type == "purchase" ? purchaseUnitCost(line)
                                         : inventory::stockPosition(ctx, *line.productId).avgCost;
    }
    move.occurredOn = issueDate;
    move.documentId = id;
    move.documentLineId = line.id;
    posting.moves.push_back(std::move(move));
  }
  if (posting.moves.empty()) return;
  const inventory::PostedStock posted =
      inventory::postDocumentMovements(ctx, id, type, posting, unchangedLines);
  partner_stock::postDocumentOwners(ctx, id, type, posting, posted.movementIds, earlier);
}

bool isStockKind(std::string_view type) { return stockKindOf(type) != nullptr; }

// Turns the draft into an issued document and returns its number. The order matters: checks and
// pricing come first, then the line and tax rows, the before-issue hooks, the number, the change
// of status and finally the stock. Later steps read back what earlier ones wrote.
std::string issueDocument(data::OperationContext& ctx, const std::string& id,
                          const IssueOptions& options) {
  auto& db = ctx.db();
  const inventory::SettingsScope settings(ctx);
  auto doc = db.get(
      "SELECT id, type, status, number, party_id, issue_date, discount_level, discount_kind, "
      "discount_value, "
      "shipping, adjustment, total, source_document_id, planned_number FROM document "
      "WHERE org_id = ?1 AND id = ?2 AND deleted_at IS NULL",
      ctx.orgId(), id);
  if (!doc) throw DomainError("document.not_found", "Document " + id + " not found");
  const std::string type = doc->get<std::string>("type");
  if (doc->get<std::string>("status") != "draft") {
    throw DomainError(
        "document.not_draft",
        doc->get<std::optional<std::string>>("number").value_or(id) + " is not a draft");
  }
  // The permission depends on the document type, so it can be asked for only once the row has been
  // read.
  ctx.requirePermission(permissionFor(type, DocAction::kIssue));

  const std::vector<StoredLine> lines = storedLines(db, id);
  if (lines.empty()) throw DomainError("document.no_lines", "A document needs at least one line");
  if (auto source = doc->get<std::optional<std::string>>("source_document_id")) {
    auto row =
        db.get("SELECT status FROM document WHERE org_id = ?1 AND id = ?2 AND deleted_at IS NULL",
               ctx.orgId(), *source);
    if (!row) throw DomainError("document.not_found", "Document " + *source + " not found");
    if (row->get<std::string>(0) != "issued") {
      throw DomainError("document.source_not_issued", "The source document is not issued");
    }
  }

  // Re-price from what is stored: the draft was priced when it was saved, but its taxes may
  // have changed since.
  LineRates lineRates;
  DocumentInput input = storedInput(ctx, *doc, lines, lineRates);
  std::vector<TotalsTax> taxes = checkDocumentReferences(ctx, input, nullptr);
  const DocumentTotals totals = computeDocumentTotals(totalsInputOf(input, std::move(taxes)));
  // With keepStoredTotal the caller insists on the total already saved with the draft. The
  // comparison stands ahead of the writes below, so a mismatch stops before any line is touched.
  if (options.keepStoredTotal && totals.total != doc->get<std::int64_t>("total")) {
    throw DomainError("document.total_changed",
                      "The total changed since the bill was shown. Check it and save again.");
  }
  // No self is passed because this document is still a draft here, and the count of earlier
  // returns takes in issued documents alone.
  if (type == "sales_return" || type == "purchase_return") checkReturnedLines(ctx, type, lines, nullptr);

  // The service snapshot reads the products the lines name.
  DocumentInput withProducts = input;
  // Products are added to a copy, after pricing, so the reference check and the totals above ran
  // on input without them. The shared index is valid because storedInput keeps the order of lines.
  for (std::size_t i = 0; i < lines.size(); ++i)
    withProducts.lines[i].productId = lines[i].productId;
  const std::vector<ServiceSnapshot> snapshots = serviceSnapshot(ctx, withProducts);

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LineTotals& sums = totals.lines[i];
    db.run(
        "UPDATE document_line SET amount = ?2, discount = ?3, taxable = ?4, tax = ?5, net = ?6, "
        "service = ?7, "
        "service_cost = ?8 WHERE id = ?1",
        lines[i].id, sums.amount, sums.discount, sums.taxable, sums.tax, sums.net,
        static_cast<std::int64_t>(snapshots[i].service), snapshots[i].serviceCost);
    // The item-level rates must come from the map filled by storedInput, because the DELETE below
    // removes the rows that held them. A tax without an entry is inserted with a NULL rate.
    const std::map<std::string, std::int64_t>& rates = lineRates[lines[i].id];
    db.run("DELETE FROM document_line_tax WHERE line_id = ?1", lines[i].id);
    for (const auto& [taxId, amount] : sums.taxByTax) {
      auto rate = rates.find(taxId);
      db.run(
          "INSERT INTO document_line_tax (line_id, tax_id, amount, rate_bp) VALUES (?1, ?2, ?3, "
          "?4)",
          lines[i].id, taxId, amount,
          rate == rates.end() ? data::Param(nullptr) : data::Param(rate->second));
    }
  }
  // Fills in the rates of document-level taxes, which the loop above left NULL. It has to follow
  // the inserts, since it updates the rows they create.
  for (const auto& [taxId, rate] : input.taxRates) {
    db.run(
        "UPDATE document_line_tax SET rate_bp = ?3 WHERE tax_id = ?2 AND line_id IN "
        "(SELECT id FROM document_line WHERE document_id = ?1)",
        id, taxId, rate.value);
  }

  runBeforeIssueHooks(ctx, {id, type});

  TakenNumber number;
  // A number given in the options wins over the one planned on the draft, and the sequence is used
  // when neither exists. Taking it after the pricing and the before-issue hooks means a refusal
  // there happens before any number is drawn.
  if (options.number) {
    number = takeTypedNumber(db, ctx.orgId(), type, *options.number);
  } else if (auto planned = doc->get<std::optional<std::string>>("planned_number")) {
    number = takeTypedNumber(db, ctx.orgId(), type, *planned);
  } else {
    number = nextDocumentNumber(db, ctx.orgId(), type);
  }
  // The WHERE clause tests for 'draft' again although the status was read at the start, because
  // the hooks have run in between. If the row is no longer a draft, no row changes and the call
  // throws. A seq of 0 is stored as NULL.
  const data::RunResult updated = db.run(
      "UPDATE document SET subtotal = ?2, discount_total = ?3, taxable_total = ?4, "
      "inclusive_tax_total = ?5, "
      "exclusive_tax_total = ?6, withholding_total = ?7, shipping = ?8, adjustment = ?9, total = "
      "?10, seq = ?11, "
      "number = ?12, status = 'issued', updated_at = ?13, version = version + 1 WHERE id = ?1 AND "
      "status = 'draft'",
      id, totals.subtotal, totals.discountTotal, totals.taxableTotal, totals.inclusiveTaxTotal,
      totals.exclusiveTaxTotal, totals.withholdingTotal, totals.shipping, totals.adjustment,
      totals.total, number.seq == 0 ? data::Param(nullptr) : data::Param(number.seq), number.number,
      ctx.now());
  if (updated.changes == 0)
    throw DomainError("document.not_draft", number.number + " is not a draft");

  // The lines are read again because their discounts were just rewritten. purchaseUnitCost works
  // from that amount, so the earlier copy could value purchased stock by an outdated discount.
  const std::vector<StoredLine> issued = storedLines(db, id);
  // This picture of the owners has to be taken before the stock is posted; checkOwnerShortfall
  // receives it afterwards. Taken later, it would already include this document's movements.
  const partner_stock::OwnersBefore owners = partner_stock::ownersBefore(ctx, id, productsOf(issued));
  postDocumentStock(ctx, id, type, doc->get<std::string>("issue_date"), issued);
  inventory::applySerialsOnIssue(ctx, id);
  inventory::checkDocumentLots(ctx, id);
  partner_stock::checkOwnerShortfall(ctx, owners);
  runAfterIssueHooks(ctx, {id, type});
  if (type == "invoice") syncInvoiceCommission(ctx, id);
  // This comes after the UPDATE above because the credit note copies the totals stored there. Its
  // number belongs to another sequence and does not affect the number returned here.
  if (type == "sales_return") addReturnCreditNote(ctx, id);
  return number.number;
}

}  // namespace vorn::areas::documents
