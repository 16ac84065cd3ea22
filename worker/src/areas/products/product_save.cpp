/*
 * Creates or updates a product along with its opening stock, taxes and variants. productSave
 * merges the input, asks for the right to change the product, checks the values and only then
 * writes the row, the opening movement and what depends on them. The opening can be changed only
 * while the product has no stock movement, so an update looks for movements before it writes any.
 * The steps share the operation's transaction, and a late failure, such as a variant's new name
 * being taken, relies on it to undo the earlier writes.
 */
#include "areas/products/operations.generated.hpp"
#include "areas/products/product_rules.hpp"
#include "areas/inventory/services.hpp"
#include "areas/partner_stock/services.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::products {

using data::Database;
using data::DomainError;
using nlohmann::json;

namespace {

// The update leaves out the parent, variant size, variant colour and created_at, so those are
// fixed when the product is created. It also raises version by one, even if no value differs. A
// new column has to be added to both statements and to the bindings.
void writeRow(Database& db, const std::string& orgId, const std::string& id,
              const ProductValues& v, std::int64_t now, bool create) {
  const char* sql =
      create ? "INSERT INTO product (id, org_id, name, code, barcode, unit, sale_rate, buy_rate, "
               "inventory_enabled, allow_fraction, min_stock, opening_qty, opening_cost, "
               "opening_date, category_id, supplier_id, description, image_uri, brand, model, "
               "specs, warranty_value, warranty_unit, track_serials, batch_mode, track_made_on, "
               "parent_product_id, variant_size, variant_colour, kind, commission_bp, partner_id, "
               "created_at, updated_at) VALUES (@id, @org, @name, @code, @barcode, @unit, @sale, "
               "@buy, @inv, @frac, @min, @oqty, @ocost, @odate, @cat, @sup, @desc, @img, @brand, "
               "@model, @specs, @wv, @wu, @serials, @batch, @made, @parent, @size, @colour, "
               "@kind, @comm, @partner, @now, @now)"
             : "UPDATE product SET name = @name, code = @code, barcode = @barcode, unit = @unit, "
               "sale_rate = @sale, buy_rate = @buy, inventory_enabled = @inv, allow_fraction = "
               "@frac, min_stock = @min, opening_qty = @oqty, opening_cost = @ocost, opening_date "
               "= @odate, category_id = @cat, supplier_id = @sup, description = @desc, image_uri "
               "= @img, brand = @brand, model = @model, specs = @specs, warranty_value = @wv, "
               "warranty_unit = @wu, track_serials = @serials, batch_mode = @batch, track_made_on "
               "= @made, kind = @kind, commission_bp = @comm, partner_id = @partner, updated_at = "
               "@now, version = version + 1 WHERE id = @id AND org_id = @org";
  // One set of bindings serves both statements, although the update has no @parent, @size or
  // @colour. Flags are widened to integers because the table keeps them as 0 or 1.
  db.run(sql, data::Named{{"id", id},
                          {"org", orgId},
                          {"name", v.name},
                          {"code", data::toParam(v.code)},
                          {"barcode", data::toParam(v.barcode)},
                          {"unit", v.unit},
                          {"sale", v.saleRate},
                          {"buy", v.buyRate},
                          {"inv", std::int64_t{v.inventoryEnabled}},
                          {"frac", std::int64_t{v.allowFraction}},
                          {"min", v.minStock},
                          {"oqty", v.openingQty},
                          {"ocost", v.openingCost},
                          {"odate", data::toParam(v.openingDate)},
                          {"cat", data::toParam(v.categoryId)},
                          {"sup", data::toParam(v.supplierId)},
                          {"desc", data::toParam(v.description)},
                          {"img", data::toParam(v.imageUri)},
                          {"brand", data::toParam(v.brand)},
                          {"model", data::toParam(v.model)},
                          {"specs", data::toParam(v.specs)},
                          {"wv", v.warrantyValue},
                          {"wu", v.warrantyUnit},
                          {"serials", std::int64_t{v.trackSerials}},
                          {"batch", v.batchMode},
                          {"made", std::int64_t{v.trackMadeOn}},
                          {"parent", data::toParam(v.parentProductId)},
                          {"size", data::toParam(v.variantSize)},
                          {"colour", data::toParam(v.variantColour)},
                          {"kind", v.kind},
                          {"comm", v.commissionBp},
                          {"partner", data::toParam(v.partnerId)},
                          {"now", now}});
}

// The kind of movement is not looked at, so the opening movement counts too: once a save has
// posted opening stock, the opening is locked for later saves.
bool hasAnyMovement(Database& db, const std::string& productId) {
  return db.get("SELECT 1 FROM stock_movement WHERE product_id = ?1 LIMIT 1", productId)
      .has_value();
}

// The opening movement, its batch part when an opening batch is given and its owner part for
// a partner's product, in the save's transaction; the batch is received on the opening's date.
void writeOpening(Ctx& ctx, const std::string& productId, const ProductValues& v,
                  const std::optional<OpeningBatch>& openingBatch) {
  // With no movement posted here, the opening stays open to change, so a product created with 0
  // can still be given opening stock by a later save.
  if (!v.inventoryEnabled || v.openingQty <= 0) return;
  inventory::MovementInput opening;
  opening.productId = productId;
  opening.kind = "opening";
  opening.qty = v.openingQty;
  opening.unitCost = v.openingCost;
  // Without an opening date the movement takes today's date by the operation's clock, while the
  // product's own opening_date stays null.
  opening.occurredOn = v.openingDate ? *v.openingDate : data::todayIso(data::FixedClock(ctx.now()));
  inventory::BatchPartsRequest batch;
  if (openingBatch) {
    batch.entry = inventory::BatchEntry{openingBatch->batchId, openingBatch->batchNo, openingBatch->expiryOn,
                                        openingBatch->madeOn};
    batch.entryCost = v.openingCost;
  }
  // A single movement goes in, so id 0 below is the opening's. Without an opening batch the
  // request is passed on empty.
  const inventory::LotPosting posted = inventory::postStockWithBatches(ctx, {{}, {opening}, false}, {batch});
  // A partner's product opens with the partner's units.
  partner_stock::postMovementOwners(ctx, posted.posted.movementIds.at(0), productId, opening.qty,
                                    v.openingCost, opening.occurredOn, v.partnerId);
}

// Renames the parent's active variants whose names follow its pattern, and moves their
// owner with the parent's.
void followParent(Ctx& ctx, const std::string& parentId, const ProductValues& before,
                  const ProductValues& after) {
  Database& db = ctx.db();
  for (const data::Row& row : db.all(
           "SELECT id, name, variant_size, variant_colour FROM product WHERE parent_product_id = "
           "?1 AND archived_at IS NULL ORDER BY created_at, id",
           parentId)) {
    const auto id = row.get<std::string>(0);
    const auto size = row.get<std::optional<std::string>>(2).value_or("");
    const auto colour = row.get<std::optional<std::string>>(3).value_or("");
    // Only names still equal to the pattern built from the old parent name are changed. When
    // "Shirt" becomes "Tee", "Shirt (M, Blue)" becomes "Tee (M, Blue)", while a variant renamed by
    // hand to "Blue shirt" keeps its name.
    if (before.name != after.name &&
        row.get<std::string>(1) == variantName(before.name, size, colour)) {
      const std::string renamed = variantName(after.name, size, colour);
      // The variant's own id is left out of the check. If another product has the new name, this
      // throws and the parent's save fails with it.
      checkNameFree(db, ctx.orgId(), renamed, id);
      db.run("UPDATE product SET name = ?2, updated_at = ?3, version = version + 1 WHERE id = ?1",
             id, renamed, ctx.now());
    }
    // Independent of the name, so a variant renamed by hand moves to the new owner too. When both
    // name and owner change, the variant's version goes up by two.
    if (before.partnerId != after.partnerId) {
      db.run("UPDATE product SET partner_id = ?2, updated_at = ?3, version = version + 1 "
             "WHERE id = ?1",
             id, data::toParam(after.partnerId), ctx.now());
    }
  }
}

}  // namespace

