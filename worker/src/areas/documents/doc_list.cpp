// docList: one page of a list tab, one query per page (two joined for the date order with an
// extra kind), each row carrying what stands paid and its progress.
#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "areas/documents/list_query.hpp"
#include "areas/documents/operations.generated.hpp"
#include "areas/documents/source_lines.hpp"
#include "data/paging.hpp"

namespace vorn::areas::documents {

using data::SortDirection;
using data::SortTerm;
using nlohmann::json;

namespace {
void appendParams(std::vector<json>& to, const std::vector<json>& from) { to.insert(to.end(), from.begin(), from.end()); }

json cursorValue(const json& cursor, const char* key) {
  if (!cursor.is_object() || !cursor.contains(key)) throw std::invalid_argument("docList: the cursor is {k, d, x, c, i}");
  return cursor.at(key);
}

// One kind's rows in the date order, after the cursor when there is one: rows of the cursor's
// own kind below it; of the other kind, those of its date or earlier when the extra rows of a
// date come first, else those strictly earlier.
std::string dateQuery(data::OperationContext& ctx, const ListInput& input, const std::string& type, bool extra,
                      const json& after, int limit, std::vector<json>& params) {
  const SqlPart from = listFrom(ctx, input);
  const SqlPart filter = listFilter(ctx, input, {type});
  std::string sql = "SELECT " + listColumns(input) + from.sql + " WHERE " + filter.sql;
  appendParams(params, from.params);
  appendParams(params, filter.params);
  if (!after.is_null()) {
    const bool cursorExtra = cursorValue(after, "x") == 1;
    if (cursorExtra == extra) {
      sql += " AND (d.issue_date, d.created_at, d.id) < (?, ?, ?)";
      params.push_back(cursorValue(after, "d"));
      params.push_back(cursorValue(after, "c"));
      params.push_back(cursorValue(after, "i"));
    } else {
      sql += cursorExtra ? " AND d.issue_date <= ?" : " AND d.issue_date < ?";
      params.push_back(cursorValue(after, "d"));
    }
  }
  sql += " ORDER BY d.issue_date DESC, d.created_at DESC, d.id DESC LIMIT ?";
  params.push_back(limit + 1);
  return sql;
}

// The order of two list rows under the client sort, by their cursors: key ascending, then
// the date order.
bool clientBefore(const json& a, const json& b) {
  const json& l = a["cursor"];
  const json& r = b["cursor"];
  if (l["k"] != r["k"]) return l["k"].get_ref<const std::string&>() < r["k"].get_ref<const std::string&>();
  if (l["d"] != r["d"]) return l["d"].get_ref<const std::string&>() > r["d"].get_ref<const std::string&>();
  if (l["x"] != r["x"]) return l["x"].get<int>() > r["x"].get<int>();
  if (l["c"] != r["c"]) return l["c"].get<std::int64_t>() > r["c"].get<std::int64_t>();
  return l["i"].get_ref<const std::string&>() > r["i"].get_ref<const std::string&>();
}

// One read of the client order: the parties' kept keys walked in order with each one's
// documents (`stale` false), or the documents of the stale parties with keys made from their
// names (`stale` true). Either answers at most limit + 1 rows in the list's order.
std::vector<json> clientRows(Ctx& ctx, const ListInput& input, const ClientKeys& keys, bool stale,
                             const json& after, int limit) {
  const std::string key = stale ? "doc_name_key(p.name)" : "f.sort_key";
  std::vector<SortTerm> terms = {{key, SortDirection::kAsc}, {"d.issue_date", SortDirection::kDesc}};
  if (!input.extraType.empty()) terms.push_back({"(d.type = '" + input.extraType + "')", SortDirection::kDesc});
  terms.push_back({"d.created_at", SortDirection::kDesc});
  terms.push_back({"d.id", SortDirection::kDesc});
  std::vector<std::string> types = {input.type};
  if (!input.extraType.empty()) types.push_back(input.extraType);

  std::vector<json> params;
  std::string sql = "SELECT " + listColumns(input, key);
  if (stale) {
    sql += " FROM document d INDEXED BY document_party_date_idx JOIN party p ON p.id = d.party_id "
           "WHERE d.party_id IN (SELECT value FROM json_each(?))";
    params.push_back(keys.stale.dump());
  } else {
    // CROSS JOIN keeps the parties outermost, in key order, and each one's documents are read
    // through the party index (the kind-and-date index would read every document of the kind
    // for each party), so the sort is only ever of one key's rows.
    sql += " FROM main.party_figures f CROSS JOIN document d INDEXED BY document_party_date_idx ON d.party_id = f.party_id CROSS JOIN party p ON p.id = d.party_id "
           "WHERE f.org_id = ? AND f.kind = ? AND p.kind = f.kind AND f.party_id NOT IN (SELECT value FROM json_each(?))";
    params.push_back(ctx.orgId());
    params.push_back(keys.partyKind);
    params.push_back(keys.stale.dump());
  }
  const SqlPart filter = listFilter(ctx, input, types);
  sql += " AND " + filter.sql;
  appendParams(params, filter.params);
  if (!after.is_null()) {
    const json k = stale ? cursorValue(after, "k") : keyBytes(cursorValue(after, "k"));
    if (!stale) {
      // The same bound as the first keyset term, in a form the key index can seek to.
      sql += " AND f.sort_key >= ?";
      params.push_back(k);
    }
    std::vector<json> values = {k, cursorValue(after, "d")};
    if (!input.extraType.empty()) values.push_back(cursorValue(after, "x"));
    values.push_back(cursorValue(after, "c"));
    values.push_back(cursorValue(after, "i"));
    data::KeysetCondition condition = data::keysetAfter(terms, values);
    sql += " AND " + condition.sql;
    appendParams(params, condition.params);
  }
  sql += " " + data::orderClause(terms) + " LIMIT ?";
  params.push_back(limit + 1);
  std::vector<json> rows;
  for (const data::Row& row : ctx.db().allWith(sql, data::Bindings{boundParams(params), nullptr})) {
    rows.push_back(listRowOf(ctx, row, input.today));
  }
  return rows;
}

}  // namespace

json docList(Ctx& ctx, const Args& args) {
  const DocTab& tab = docTab(args.value("tab", ""));
  const json inputs = args.value("inputs", json::object());
  const ListInput input = listInputOf(ctx, tab, inputs.is_object() ? inputs : json::object());
  const data::PageRequest page = data::pageRequest(args);
  const bool expanded = args.value("expanded", json()) == true;

  std::vector<json> rows;
  std::vector<json> params;
  const SqlPart with = listWith(ctx, input);
  std::string sql = with.sql;
  appendParams(params, with.params);
  const ClientKeys keys = input.sort == "client" ? clientKeys(ctx, input) : ClientKeys{};
  if (input.sort == "client" && keys.maintained) {
    rows = clientRows(ctx, input, keys, false, page.after, page.limit);
    if (!keys.stale.empty()) {
      std::vector<json> apart = clientRows(ctx, input, keys, true, page.after, page.limit);
      std::vector<json> merged;
      merged.reserve(rows.size() + apart.size());
      std::merge(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()),
                 std::make_move_iterator(apart.begin()), std::make_move_iterator(apart.end()),
                 std::back_inserter(merged), clientBefore);
      if (merged.size() > static_cast<std::size_t>(page.limit) + 1) merged.resize(page.limit + 1);
      rows = std::move(merged);
    }
  } else if (input.sort == "date") {
    sql += "SELECT * FROM (" + dateQuery(ctx, input, input.type, false, page.after, page.limit, params) + ")";
    if (!input.extraType.empty()) {
      sql += " UNION ALL SELECT * FROM (" +
             dateQuery(ctx, input, input.extraType, true, page.after, page.limit, params) +
             ") ORDER BY issue_date DESC, x DESC, created_at DESC, id DESC LIMIT ?";
      params.push_back(page.limit + 1);
    }
  } else {
    const bool ascending = input.sort == "validUpto" || input.sort == "client";
    std::vector<SortTerm> terms = {{sortKeySql(input), ascending ? SortDirection::kAsc : SortDirection::kDesc},
                                   {"d.issue_date", SortDirection::kDesc}};
    if (!input.extraType.empty()) terms.push_back({"(d.type = '" + input.extraType + "')", SortDirection::kDesc});
    terms.push_back({"d.created_at", SortDirection::kDesc});
    terms.push_back({"d.id", SortDirection::kDesc});
    std::vector<std::string> types = {input.type};
    if (!input.extraType.empty()) types.push_back(input.extraType);
    const SqlPart from = listFrom(ctx, input);
    const SqlPart filter = listFilter(ctx, input, types);
    sql += "SELECT " + listColumns(input) + from.sql + " WHERE " + filter.sql;
    appendParams(params, from.params);
    appendParams(params, filter.params);
    if (!page.after.is_null()) {
      std::vector<json> values = {cursorValue(page.after, "k"), cursorValue(page.after, "d")};
      if (!input.extraType.empty()) values.push_back(cursorValue(page.after, "x"));
      values.push_back(cursorValue(page.after, "c"));
      values.push_back(cursorValue(page.after, "i"));
      data::KeysetCondition condition = data::keysetAfter(terms, values);
      sql += " AND " + condition.sql;
      appendParams(params, condition.params);
    }
    sql += " " + data::orderClause(terms) + " LIMIT ?";
    params.push_back(page.limit + 1);
  }

  if (!(input.sort == "client" && keys.maintained)) {
    for (const data::Row& row : ctx.db().allWith(sql, data::Bindings{boundParams(params), nullptr})) {
      rows.push_back(listRowOf(ctx, row, input.today));
    }
  }
  if (expanded && tab.expandable) {
    for (json& row : rows) {
      if (row["status"] != "issued") continue;
      json lines = json::array();
      for (const LineLeft& line :
           linesLeft(ctx, row["id"].get<std::string>(), conversionTarget(row["type"].get<std::string>()), "", false)) {
        lines.push_back({{"lineId", line.lineId},
                         {"description", line.description},
                         {"ordered", line.qty},
                         {"pending", line.remaining()}});
      }
      row["orderLines"] = std::move(lines);
    }
  }
  return data::pageOf(std::move(rows), page.limit);
}

}  // namespace vorn::areas::documents
