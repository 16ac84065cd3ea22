// partyOptions: the party picker, answering {rows: [{id, name, phone, cursor}], more}.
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

json optionsPage(data::Database& db, const std::string& orgId, const PartyOptionsArgs& args) {
  const std::string& kind = args.kind;
  const std::string search = data::foldName(args.search.value_or(std::string()));
  const data::SortTerm terms[] = {{"name COLLATE vorn_name"}, {"id"}};

  std::string sql =
      "SELECT id, name, phone FROM party WHERE org_id = ? AND kind = ? AND archived_at IS NULL";
  std::vector<json> params = {orgId, kind};
  if (!search.empty()) {
    sql += " AND (fold_name(name) LIKE ? ESCAPE '!' OR phone LIKE ? ESCAPE '!')";
    params.push_back(data::likeContains(search));
    params.push_back(data::likeContains(search));
  }
  if (!args.after.is_null()) {
    if (!args.after.is_array() || args.after.size() != 2) {
      throw std::invalid_argument("partyOptions: the cursor is not a list position");
    }
    std::vector<json> values(args.after.begin(), args.after.end());
    data::KeysetCondition after = data::keysetAfter(terms, values);
    sql += " AND " + after.sql;
    for (json& value : after.params) params.push_back(std::move(value));
  }
  sql += " " + data::orderClause(terms) + " LIMIT ?";
  params.push_back(args.limit + 1);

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
  return data::pageOf(std::move(rows), static_cast<int>(args.limit));
}

}  // namespace

nlohmann::json partyOptions(Ctx& ctx, const PartyOptionsArgs& args) {
  return optionsPage(ctx.db(), ctx.orgId(), args);
}

}  // namespace vorn::areas::parties