json productSave(Ctx& ctx, const ProductSaveArgs& args) {
  Database& db = ctx.db();
  // A missing input acts as an empty one: a create then fails on the missing name, and an update
  // writes the stored values again.
  const ProductInput input = args.input.value_or(ProductInput{});
  const bool openingBatch = input.openingBatch.has_value();

  if (!args.id) {
    ProductValues values = mergeInput(ProductValues{}, input);
    // Asked before the checks, so a caller without the right gets the permission error and not the
    // result of a check.
    requireProductChange(ctx, {values.partnerId});
    checkProduct(db, ctx.orgId(), values, std::nullopt);
    // writeOpening returns early in this case and would drop the batch without a word, so it is
    // refused here.
    if (openingBatch && (!values.inventoryEnabled || values.openingQty <= 0)) {
      throw DomainError("batch.no_opening_stock", "an opening batch without opening stock");
    }
    const std::string id = data::newId();
    // The row goes in first because the opening movement and the taxes refer to its id.
    writeRow(db, ctx.orgId(), id, values, ctx.now(), true);
    writeOpening(ctx, id, values, input.openingBatch);
    if (input.taxes) setProductTaxes(db, ctx.orgId(), id, *input.taxes);
    return {{"id", id}};
  }

  const std::string& id = *args.id;
  const std::optional<ProductValues> stored = loadProduct(db, ctx.orgId(), id);
  if (!stored) throw DomainError("product.not_found", "product " + id + " not found", id);
  ProductValues values = mergeInput(*stored, input);
  // Both owners are passed, so a staff member linked to a partner can neither take over another
  // partner's product nor give one of their own away.
  requireProductChange(ctx, {stored->partnerId, values.partnerId});
  checkProduct(db, ctx.orgId(), values, id);
  // Has to be read before writeOpening, which adds a movement itself.
  const bool moved = hasAnyMovement(db, id);
  // Compared after checkProduct has trimmed the date, so sending the same opening back passes.
  // With a stored quantity of 5000, sending 5000 is accepted and 6000 is refused.
  if (moved && (values.openingQty != stored->openingQty ||
                values.openingCost != stored->openingCost ||
                values.openingDate != stored->openingDate)) {
    throw DomainError("product.opening_locked", "product " + id + " has stock movements", id);
  }
  if (openingBatch && (!values.inventoryEnabled || values.openingQty <= 0)) {
    throw DomainError("batch.no_opening_stock", "an opening batch without opening stock");
  }
  writeRow(db, ctx.orgId(), id, values, ctx.now(), false);
  // Only the change from a batch mode to off does this; a product whose batches were already off
  // is left alone.
  if (stored->batchMode != "off" && values.batchMode == "off") inventory::emptyBatches(ctx, id);
  if (!moved) writeOpening(ctx, id, values, input.openingBatch);
  // Only a product without a parent can have variants to bring along. Both the old and the new
  // values are needed, since the old name tells which variants follow the pattern.
  if (!values.parentProductId) followParent(ctx, id, *stored, values);
  // Absent taxes leave the stored ones as they are, while an empty list removes them.
  if (input.taxes) setProductTaxes(db, ctx.orgId(), id, *input.taxes);
  return {{"id", id}};
}

}  // namespace vorn::areas::products
