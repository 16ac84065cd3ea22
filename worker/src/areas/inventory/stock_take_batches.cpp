#include "areas/inventory/lot_args.hpp"
#include "areas/inventory/operations.generated.hpp"

namespace vorn::areas::inventory {

// A product's batches as the count lists them: by expiry, batches without one last, then
// by id, paged by that order so a page boundary among the batches without expiry neither
// drops nor repeats one.
nlohmann::json stockTakeBatches(Ctx& ctx, const StockTakeBatchesArgs& args) {
  const data::PageRequest page{args.after, static_cast<int>(args.limit)};
  static const data::SortTerm terms[] = {{"expiry_on", data::SortDirection::kAsc, data::NullsAt::kLast},
                                         {"id", data::SortDirection::kAsc, data::NullsAt::kLast}};
  std::vector<nlohmann::json> rows;
  for (const data::Row& row :
       pageRows(ctx.db(),
                "SELECT id, batch_no, expiry_on, made_on, qty, expiry_on AS k0, id AS k1 "
                "FROM product_batch WHERE org_id = ? AND product_id = ?",
                {ctx.orgId(), args.productId}, terms, page)) {
    const nlohmann::json raw = row.toJson();
    rows.push_back({{"id", raw["id"]},
                    {"batchNo", raw["batch_no"]},
                    {"expiryOn", raw["expiry_on"]},
                    {"madeOn", raw["made_on"]},
                    {"qty", raw["qty"]},
                    {"cursor", cursorOf(raw, 2)}});
  }
  return data::pageOf(std::move(rows), page.limit);
}

}  // namespace vorn::areas::inventory
