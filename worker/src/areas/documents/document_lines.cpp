// Writing a document's lines: each line with its totals, its tax rows, the serial numbers
// and batches it names, its service-cost snapshot and its technician.
#include "areas/documents/doc_kinds.hpp"
#include "areas/documents/drafts.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"
#include "data/multi_row_insert.hpp"

namespace vorn::areas::documents {

using data::DomainError;
using nlohmann::json;

namespace {

// The range a stored quantity or rate must have: whole, from 0 up to data::SAFE_MAX, both ends
// included.
bool isSafeNonNegative(const InputNumber& number) {
  return number.whole && number.value >= 0 && number.value <= data::SAFE_MAX;
}

// Adds the line's positive picks to document_line_batch after checking that each batch is the
// organisation's and of the line's product. Picks add to what the line already holds, so a caller
// that means to replace them has to delete the stored rows first, as rewriteLines does.
void storeBatchPicks(data::OperationContext& ctx, const std::string& lineId, const LineInput& line) {
  for (const auto& [batchId, qty] : line.batchPicks) {
    // Picks of 0 or less are dropped before the checks, so an emptied pick needs neither a product
    // on the line nor a known batch.
    if (qty.value <= 0) continue;
    if (!line.productId) throw DomainError("batch.not_tracked", "A line without a product has no batches");
    auto batch = ctx.db().get("SELECT product_id FROM product_batch WHERE org_id = ?1 AND id = ?2", ctx.orgId(),
                              batchId);
    if (!batch) throw DomainError("batch.not_found", "Batch not found");
    if (batch->get<std::string>(0) != *line.productId) {
      throw DomainError("batch.wrong_product", "This batch belongs to another product");
    }
    // The same batch named twice on a line ends as one row with the sum: picks of 2000 and 500
    // leave a qty of 2500.
    ctx.db().run("INSERT INTO document_line_batch (line_id, batch_id, qty) VALUES (?1, ?2, ?3) "
                 "ON CONFLICT (line_id, batch_id) DO UPDATE SET qty = qty + excluded.qty",
                 lineId, batchId, qty.value);
  }
}

}  // namespace

// Checks each chosen serial number against the organisation and the line's product, then links it
// before looking at the next. A refusal at the third one therefore comes after two links are
// written, and nothing here takes them back: the save needs a transaction around it.
void linkSerials(data::OperationContext& ctx, const std::string& lineId, const LineInput& line) {
  if (line.serialIds.empty()) return;
  if (!line.productId) throw DomainError("serial.not_tracked", "A line without a product has no serial numbers");
  for (const std::string& serialId : line.serialIds) {
    auto serial = ctx.db().get("SELECT product_id FROM product_serial WHERE org_id = ?1 AND id = ?2", ctx.orgId(),
                               serialId);
    if (!serial) throw DomainError("serial.not_found", "Serial number not found");
    if (serial->get<std::string>(0) != *line.productId) {
      throw DomainError("serial.wrong_product", "A serial number belongs to another product");
    }
    // Where the pair is already linked, the conflict clause leaves the row as it is, so a repeated
    // serial number is not refused.
    ctx.db().run("INSERT INTO document_line_serial (line_id, serial_id) VALUES (?1, ?2) ON CONFLICT DO NOTHING",
                 lineId, serialId);
  }
}

// The line writers bind the value of qty and rate without looking at whole, so a save has to run
// this before them. Quantities count thousandths: 2.5 units arrive as 2500. The first bad value
// ends the check, and its text as sent goes into the message for a quantity or rate.
void checkLineValues(const DocumentInput& input) {
  for (const LineInput& line : input.lines) {
    if (!isSafeNonNegative(line.qty)) {
      throw DomainError("document.invalid_quantity",
                        "Quantity must be a whole number of thousandths, 0 or more: " + line.qty.text);
    }
    if (!isSafeNonNegative(line.rate)) {
      throw DomainError("document.invalid_amount", "Rate must be a non-negative integer: " + line.rate.text);
    }
    // A pick below 0 passes here because storeBatchPicks skips it; a fraction or a value above the
    // limit is refused.
    for (const auto& [batchId, qty] : line.batchPicks) {
      if (!qty.whole || qty.value > data::SAFE_MAX) {
        throw DomainError("stock.invalid_qty", "Quantity must be a whole number of thousandths");
      }
    }
  }
}

namespace {

// The stored forms of a line input's fields that a save writes besides its totals.
struct LineFields {
  // Null, with a value of 0, when the line has no discount.
  std::optional<std::string> discountKind;
  std::int64_t discountValue = 0;
  // Set on purchases only; the other kinds link existing serial records through linkSerials.
  std::optional<std::string> pendingSerials;
  // Normalised, and null when no text remains, so its presence alone decides whether the expiry
  // and made dates are written.
  std::optional<std::string> batchNo;
  std::optional<std::string> partnerId;
  // Null, with a value of 0, unless the line has a staffId and a commission above 0.
  std::optional<std::string> commissionKind;
  std::int64_t commissionValue = 0;
};

// Applies the rules of the document type to one line, for new and kept lines alike. It writes
// nothing and reads the database only to check the partner. Its callers run it before they write
// the line's row, so a refusal comes before that row is touched.
LineFields lineFields(data::OperationContext& ctx, const std::string& type, const LineInput& line) {
  const bool purchase = type == "purchase";
  const bool receivesBatch = purchase || type == "purchase_order";
  LineFields fields;
  if (line.discount) {
    fields.discountKind = line.discount->kind == DiscountKind::kPercent ? "percent" : "amount";
    fields.discountValue = line.discount->value.value;
  }
  if (purchase) fields.pendingSerials = pendingSerialsText(line.serials);
  // Purchase orders name a batch as purchases do. Runs of spaces collapse, so "  A   12 " is kept
  // as "A 12", and a text of spaces only counts as no batch.
  if (receivesBatch && line.batchNo) {
    std::string normalized = normalizeCodeText(*line.batchNo);
    if (!normalized.empty()) fields.batchNo = std::move(normalized);
  }
  // On the other kinds a partner sent with the line is dropped without a lookup, not refused.
  if (kindOf(type).purchaseKind) fields.partnerId = line.partnerId;
  if (fields.partnerId &&
      !ctx.db().get("SELECT 1 FROM partner WHERE org_id = ?1 AND id = ?2", ctx.orgId(), *fields.partnerId)) {
    throw DomainError("partner.not_found", "Partner not found");
  }
  // A commission without a staffId, or one of 0, is dropped silently; the staffId itself is still
  // stored by the row writers.
  if (line.staffId && line.commission && line.commission->value.value > 0) {
    fields.commissionKind = line.commission->kind;
    fields.commissionValue = line.commission->value.value;
  }
  return fields;
}

// Writes one row for each tax in the line's totals, so a rate given for a tax outside them has no
// effect. A tax without a rate of its own on the line gets a null rate_bp. These are plain
// inserts: a kept line's old tax rows have to be gone first.
void writeLineTaxes(data::Database& db, const std::string& lineId, const LineInput& line, const LineTotals& sums) {
  for (const auto& [taxId, amount] : sums.taxByTax) {
    std::optional<std::int64_t> lineRate;
    for (const auto& [id, rate] : line.taxRates) {
      if (id == taxId) lineRate = rate.value;
    }
    db.run("INSERT INTO document_line_tax (line_id, tax_id, amount, rate_bp) VALUES (?1, ?2, ?3, ?4)", lineId,
           taxId, amount, lineRate);
  }
}

// Puts each document rate on the tax's rows across all lines, over a rate that writeLineTaxes
// stored. It only updates, so it has to run after the tax rows of every line are in; a rate for a
// tax that no line uses changes nothing.
void writeDocumentRates(data::Database& db, const std::string& documentId, const DocumentInput& input) {
  for (const auto& [taxId, rate] : input.taxRates) {
    db.run("UPDATE document_line_tax SET rate_bp = ?3 WHERE tax_id = ?2 AND line_id IN "
           "(SELECT id FROM document_line WHERE document_id = ?1)",
           documentId, taxId, rate.value);
  }
}

// A new line of the document, with its tax rows, serial links and batch picks.
std::string insertLine(data::OperationContext& ctx, const std::string& documentId, std::int64_t lineNo,
                       const std::string& type, const LineInput& line, const LineTotals& sums,
                       const ServiceSnapshot& snapshot) {
  auto& db = ctx.db();
  const LineFields fields = lineFields(ctx, type, line);
  const std::string lineId = data::newId();
  // Bound by position: a save writes many lines, and names would be looked up on each.
  db.run(
      "INSERT INTO document_line (id, document_id, line_no, product_id, description, unit, qty, rate, "
      "discount_kind, discount_value, amount, discount, taxable, tax, net, source_line_id, custom_values, "
      "pending_serials, build_id, build_part_id, cctv_item_id, batch_no, batch_expiry_on, batch_made_on, "
      "service, service_cost, staff_id, commission_kind, commission_value, partner_id) VALUES (?1, ?2, ?3, ?4, "
      "?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, "
      "?27, ?28, ?29, ?30)",
      lineId, documentId, lineNo, line.productId, line.description, line.unit, line.qty.value, line.rate.value,
      fields.discountKind, fields.discountValue, sums.amount, sums.discount, sums.taxable, sums.tax, sums.net,
      line.sourceLineId, customValuesText(line.customFields), fields.pendingSerials, line.buildId,
      line.buildPartId, line.cctvItemId, fields.batchNo, fields.batchNo ? line.batchExpiryOn : std::nullopt,
      fields.batchNo ? line.batchMadeOn : std::nullopt, static_cast<std::int64_t>(snapshot.service),
      snapshot.serviceCost, line.staffId, fields.commissionKind, fields.commissionValue, fields.partnerId);
  // The line's row comes first because the tax rows, serial links and picks all refer to its id.
  writeLineTaxes(db, lineId, line, sums);
  // A purchase has its typed serial numbers as text in pending_serials and its batch in batch_no,
  // both already in the row, so there is nothing to link.
  if (type != "purchase") {
    linkSerials(ctx, lineId, line);
    storeBatchPicks(ctx, lineId, line);
  }
  return lineId;
}

// A line of a new document waiting to be written with the lines before and after it, with
// the values its row binds that the input does not hold.
struct PendingLine {
  // The position in input.lines, and equally in the totals' lines and the snapshots; the stored
  // line number is this plus 1.
  std::size_t index = 0;
  // Made when the line is queued, so its tax rows and links can name it without reading the row
  // back.
  std::string id;
  LineFields fields;
  std::optional<std::string> customValues;
};

// Has to equal the number of columns in lineInsert and of values in the row array of flushLines,
// which are matched by position alone. A new column goes into the same place in both, and into
// insertLine's own statement.
constexpr std::size_t kLineParams = 30;

// Built on the first call and shared by later ones; C++ runs the initialisation once even when
// threads arrive together.
const data::MultiRowInsert& lineInsert() {
  static const data::MultiRowInsert insert(
      "INSERT INTO document_line (id, document_id, line_no, product_id, description, unit, qty, rate, "
      "discount_kind, discount_value, amount, discount, taxable, tax, net, source_line_id, custom_values, "
      "pending_serials, build_id, build_part_id, cctv_item_id, batch_no, batch_expiry_on, batch_made_on, "
      "service, service_cost, staff_id, commission_kind, commission_value, partner_id) VALUES ",
      kLineParams);
  return insert;
}

// Writes the pending lines' rows, in their order, then each one's tax rows, serial links and
// batch picks, as insertLine does line by line.
void flushLines(data::OperationContext& ctx, const std::string& documentId, const DocumentInput& input,
                const DocumentTotals& totals, const std::vector<ServiceSnapshot>& snapshots,
                std::vector<PendingLine>& pending) {
  auto& db = ctx.db();
  std::vector<data::Param> params;
  std::size_t at = 0;
  while (at < pending.size()) {
    // How many of the remaining rows the next statement takes. The loop advances by this number,
    // so it has to be at least 1 and at most what is left.
    const std::size_t run = lineInsert().runFor(pending.size() - at);
    params.clear();
    params.reserve(run * kLineParams);
    for (std::size_t r = at; r < at + run; ++r) {
      const PendingLine& p = pending[r];
      const LineInput& line = input.lines[p.index];
      const LineTotals& sums = totals.lines[p.index];
      const ServiceSnapshot& snapshot = snapshots[p.index];
      // Expiry and made dates are stored only beside a batch number, as in insertLine; without one
      // both are null.
      const bool batch = p.fields.batchNo.has_value();
      const data::Param row[kLineParams] = {
          data::toParam(p.id),
          data::toParam(documentId),
          data::toParam(static_cast<std::int64_t>(p.index + 1)),
          data::toParam(line.productId),
          data::toParam(line.description),
          data::toParam(line.unit),
          data::toParam(line.qty.value),
          data::toParam(line.rate.value),
          data::toParam(p.fields.discountKind),
          data::toParam(p.fields.discountValue),
          data::toParam(sums.amount),
          data::toParam(sums.discount),
          data::toParam(sums.taxable),
          data::toParam(sums.tax),
          data::toParam(sums.net),
          data::toParam(line.sourceLineId),
          data::toParam(p.customValues),
          data::toParam(p.fields.pendingSerials),
          data::toParam(line.buildId),
          data::toParam(line.buildPartId),
          data::toParam(line.cctvItemId),
          data::toParam(p.fields.batchNo),
          batch ? data::toParam(line.batchExpiryOn) : data::Param(nullptr),
          batch ? data::toParam(line.batchMadeOn) : data::Param(nullptr),
          data::toParam(static_cast<std::int64_t>(snapshot.service)),
          data::toParam(snapshot.serviceCost),
          data::toParam(line.staffId),
          data::toParam(p.fields.commissionKind),
          data::toParam(p.fields.commissionValue),
          data::toParam(p.fields.partnerId),
      };
      params.insert(params.end(), std::begin(row), std::end(row));
    }
    db.runWith(lineInsert().sql(run), data::Bindings{params, nullptr});
    at += run;
  }
  // Starts once all pending rows are in, since what it writes refers to their ids. The order is
  // line by line, so the first refused line decides the error.
  for (const PendingLine& p : pending) {
    const LineInput& line = input.lines[p.index];
    writeLineTaxes(db, p.id, line, totals.lines[p.index]);
    if (input.type != "purchase") {
      linkSerials(ctx, p.id, line);
      storeBatchPicks(ctx, p.id, line);
    }
  }
  // The caller goes on filling the same list; rows left in it would be inserted again by the next
  // flush.
  pending.clear();
}

}  // namespace

// Writes the lines of a new document, numbered from 1 in input order. The totals need one entry
// for each input line, in the same order, because rows, totals and snapshots are joined by index.
void writeLines(data::OperationContext& ctx, const std::string& documentId, const DocumentInput& input,
                const DocumentTotals& totals) {
  const std::vector<ServiceSnapshot> snapshots = serviceSnapshot(ctx, input);
  // The rows of a run of lines go in together. A line with serial numbers or batch picks,
  // whose checks may refuse it, ends its run, so a refusal comes where it came line by line.
  std::vector<PendingLine> pending;
  for (std::size_t i = 0; i < input.lines.size(); ++i) {
    const LineInput& line = input.lines[i];
    pending.push_back({i, data::newId(), lineFields(ctx, input.type, line), customValuesText(line.customFields)});
    if (input.type != "purchase" && (!line.serialIds.empty() || !line.batchPicks.empty())) {
      flushLines(ctx, documentId, input, totals, snapshots, pending);
    }
  }
  // Writes what follows the last ended run. If the last line ended its run, the list is empty and
  // this does nothing.
  flushLines(ctx, documentId, input, totals, snapshots, pending);
  // Comes after the lines, so a batch that is unknown or of another product is reported before a
  // product that is not tracked.
  checkBatchTracking(ctx, input);
  writeDocumentRates(ctx.db(), documentId, input);
}

// Refuses a line that uses batches, through a positive pick or through a batch number on a
// purchase or purchase order, unless its product has inventory enabled and a tracking batch mode.
// A line without a product counts as not tracked.
void checkBatchTracking(data::OperationContext& ctx, const DocumentInput& input) {
  const bool receivesBatch = input.type == "purchase" || input.type == "purchase_order";
  for (const LineInput& line : input.lines) {
    const bool picks = std::any_of(line.batchPicks.begin(), line.batchPicks.end(),
                                   [](const auto& pick) { return pick.second.value > 0; });
    // The same test as in lineFields, so a batch number of spaces only, which is not stored, does
    // not demand a tracked product.
    const bool named = receivesBatch && line.batchNo && !normalizeCodeText(*line.batchNo).empty();
    if (!picks && !named) continue;
    const bool tracked =
        line.productId && ctx.db().get("SELECT 1 FROM product WHERE org_id = ?1 AND id = ?2 AND inventory_enabled = 1 "
                                       "AND batch_mode IN ('track', 'track_expiry')",
                                       ctx.orgId(), *line.productId);
    if (!tracked) throw DomainError("batch.not_tracked", line.description + " is not tracked by batch", line.description);
  }
}

// Brings a stored document's lines in step with the input: stored lines outside keptIds are
// deleted, kept ones updated in place under their id, the rest inserted. Returns the line ids in
// input order. Each id in keptIds has to be a line that exists, since its row is read without a
// test for absence.
std::vector<std::string> rewriteLines(data::OperationContext& ctx, const std::string& documentId,
                                      const std::vector<std::string>& storedIds,
                                      const std::set<std::string>& keptIds, const DocumentInput& input,
                                      const DocumentTotals& totals) {
  auto& db = ctx.db();
  const std::string& type = input.type;
  // Out of the way first: a kept line may take the number another line holds now.
  for (std::size_t i = 0; i < storedIds.size(); ++i) {
    db.run("UPDATE document_line SET line_no = ?2 WHERE id = ?1", storedIds[i], -static_cast<std::int64_t>(i + 1));
  }
  for (const std::string& id : storedIds) {
    if (!keptIds.contains(id)) db.run("DELETE FROM document_line WHERE id = ?1", id);
  }

  const std::vector<ServiceSnapshot> snapshots = serviceSnapshot(ctx, input);
  std::vector<std::string> ids;
  ids.reserve(input.lines.size());
  for (std::size_t i = 0; i < input.lines.size(); ++i) {
    const LineInput& line = input.lines[i];
    const LineTotals& sums = totals.lines[i];
    const auto lineNo = static_cast<std::int64_t>(i + 1);
    // An id that is not among the kept ones is not reused: the line is inserted under a fresh id.
    if (!line.lineId || !keptIds.contains(*line.lineId)) {
      ids.push_back(insertLine(ctx, documentId, lineNo, type, line, sums, snapshots[i]));
      continue;
    }
    const std::string& lineId = *line.lineId;
    // When batchNo is set, number, expiry and made date are replaced together, so a new number
    // sent without dates clears the old dates.
    const LineFields fields = lineFields(ctx, type, line);
    // Read before the update below overwrites product_id. Two lines without a product compare as
    // equal, so such a line keeps its cctv_item_id; a changed product sets it to null.
    auto stored = db.get("SELECT product_id FROM document_line WHERE id = ?1", lineId);
    const bool sameProduct = stored->get<std::optional<std::string>>(0) == line.productId;
    // A kept line keeps its service snapshot, its batch unless the input names one, its
    // partner unless the input names one, and its CCTV item while it keeps its product.
    db.run(
        "UPDATE document_line SET line_no = ?2, product_id = ?3, description = ?4, unit = ?5, qty = ?6, "
        "rate = ?7, discount_kind = ?8, discount_value = ?9, amount = ?10, discount = ?11, taxable = ?12, "
        "tax = ?13, net = ?14, source_line_id = ?15, custom_values = ?16, pending_serials = ?17, "
        "build_id = ?18, build_part_id = ?19, cctv_item_id = CASE WHEN ?20 THEN cctv_item_id END, "
        "batch_no = CASE WHEN ?21 THEN ?22 ELSE batch_no END, "
        "batch_expiry_on = CASE WHEN ?21 THEN ?23 ELSE batch_expiry_on END, "
        "batch_made_on = CASE WHEN ?21 THEN ?24 ELSE batch_made_on END, staff_id = ?25, "
        "commission_kind = ?26, commission_value = ?27, partner_id = coalesce(?28, partner_id) WHERE id = ?1",
        lineId, lineNo, line.productId, line.description, line.unit, line.qty.value, line.rate.value,
        fields.discountKind, fields.discountValue, sums.amount, sums.discount, sums.taxable, sums.tax, sums.net,
        line.sourceLineId, customValuesText(line.customFields), fields.pendingSerials, line.buildId,
        line.buildPartId, static_cast<std::int64_t>(sameProduct), static_cast<std::int64_t>(fields.batchNo.has_value()),
        fields.batchNo, fields.batchNo ? line.batchExpiryOn : std::nullopt,
        fields.batchNo ? line.batchMadeOn : std::nullopt, line.staffId, fields.commissionKind,
        fields.commissionValue, fields.partnerId);
    // The tax rows are replaced as a whole, which also removes taxes the line no longer has.
    db.run("DELETE FROM document_line_tax WHERE line_id = ?1", lineId);
    writeLineTaxes(db, lineId, line, sums);
    // Batch picks given on a kept line replace its picks. Its serial numbers are re-linked
    // where the serial records are re-applied after an edit.
    if (type != "purchase" && std::any_of(line.batchPicks.begin(), line.batchPicks.end(),
                                          [](const auto& pick) { return pick.second.value > 0; })) {
      // Without this delete the new picks would add to the stored ones: 2000 stored and 3000 sent
      // would give 5000. Picks that are all 0 or less do not get here and leave the stored ones
      // alone.
      db.run("DELETE FROM document_line_batch WHERE line_id = ?1", lineId);
      storeBatchPicks(ctx, lineId, line);
    }
    ids.push_back(lineId);
  }
  writeDocumentRates(db, documentId, input);
  return ids;
}

}  // namespace vorn::areas::documents
