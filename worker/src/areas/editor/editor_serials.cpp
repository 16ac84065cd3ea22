// editorSerials and editorFindSerial: picking the serial numbers of a line.
#include <algorithm>

#include "areas/editor/editor_products.hpp"
#include "areas/editor/operations.generated.hpp"
#include "areas/inventory/services.hpp"
#include "data/collation.hpp"
#include "data/paging.hpp"

namespace vorn::areas::editor {

using nlohmann::json;

// Lists the serial numbers a line can take: in stock and not at a project. To learn whether more
// exist, it reads one row past the limit and then drops it.
nlohmann::json editorSerials(Ctx& ctx, const EditorSerialsArgs& args) {
  // A limit of 0 becomes 1 and a limit of 9000 becomes 500, so limit + 1 below stays small.
  const int limit = static_cast<int>(std::clamp<std::int64_t>(args.limit, 1, 500));
  const std::string search = data::trimText(args.search);
  json rows = json::array();
  // An empty search passes the ?3 = '' test, so the LIKE filter has no effect. The '!' has to
  // agree with the escape character likeContains writes. Sorting by id after serial_key keeps
  // equal keys in a steady order.
  for (const data::Row& row : ctx.db().all(
           "SELECT id, serial FROM product_serial WHERE org_id = ?1 AND product_id = ?2 AND status = 'in_stock' "
           "AND cctv_project_id IS NULL AND (?3 = '' OR serial LIKE ?4 ESCAPE '!') ORDER BY serial_key, id LIMIT ?5",
           ctx.orgId(), args.productId, search, data::likeContains(search), limit + 1)) {
    rows.push_back({{"id", row.get<std::string>(0)}, {"serial", row.get<std::string>(1)}});
  }
  const bool more = static_cast<int>(rows.size()) > limit;
  // With a limit of 10, an eleventh row proves there are more and must not reach the caller.
  if (more) rows.erase(rows.end() - 1);
  return {{"rows", std::move(rows)}, {"more", more}};
}

// Three answers are possible: null when the code is empty or matches no record, the id and serial
// when the line can take it, or a refusal text saying where it is.
nlohmann::json editorFindSerial(Ctx& ctx, const EditorFindSerialArgs& args) {
  const std::string code = inventory::foldCodeText(args.code);
  if (code.empty()) return json();
  // Of several records with the same text, the one in stock is the one the line can take.
  auto row = ctx.db().get(
      "SELECT id, serial, status = 'in_stock' AND cctv_project_id IS NULL FROM product_serial "
      "WHERE org_id = ?1 AND product_id = ?2 AND serial_key = ?3 "
      "ORDER BY status = 'in_stock' AND cctv_project_id IS NULL DESC, created_at, id LIMIT 1",
      ctx.orgId(), args.productId, inventory::codeKey(code));
  if (!row) return json();
  const std::string id = row->get<std::string>(0);
  // Column 2 is the query's own test for in stock and not at a project, so the choice here agrees
  // with the one the ORDER BY made.
  if (row->get<bool>(2)) return {{"id", id}, {"serial", row->get<std::string>(1)}};
  return {{"refused", serialStatusText(ctx, id)}};
}

}  // namespace vorn::areas::editor
