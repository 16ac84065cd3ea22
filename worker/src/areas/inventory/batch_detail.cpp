/*
 * Answers one batch together with its product's batch settings and average cost, or null when the
 * org has no batch of that id.
 */
#include "areas/inventory/lots.hpp"
#include "areas/inventory/operations.generated.hpp"

namespace vorn::areas::inventory {

nlohmann::json batchDetail(Ctx& ctx, const BatchDetailArgs& args) {
  auto row = ctx.db().get(
      "SELECT b.id, b.product_id, b.batch_no, b.expiry_on, b.made_on, b.cost_minor, b.received_on, b.partner_id, "
      "b.qty, b.note, b.created_at, b.updated_at, p.name, p.batch_mode, p.track_made_on "
      "FROM product_batch b JOIN product p ON p.id = b.product_id WHERE b.org_id = ?1 AND b.id = ?2",
      ctx.orgId(), args.id);
  if (!row) return nullptr;
  // The row is keyed by bare column names, so a column added to the query must not share its name
  // with one already selected from the other table.
  const nlohmann::json raw = row->toJson();
  const std::string productId = raw["product_id"];
  // The cost inside "batch" is the batch's own, while "avgCost" is worked out for the whole
  // product. The tracking flag is compared with 0 to answer a JSON boolean instead of a number.
  return {{"batch",
           {{"id", raw["id"]},
            {"productId", productId},
            {"batchNo", raw["batch_no"]},
            {"expiryOn", raw["expiry_on"]},
            {"madeOn", raw["made_on"]},
            {"costMinor", raw["cost_minor"]},
            {"receivedOn", raw["received_on"]},
            {"partnerId", raw["partner_id"]},
            {"qty", raw["qty"]},
            {"note", raw["note"]},
            {"createdAt", raw["created_at"]},
            {"updatedAt", raw["updated_at"]}}},
          {"product",
           {{"id", productId},
            {"name", raw["name"]},
            {"batchMode", raw["batch_mode"]},
            {"trackMadeOn", raw["track_made_on"] != 0}}},
          {"avgCost", stockPosition(ctx, productId).avgCost}};
}

}  // namespace vorn::areas::inventory
