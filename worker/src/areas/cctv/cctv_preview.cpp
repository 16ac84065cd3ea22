// cctvPreview: the bill completion would make now, with the advances not yet applied and the
// earliest completion date the moves allow.
#include "areas/cctv/plan.hpp"
#include "areas/inventory/services.hpp"

namespace vorn::areas::cctv {

using nlohmann::json;

json cctvPreview(Ctx& ctx, const CctvPreviewArgs& args) {
  const Project project = loadProject(ctx, args.id);
  const std::vector<Item> items = loadItems(ctx, project.id);
  const std::vector<Move> moves = loadMoves(ctx, project.id);
  const Billing billing = billingOf(items, moves);
  json lines = json::array();
  Money total = 0;
  for (const BillLine& line : billing.lines) {
    total += line.amount - line.discount;
    lines.push_back({{"itemId", line.item->id},
                     {"productId", line.item->productId},
                     {"description", line.item->description},
                     {"unit", line.item->unit ? json(*line.item->unit) : json(nullptr)},
                     {"qty", line.qty},
                     {"rate", line.item->rate},
                     {"discount", line.discount},
                     {"amount", line.amount},
                     {"leftOver", line.leftOver},
                     {"serialIds", line.serialIds}});
  }
  json notSent = json::array();
  for (const Item* item : billing.notSent) notSent.push_back({{"itemId", item->id}, {"description", item->description}});
  const Money advances =
      ctx.db()
          .get("SELECT coalesce(sum(amount), 0) FROM payment WHERE cctv_project_id = ?1 AND reversed_at IS NULL AND "
               "document_id IS NULL AND kind = 'receipt' AND direction = 'in'",
               project.id)
          ->get<std::int64_t>(0);
  const std::string today = inventory::todayOf(ctx);
  std::string last;
  for (const Move& move : moves) {
    if (!move.voided && move.occurredOn > last) last = move.occurredOn;
  }
  return {{"lines", lines},
          {"notSent", notSent},
          {"total", total},
          {"advances", advances},
          {"balance", std::max<Money>(0, total - advances)},
          {"today", today},
          {"minDate", last.empty() ? today : last}};
}

}  // namespace vorn::areas::cctv
