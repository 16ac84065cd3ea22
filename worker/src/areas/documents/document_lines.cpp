// Writing a document's lines: each line with its totals, its tax rows, the serial numbers
// and batches it names, its service-cost snapshot and its technician.
#include "areas/documents/doc_kinds.hpp"
#include "areas/documents/drafts.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::documents {

using data::DomainError;
using nlohmann::json;

namespace {

bool isSafeNonNegative(const InputNumber& number) {
  return number.whole && number.value >= 0 && number.value <= data::SAFE_MAX;
}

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
    ctx.db().run("INSERT INTO document_line_serial (line_id, serial_id) VALUES (?1, ?2) ON CONFLICT DO NOTHING",
                 lineId, serialId);
  }
}

void storeBatchPicks(data::OperationContext& ctx, const std::string& lineId, const LineInput& line) {
  for (const auto& [batchId, qty] : line.batchPicks) {
    if (qty.value <= 0) continue;
    if (!line.productId) throw DomainError("batch.not_tracked", "A line without a product has no batches");
    auto batch = ctx.db().get("SELECT product_id FROM product_batch WHERE org_id = ?1 AND id = ?2", ctx.orgId(),
                              batchId);
    if (!batch) throw DomainError("batch.not_found", "Batch not found");
    if (batch->get<std::string>(0) != *line.productId) {
      throw DomainError("batch.wrong_product", "This batch belongs to another product");
    }
    ctx.db().run("INSERT INTO document_line_batch (line_id, batch_id, qty) VALUES (?1, ?2, ?3) "
                 "ON CONFLICT (line_id, batch_id) DO UPDATE SET qty = qty + excluded.qty",
                 lineId, batchId, qty.value);
  }
}

}  // namespace

void checkLineValues(const DocumentInput& input) {
  for (const LineInput& line : input.lines) {
    if (!isSafeNonNegative(line.qty)) {
      throw DomainError("document.invalid_quantity",
                        "Quantity must be a whole number of thousandths, 0 or more: " + line.qty.text);
    }
    if (!isSafeNonNegative(line.rate)) {
      throw DomainError("document.invalid_amount", "Rate must be a non-negative integer: " + line.rate.text);
    }
    for (const auto& [batchId, qty] : line.batchPicks) {
      if (!qty.whole || qty.value > data::SAFE_MAX) {
        throw DomainError("stock.invalid_qty", "Quantity must be a whole number of thousandths");
      }
    }
  }
}

void writeLines(data::OperationContext& ctx, const std::string& documentId, const DocumentInput& input,
                const DocumentTotals& totals) {
  auto& db = ctx.db();
  const std::string& type = input.type;
  const bool purchase = type == "purchase";
  const bool receivesBatch = purchase || type == "purchase_order";
  const bool purchaseKind = kindOf(type).purchaseKind;
  const std::vector<ServiceSnapshot> snapshots = serviceSnapshot(ctx, input);

  for (std::size_t i = 0; i < input.lines.size(); ++i) {
    const LineInput& line = input.lines[i];
    const LineTotals& sums = totals.lines[i];
    const std::string lineId = data::newId();

    std::optional<std::string> discountKind;
    std::int64_t discountValue = 0;
    if (line.discount) {
      discountKind = line.discount->kind == DiscountKind::kPercent ? "percent" : "amount";
      discountValue = line.discount->value.value;
    }
    std::optional<std::string> pendingSerials = purchase ? pendingSerialsText(line.serials) : std::nullopt;
    std::optional<std::string> batchNo;
    if (receivesBatch && line.batchNo) {
      std::string normalized = normalizeCodeText(*line.batchNo);
      if (!normalized.empty()) batchNo = std::move(normalized);
    }
    std::optional<std::string> partnerId = purchaseKind ? line.partnerId : std::nullopt;
    if (partnerId && !db.get("SELECT 1 FROM partner WHERE org_id = ?1 AND id = ?2", ctx.orgId(), *partnerId)) {
      throw DomainError("partner.not_found", "Partner not found");
    }
    std::optional<std::string> commissionKind;
    std::int64_t commissionValue = 0;
    if (line.staffId && line.commission && line.commission->value.value > 0) {
      commissionKind = line.commission->kind;
      commissionValue = line.commission->value.value;
    }

    // Bound by position: a save writes many lines, and names would be looked up on each.
    db.run(
        "INSERT INTO document_line (id, document_id, line_no, product_id, description, unit, qty, rate, "
        "discount_kind, discount_value, amount, discount, taxable, tax, net, source_line_id, custom_values, "
        "pending_serials, build_id, build_part_id, cctv_item_id, batch_no, batch_expiry_on, batch_made_on, "
        "service, service_cost, staff_id, commission_kind, commission_value, partner_id) VALUES (?1, ?2, ?3, ?4, "
        "?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, "
        "?27, ?28, ?29, ?30)",
        lineId, documentId, static_cast<std::int64_t>(i + 1), line.productId, line.description, line.unit,
        line.qty.value, line.rate.value, discountKind, discountValue, sums.amount, sums.discount, sums.taxable,
        sums.tax, sums.net, line.sourceLineId, customValuesText(line.customFields), pendingSerials, line.buildId,
        line.buildPartId, line.cctvItemId, batchNo, batchNo ? line.batchExpiryOn : std::nullopt,
        batchNo ? line.batchMadeOn : std::nullopt, static_cast<std::int64_t>(snapshots[i].service),
        snapshots[i].serviceCost, line.staffId, commissionKind, commissionValue, partnerId);

    for (const auto& [taxId, amount] : sums.taxByTax) {
      std::optional<std::int64_t> lineRate;
      for (const auto& [id, rate] : line.taxRates) {
        if (id == taxId) lineRate = rate.value;
      }
      db.run("INSERT INTO document_line_tax (line_id, tax_id, amount, rate_bp) VALUES (?1, ?2, ?3, ?4)", lineId,
             taxId, amount, lineRate);
    }
    if (!purchase) {
      linkSerials(ctx, lineId, line);
      storeBatchPicks(ctx, lineId, line);
    }
  }

  for (const LineInput& line : input.lines) {
    const bool picks = std::any_of(line.batchPicks.begin(), line.batchPicks.end(),
                                   [](const auto& pick) { return pick.second.value > 0; });
    const bool named = receivesBatch && line.batchNo && !normalizeCodeText(*line.batchNo).empty();
    if (!picks && !named) continue;
    const bool tracked =
        line.productId && db.get("SELECT 1 FROM product WHERE org_id = ?1 AND id = ?2 AND inventory_enabled = 1 "
                                 "AND batch_mode IN ('track', 'track_expiry')",
                                 ctx.orgId(), *line.productId);
    if (!tracked) throw DomainError("batch.not_tracked", line.description + " is not tracked by batch", line.description);
  }

  for (const auto& [taxId, rate] : input.taxRates) {
    db.run("UPDATE document_line_tax SET rate_bp = ?3 WHERE tax_id = ?2 AND line_id IN "
           "(SELECT id FROM document_line WHERE document_id = ?1)",
           documentId, taxId, rate.value);
  }
}

}  // namespace vorn::areas::documents
