// Stock adjustments: one movement of kind "adjustment" with its batch parts and owner parts,
// checked as a whole (serials, batches, costs) before the caller's transaction commits.
#include "areas/inventory/lot_args.hpp"
#include "areas/inventory/services.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::inventory {

using data::DomainError;
using nlohmann::json;

namespace {

// The bound, 2^53 - 1, holds on both sides of 0 and also limits the unit cost of a line read from
// JSON.
constexpr std::int64_t kAdjustQtyMax = 9007199254740991;

// The type test has to come first, because get would throw the JSON library's own error for text
// or null. A number written as 5.0 is refused too, since it parses as a float.
bool adjustableInteger(const json& value) {
  return value.is_number_integer() && value.get<std::int64_t>() >= -kAdjustQtyMax &&
         value.get<std::int64_t>() <= kAdjustQtyMax;
}

// A text field of a line not checked against its shape: none when absent or not text.
std::optional<std::string> textField(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

// Both overloads end here, so a typed line and a JSON line meet the same rules. Whether a cost is
// required is left to postAdjustment, which asks for one only when stock is added.
AdjustmentLine adjustmentLineOf(const AdjustLine& line, const std::string& occurredOn) {
  AdjustmentLine out;
  out.occurredOn = occurredOn;
  out.productId = line.productId;
  if (line.qty == 0) {
    throw DomainError("stock.invalid_qty",
                      "Quantity must be a whole number of thousandths other than 0");
  }
  out.qty = line.qty;
  // A negative cost is refused even on a line that takes stock out, where postAdjustment would not
  // use it; a cost of 0 passes.
  if (line.unitCost) {
    if (*line.unitCost < 0) throw DomainError("stock.missing_cost", "Enter a cost for the stock being added.");
    out.unitCost = *line.unitCost;
  }
  out.note = storedNote(line.note);
  out.partnerId = line.partnerId;
  // Empty text must become none, because postAdjustment takes any value present here as a named
  // owner.
  if (out.partnerId && out.partnerId->empty()) out.partnerId.reset();
  if (line.batch) {
    out.entry = line.batch->entry;
    // Absent picks give an empty vector and no iterations. Picks are amounts above 0 even though
    // the line they belong to is negative: a line of -5000 names its batches with, say, 3000 and
    // 2000.
    for (const AdjustLineBatchPicksItem& pick : line.batch->picks.value_or(std::vector<AdjustLineBatchPicksItem>{})) {
      out.picks.emplace_back(pick.batchId, positiveQty(pick.qty));
    }
    out.allowExpired = line.batch->allowExpired;
  }
  return out;
}

// Copies loose JSON into the typed line and hands it to the other overload. Text fields of the
// wrong type count as absent, while a quantity or cost of the wrong type refuses the line.
AdjustmentLine adjustmentLineOf(const json& line, const std::string& occurredOn) {
  if (!line.is_object()) throw DomainError("stock.invalid_qty", "an adjustment line is an object");
  AdjustLine typed;
  typed.productId = textField(line, "productId").value_or("");
  // A missing quantity becomes null and fails the integer test with the same error as text would.
  // A 0 gets through here and is refused by the typed overload.
  const json qty = line.value("qty", json());
  if (!adjustableInteger(qty)) {
    throw DomainError("stock.invalid_qty",
                      "Quantity must be a whole number of thousandths other than 0");
  }
  typed.qty = qty.get<std::int64_t>();
  const json cost = line.value("unitCost", json());
  // Missing and null both mean that no cost was given, which is different from a cost of 0.
  if (!cost.is_null()) {
    if (!adjustableInteger(cost)) throw DomainError("stock.missing_cost", "Enter a cost for the stock being added.");
    typed.unitCost = cost.get<std::int64_t>();
  }
  typed.note = textField(line, "note");
  typed.partnerId = textField(line, "partnerId");
  const json batch = line.value("batch", json());
  if (batch.is_object()) {
    AdjustLineBatch& into = typed.batch.emplace();
    if (batch.contains("entry") && batch["entry"].is_object()) into.entry = batchEntryOf(batch["entry"]);
    if (batch.contains("picks") && batch["picks"].is_array()) {
      auto& picks = into.picks.emplace();
      for (const json& pick : batch["picks"]) {
        // An entry that is not an object is passed over, not refused.
        if (!pick.is_object()) continue;
        const json given = pick.value("qty", json());
        // Only the type and the upper bound are tested here; the typed overload puts each pick
        // through positiveQty.
        if (!given.is_number_integer() || given.get<std::int64_t>() > kAdjustQtyMax) {
          throw DomainError("stock.invalid_qty", "Quantity must be a whole number of thousandths above 0");
        }
        picks.push_back({textField(pick, "batchId").value_or(""), given.get<std::int64_t>()});
      }
    }
    into.allowExpired = batch.value("allowExpired", false) == true;
  }
  return adjustmentLineOf(typed, occurredOn);
}

// Refusals up to the quantity and cost check come before any write. The serial, batch and cost
// checks at the end read what has just been written, so when they throw the caller must let its
// transaction roll back.
std::string postAdjustment(data::OperationContext& ctx, const AdjustmentLine& line) {
  data::parseIsoDate(line.occurredOn);
  // The range is tested again because a typed line has only been checked for 0 by the time it
  // arrives.
  if (line.qty == 0 || line.qty > kAdjustQtyMax || line.qty < -kAdjustQtyMax) {
    throw DomainError("stock.invalid_qty",
                      "Quantity must be a whole number of thousandths other than 0");
  }
  // The second column tells whether the product has at least one variant that is not archived.
  auto product = ctx.db().get(
      "SELECT inventory_enabled, EXISTS (SELECT 1 FROM product v WHERE v.parent_product_id = p.id "
      "AND v.archived_at IS NULL) FROM product p WHERE p.org_id = ?1 AND p.id = ?2",
      ctx.orgId(), line.productId);
  if (!product)
    throw DomainError("stock.unknown_product", "This product could not be found.", line.productId);
  if (!product->get<bool>(0)) {
    throw DomainError("stock.inventory_disabled", "This product does not track inventory.",
                      line.productId);
  }
  const bool in = line.qty > 0;
  // Only adding is refused on a product with variants; stock it already holds can still be taken
  // out.
  if (in && product->get<bool>(1)) {
    throw DomainError("product.variant_parent",
                      "This product has sizes or colours. Choose one of them.");
  }
  if (in && !line.unitCost)
    throw DomainError("stock.missing_cost", "Enter a cost for the stock being added.");
  // Quantity × cost beyond the safe range refuses the line before anything is written.
  if (in) data::qtyAmount(*line.unitCost, line.qty);

  MovementInput move;
  move.productId = line.productId;
  move.kind = "adjustment";
  move.qty = line.qty;
  // A removal carries no unit cost, even when the line gave one.
  if (in) move.unitCost = line.unitCost;
  move.occurredOn = line.occurredOn;
  move.note = line.note;
  BatchPartsRequest parts;
  if (in) {
    parts.entry = line.entry;
    parts.entryCost = line.unitCost;
    // A batch carries an owner only while the shop lets stock follow its lots. A line that
    // names no owner leaves the batch's as it is: its units join the batch's owner.
    if (stockFollowsLots(ctx) && line.partnerId) parts.owner = BatchOwner{line.partnerId, true};
  } else {
    parts.picks = line.picks;
    parts.expiredAllowed = line.allowExpired;
  }
  parts.note = line.note;
  const LotPosting posted = postStockWithBatches(ctx, {{}, {move}, true}, {parts});
  // One movement went in, so the first id is the id of this adjustment.
  const std::string movementId = posted.posted.movementIds.front();

  writeOwnerParts(ctx, {movementId, line.productId, line.qty, in ? *line.unitCost : 0,
                        line.occurredOn, line.partnerId});

  if (!in) checkSerialCounts(ctx, {line.productId});
  checkBatchBalances(ctx, {line.productId});
  for (const CostFailure& failure : refreshProducts(ctx, {line.productId}).failures) {
    throw DomainError(failure.code, failure.message, line.productId);
  }
  // The posting can report failures for other products too; those do not refuse this line.
  for (const CostFailure& failure : posted.posted.costFailures) {
    if (failure.productId == line.productId)
      throw DomainError(failure.code, failure.message, line.productId);
  }
  return movementId;
}

}  // namespace vorn::areas::inventory
