/*
 * Pages through the parts recorded for one batch. The query exposes its sort values as k0, k1 and
 * k2, the sort terms name those same columns, and each answered row carries a cursor built from
 * them. The three places have to change together, or paging would no longer follow the order of
 * the rows.
 */
#include "areas/inventory/lot_args.hpp"
#include "areas/inventory/lots.hpp"
#include "areas/inventory/operations.generated.hpp"

namespace vorn::areas::inventory {

// The batch's live parts, newest first, each with its note (else its movement's), the
// movement's kind and its document.
nlohmann::json batchHistory(Ctx& ctx, const BatchHistoryArgs& args) {
  const data::PageRequest page{args.after, static_cast<int>(args.limit)};
  // Parts of the same day are ordered by when they were created, and the id settles what is still
  // equal, so the order is total.
  static const data::SortTerm terms[] = {{"k0", data::SortDirection::kDesc, data::NullsAt::kLast},
                                         {"k1", data::SortDirection::kDesc, data::NullsAt::kLast},
                                         {"k2", data::SortDirection::kDesc, data::NullsAt::kLast}};
  // Left joins keep parts that have no movement, such as those batchAssign writes with a null
  // movement_id; their movement kind and document fields come out null. Voided parts are left out.
  const std::string sql =
      "SELECT * FROM (SELECT bm.id, bm.kind, bm.qty, bm.occurred_on, coalesce(bm.note, m.note) AS note, "
      "m.kind AS movement_kind, d.id AS document_id, d.number AS document_number, d.type AS document_type, "
      "bm.occurred_on AS k0, bm.created_at AS k1, bm.id AS k2 "
      "FROM stock_batch_move bm LEFT JOIN stock_movement m ON m.id = bm.movement_id "
      "LEFT JOIN document d ON d.id = m.document_id "
      "WHERE bm.org_id = ? AND bm.batch_id = ? AND bm.voided_at IS NULL) WHERE 1";
  std::vector<nlohmann::json> rows;
  for (const data::Row& row : pageRows(ctx.db(), sql, {ctx.orgId(), args.batchId}, terms, page)) {
    const nlohmann::json raw = row.toJson();
    rows.push_back({{"id", raw["id"]},
                    {"kind", raw["kind"]},
                    {"qty", raw["qty"]},
                    {"occurredOn", raw["occurred_on"]},
                    {"note", raw["note"]},
                    {"movementKind", raw["movement_kind"]},
                    {"documentId", raw["document_id"]},
                    {"documentNumber", raw["document_number"]},
                    {"documentType", raw["document_type"]},
                    {"cursor", cursorOf(raw, 3)}});
  }
  return data::pageOf(std::move(rows), page.limit);
}

}  // namespace vorn::areas::inventory
