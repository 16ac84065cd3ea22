#include "areas/parties/party_list.hpp"

#include "areas/parties/party_figures.hpp"
#include "areas/parties/party_records.hpp"
#include "data/collation.hpp"
#include "data/paging.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

namespace {

using data::SortDirection;
using data::SortTerm;

// The orders, on the figures table's keys. Every order ends in the name index's order,
// (lower(name), id), so it is total; a name's sort key compares as the name collation does.
// The keys are never NULL, so each term places NULLs where SQLite's own order does and the
// figures' indexes serve the order and the page condition.
std::vector<SortTerm> termsOf(const std::string& sort) {
  const SortTerm nameRank{"f.sort_key", SortDirection::kAsc, data::NullsAt::kFirst};
  const SortTerm lowerName{"f.lower_name", SortDirection::kAsc, data::NullsAt::kFirst};
  const SortTerm id{"f.party_id", SortDirection::kAsc, data::NullsAt::kFirst};
  if (sort == "clientName") {
    return {{"f.contact_key", SortDirection::kDesc, data::NullsAt::kLast},
            {"f.sort_key", SortDirection::kDesc, data::NullsAt::kLast},
            lowerName,
            id};
  }
  if (sort == "balance" || sort == "total" || sort == "unpaid") {
    const std::string figure = sort == "total" ? "f.documents" : "f." + sort;
    return {{figure, SortDirection::kDesc, data::NullsAt::kLast}, nameRank, lowerName, id};
  }
  return {nameRank, lowerName, id};
}

std::vector<data::Param> bound(const std::vector<json>& params) {
  std::vector<data::Param> out;
  out.reserve(params.size());
  for (const json& value : params) out.push_back(data::toParam(value));
  return out;
}

}  // namespace

PartyFilter partyFilter(const std::string& kind, const std::optional<std::string>& search,
                        bool archived, const std::optional<std::string>& sort) {
  PartyFilter filter;
  filter.kind = kind;
  if (search) filter.search = data::foldName(*search);
  filter.archived = archived;
  filter.sort = sort == "clientName" || sort == "balance" || sort == "total" || sort == "unpaid"
                    ? *sort
                    : "orgName";
  return filter;
}

json partyList(data::OperationContext& ctx, const PartyFilter& filter,
               const std::optional<PartyCursor>& after, std::optional<std::int64_t> limit) {
  const std::string figures = partyFiguresFrom(ctx.db());
  const std::vector<SortTerm> terms = termsOf(filter.sort);
  // ?1 and ?2 are the organization and the kind; the plain "?" that follow number on from them.
  // The figures lead the join so that their index gives the order.
  std::string from =
      " FROM " + figures +
      " f CROSS JOIN party p ON p.id = f.party_id WHERE f.org_id = ?1 AND f.kind = ?2";
  std::vector<json> params = {ctx.orgId(), filter.kind};
  if (!filter.archived) from += " AND f.active = 1";
  if (!filter.search.empty()) {
    from += " AND fold_name(p.name) LIKE ?3 ESCAPE '!'";
    params.push_back(data::likeContains(filter.search));
  }

  // The cursor's row, when it is still in the list, gives its sort values; otherwise the page
  // starts at the place it held.
  std::string where;
  std::int64_t offset = 0;
  std::int64_t pos = 0;
  std::vector<json> pageParams = params;
  if (after) {
    std::string select = "SELECT ";
    for (std::size_t i = 0; i < terms.size(); ++i) {
      select += (i ? ", " : "") + terms[i].expression + " AS k" + std::to_string(i);
    }
    std::vector<json> findParams = params;
    findParams.push_back(after->id);
    const std::string idParam = "?" + std::to_string(findParams.size());
    auto found = ctx.db().getWith(select + from + " AND f.party_id = " + idParam,
                                  data::Bindings{bound(findParams), nullptr});
    if (found) {
      const json keys = found->toJson();
      std::vector<json> values;
      for (std::size_t i = 0; i < terms.size(); ++i)
        values.push_back(keys["k" + std::to_string(i)]);
      data::KeysetCondition condition = data::keysetAfter(terms, values);
      // The first key's bound, implied by the condition, lets the index start at the cursor.
      where = " AND " + terms[0].expression +
              (terms[0].direction == SortDirection::kAsc ? " >= ?" : " <= ?") + " AND " +
              condition.sql;
      pageParams.push_back(values[0]);
      for (json& value : condition.params) pageParams.push_back(std::move(value));
      pos = after->pos + 1;
    } else {
      offset = after->pos;
      pos = offset;
    }
  }

  std::string sql = "SELECT p.*, f.balance, f.unpaid, f.documents" + from + where + " " + data::orderClause(terms);
  if (limit) {
    sql += " LIMIT ? OFFSET ?";
    pageParams.push_back(*limit + 1);
    pageParams.push_back(offset);
  } else if (offset > 0) {
    sql += " LIMIT -1 OFFSET ?";
    pageParams.push_back(offset);
  }
  json rows = json::array();
  for (const data::Row& row : ctx.db().allWith(sql, data::Bindings{bound(pageParams), nullptr})) {
    const json raw = row.toJson();
    json party = partyJson(raw);
    party["balance"] = raw["balance"];
    party["unpaid"] = raw["unpaid"];
    party["documents"] = raw["documents"];
    party["cursor"] = {{"pos", pos++}, {"id", raw["id"]}};
    rows.push_back(std::move(party));
  }
  bool more = false;
  if (limit && rows.size() > static_cast<std::size_t>(*limit)) {
    more = true;
    rows.erase(rows.begin() + *limit, rows.end());
  }
  return {{"rows", std::move(rows)}, {"more", more}};
}

}  // namespace vorn::areas::parties
