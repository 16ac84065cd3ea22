/*
 * Builds one SELECT over a single product's serials, adding a condition and its bound values for
 * each filter given, and returns one page of rows. Placeholders are positional, so every piece of
 * SQL text must be appended in step with its params. Each row carries a cursor made from its sort
 * values, which a caller hands back as args.after to continue.
 */
#include "areas/inventory/lot_args.hpp"
#include "areas/inventory/lots.hpp"
#include "areas/inventory/operations.generated.hpp"

namespace vorn::areas::inventory {

// A product's serials by key then id, of one status or a list of them, optionally those
// whose key holds the search text.
nlohmann::json serialList(Ctx& ctx, const SerialListArgs& args) {
  const data::PageRequest page{args.after, static_cast<int>(args.limit)};
  // These terms, the k0 and k1 columns of the SELECT and the 2 passed to cursorOf describe the
  // same two-part key; change them together. The id separates serials with equal keys.
  static const data::SortTerm terms[] = {{"serial_key", data::SortDirection::kAsc, data::NullsAt::kLast},
                                         {"id", data::SortDirection::kAsc, data::NullsAt::kLast}};
  std::string sql =
      "SELECT id, serial, status, source, source_line_id, received_on, sold_line_id, sold_on, party_id, partner_id, "
      "cctv_project_id, serial_key AS k0, id AS k1 FROM product_serial WHERE org_id = ? AND product_id = ?";
  std::vector<nlohmann::json> params = {ctx.orgId(), args.productId};
  const nlohmann::json status = args.status.value_or(nullptr);
  // A lone status becomes a one-element list; null or an empty list adds no condition, so serials
  // of every status are listed. Two statuses give "IN (?, ?)".
  const nlohmann::json statuses = status.is_string() ? nlohmann::json::array({status}) : status;
  if (statuses.is_array() && !statuses.empty()) {
    sql += " AND status IN (";
    for (std::size_t i = 0; i < statuses.size(); ++i) {
      sql += i ? ", ?" : "?";
      params.push_back(statuses[i]);
    }
    sql += ")";
  }
  // Folded as the stored keys are, so typed case does not matter.
  const std::string search = codeKey(foldCodeText(args.search));
  if (!search.empty()) {
    sql += " AND serial_key LIKE ? ESCAPE '!'";
    params.push_back(data::likeContains(search));
  }
  std::vector<nlohmann::json> rows;
  for (const data::Row& row : pageRows(ctx.db(), sql, params, terms, page)) {
    const nlohmann::json raw = row.toJson();
    rows.push_back({{"id", raw["id"]},
                    {"serial", raw["serial"]},
                    {"status", raw["status"]},
                    {"source", raw["source"]},
                    {"sourceLineId", raw["source_line_id"]},
                    {"receivedOn", raw["received_on"]},
                    {"soldLineId", raw["sold_line_id"]},
                    {"soldOn", raw["sold_on"]},
                    {"partyId", raw["party_id"]},
                    {"partnerId", raw["partner_id"]},
                    {"cctvProjectId", raw["cctv_project_id"]},
                    {"cursor", cursorOf(raw, 2)}});
  }
  return data::pageOf(std::move(rows), page.limit);
}

}  // namespace vorn::areas::inventory
