// partyOptions (query; topics parties, documents, payments): the party picker.
//
//   args:   {kind: "client" | "supplier", search?: text, after?: cursor, limit?: 1..500}
//   answer: {rows: [{id, name, phone, cursor}], more}
// Active parties of the kind in name order (the worker's name rule, then id); a search
// matches names (case folded) and phone numbers containing it; a search of only blanks
// counts as none.
#include <stdexcept>

#include "areas/parties/operations.generated.hpp"
#include "data/collation.hpp"
#include "data/paging.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

namespace {

json optionsPage(data::Database& db, const std::string& orgId, const json& args) {
  const data::PageRequest page = data::pageRequest(args);
  const json kind = args.value("kind", json());
  if (kind != "client" && kind != "supplier") {
    throw std::invalid_argument("partyOptions: kind is client or supplier");
  }
  const json searchArg = args.value("search", json());
  const std::string search =
      data::foldName(searchArg.is_string() ? searchArg.get<std::string>() : std::string());
  const data::SortTerm terms[] = {{"name COLLATE vorn_name"}, {"id"}};

  std::string sql =
      "SELECT id, name, phone FROM party WHERE org_id = ? AND kind = ? AND archived_at IS NULL";
  std::vector<json> params = {orgId, kind};
  if (!search.empty()) {
    sql += " AND (fold_name(name) LIKE ? ESCAPE '!' OR phone LIKE ? ESCAPE '!')";
    params.push_back(data::likeContains(search));
    params.push_back(data::likeContains(search));
  }
  if (!page.after.is_null()) {
    if (!page.after.is_array() || page.after.size() != 2) {
      throw std::invalid_argument("partyOptions: the cursor is not a list position");
    }
    std::vector<json> values(page.after.begin(), page.after.end());
    data::KeysetCondition after = data::keysetAfter(terms, values);
    sql += " AND " + after.sql;
    for (json& value : after.params) params.push_back(std::move(value));
  }
  sql += " " + data::orderClause(terms) + " LIMIT ?";
  params.push_back(page.limit + 1);

  std::vector<data::Param> bound;
  bound.reserve(params.size());
  for (const json& value : params) bound.push_back(data::toParam(value));
  std::vector<json> rows;
  for (const data::Row& row : db.allWith(sql, data::Bindings{bound, nullptr})) {
    const std::string id = row.get<std::string>(0);
    const std::string name = row.get<std::string>(1);
    rows.push_back({{"id", id},
                    {"name", name},
                    {"phone", row.isNull(2) ? json() : json(row.get<std::string>(2))},
                    {"cursor", json::array({name, id})}});
  }
  return data::pageOf(std::move(rows), page.limit);
}

}  // namespace

nlohmann::json partyOptions(Ctx& ctx, const Args& args) {
  return optionsPage(ctx.db(), ctx.orgId(), args.is_object() ? args : json::object());
}

}  // namespace vorn::areas::parties
