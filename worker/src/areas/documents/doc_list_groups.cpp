// docListGroups: the group of each row on screen (a month under the date order, a run of one
// party's rows under the client order) and the totals of the groups, one grouped query.
#include <map>
#include <optional>

#include "areas/documents/list_query.hpp"
#include "areas/documents/operations.generated.hpp"
#include "data/paging.hpp"

namespace vorn::areas::documents {

using nlohmann::json;

// Gives each row sent by the page a group key and separately sums the groups in the database, so a
// total covers documents of a group the page has not loaded yet. The sort decides the path: date
// groups by month, client by runs of one party, and other sorts get null keys and no totals. Keys
// come from the sent rows alone, while the through row sets how far down the list the totals
// reach. The key text and the SQL group text must be built alike, since that text is what ties a
// total to its rows.
json docListGroups(Ctx& ctx, const DocListGroupsArgs& args) {
  const DocTab& tab = docTab(args.tab);
  const ListInputs given = args.inputs.value_or(ListInputs{});
  const ListInput input = listInputOf(ctx, tab, given);
  const json inputs = listInputsJson(given);
  const std::vector<DocListGroupsArgsRowsItem> rows = args.rows.value_or(std::vector<DocListGroupsArgsRowsItem>{});
  const std::optional<DocRow>& through = args.through;

  json keys = json::array();
  json totals = json::object();
  // One null per row keeps keys the same length as rows, so the two can still be matched by
  // position.
  if (input.sort != "date" && input.sort != "client") {
    for (std::size_t i = 0; i < rows.size(); ++i) keys.push_back(nullptr);
    return {{"keys", keys}, {"totals", totals}, {"inputs", inputs}};
  }

  std::vector<std::string> types = {input.type};
  if (!input.extraType.empty()) types.push_back(input.extraType);
  // With an extra type its documents subtract: an invoice of 5000 and a return of 700 sum to 4300.
  const std::string signedTotal =
      input.extraType.empty() ? "d.total" : "CASE WHEN d.type = '" + input.extraType + "' THEN -d.total ELSE d.total END";
  const SqlPart with = listWith(ctx, input);
  const SqlPart from = listFrom(ctx, input);
  const SqlPart filter = listFilter(ctx, input, types);
  std::vector<json> params = with.params;
  params.insert(params.end(), from.params.begin(), from.params.end());
  params.insert(params.end(), filter.params.begin(), filter.params.end());

  if (input.sort == "date") {
    for (const auto& row : rows) keys.push_back(row.issueDate.substr(0, 7));
    const std::string last = through ? through->issueDate : "";
    // Without a through row, or with a date too short to hold a month, the keys still go back with
    // empty totals.
    if (last.size() >= 7) {
      // The bound is the first day of the last row's month: through 2026-01-09 it is 2026-01-01,
      // so that month is summed whole and its total stays the same as more of its rows load. There
      // is no upper bound, so later months are summed too.
      const std::string since = last.substr(0, 7) + "-01";
      std::string sql;
      if (const std::optional<SqlPart> named =
              input.search.empty() ? std::nullopt : namedParties(ctx, input)) {
        // The party's name tested through the set of parties whose name holds the text: a
        // search reaching back months folds no party name once per document.
        ListInput unsearched = input;
        // The text test is written out in the query below, so the filter here is built without it.
        unsearched.search.clear();
        const SqlPart rest = listFilter(ctx, unsearched, types);
        // Name and number are tested in one OR, so a document matching both is summed once. The
        // EXISTS keeps a match by number to documents whose party row exists.
        sql = named->sql + "SELECT substr(d.issue_date, 1, 7), sum(" + signedTotal +
              ") FROM document d WHERE " + rest.sql +
              " AND d.status = 'issued' AND d.issue_date >= ? "
              "AND (d.party_id IN (SELECT id FROM named) "
              "OR (fold_name(coalesce(d.number, '')) LIKE ? ESCAPE '!' "
              "AND EXISTS (SELECT 1 FROM party p WHERE p.id = d.party_id))) GROUP BY 1";
        // Replaces the parameters gathered above, as this query has its own order of placeholders:
        // the named set, the filter, the date, then the number pattern.
        params = named->params;
        params.insert(params.end(), rest.params.begin(), rest.params.end());
        params.push_back(since);
        params.push_back(data::likeContains(input.search));
      } else {
        params.push_back(since);
        sql = "SELECT substr(d.issue_date, 1, 7), sum(" + signedTotal + ")" + from.sql + " WHERE " +
              filter.sql + " AND d.status = 'issued' AND d.issue_date >= ? GROUP BY 1";
      }
      for (const data::Row& row : ctx.db().allWith(sql, data::Bindings{boundParams(params), nullptr})) {
        // A month with no issued document gets no entry here, whereas a client run without one
        // gets 0.
        totals[row.get<std::string>(0)] = row.get<std::int64_t>(1);
      }
    }
    return {{"keys", keys}, {"totals", totals}, {"inputs", inputs}};
  }

  // A run is a stretch of consecutive rows of one party: its number is the row's position
  // less the party's rows so far, the same for every row of the stretch.
  std::map<std::string, std::int64_t> seen;
  std::int64_t position = 0;
  for (const auto& row : rows) {
    const std::string& party = row.partyId;
    ++position;
    // Parties p1, p2, p2, p1 give p1#0, p2#1, p2#1, p1#2. The count starts at 1 with the first row
    // sent, so the keys agree with the SQL ones only when rows begins at the top of the list and
    // has no gaps.
    keys.push_back(party + "#" + std::to_string(position - ++seen[party]));
  }
  const json cursor = through ? through->cursor : json();
  const json last = cursor.is_object() ? cursor.value("k", json()) : json();
  // The totals need the last row's sort key from its cursor; without one only the keys are
  // returned.
  if (!last.is_string()) return {{"keys", keys}, {"totals", totals}, {"inputs", inputs}};
  const std::string extra = input.extraType.empty() ? "0" : "(d.type = '" + input.extraType + "')";
  // The same position less count as in the loop above, done with window functions. Drafts and
  // voids are left out in the sum and not in a WHERE, because they hold places on screen and
  // dropping them would shift the number of every later run. Both windows must keep the same ORDER
  // BY, or the difference would not be constant within a run.
  const std::string runs =
      "SELECT party_id || '#' || (pos - cnt), sum(CASE WHEN status = 'issued' THEN t ELSE 0 END) FROM (SELECT party_id, "
      "status, t, row_number() OVER (ORDER BY k, issue_date DESC, x DESC, created_at DESC, id DESC) AS pos, "
      "row_number() OVER (PARTITION BY party_id ORDER BY k, issue_date DESC, x DESC, created_at DESC, id DESC) AS cnt "
      "FROM (";
  const std::string columns = "d.party_id, d.status, " + signedTotal + " AS t, d.issue_date, " + extra +
                              " AS x, d.created_at, d.id, ";
  const ClientKeys clients = clientKeys(ctx, input);
  std::string sql;
  if (clients.maintained) {
    // The kept keys up to the last row's, walked in order, with the stale parties read apart.
    params = {ctx.orgId(), clients.partyKind, clients.stale.dump(), keyBytes(last)};
    params.insert(params.end(), filter.params.begin(), filter.params.end());
    params.push_back(clients.stale.dump());
    params.push_back(last);
    params.insert(params.end(), filter.params.begin(), filter.params.end());
    sql = runs + "SELECT " + columns + "hex(f.sort_key) AS k FROM main.party_figures f CROSS JOIN document d INDEXED BY document_party_date_idx ON "
          "d.party_id = f.party_id CROSS JOIN party p ON p.id = d.party_id WHERE f.org_id = ? AND f.kind = ? AND "
          "p.kind = f.kind AND f.party_id NOT IN (SELECT value FROM json_each(?)) AND f.sort_key <= ? AND " +
          filter.sql + " UNION ALL SELECT " + columns + "doc_name_key(p.name) AS k FROM document d INDEXED BY document_party_date_idx JOIN party p ON "
          "p.id = d.party_id WHERE d.party_id IN (SELECT value FROM json_each(?)) AND doc_name_key(p.name) <= ? AND " +
          filter.sql + ")) GROUP BY 1";
  } else {
    // The key bound is the last placeholder in the text, after those of the WITH, FROM and filter
    // parts.
    params.push_back(last);
    sql = with.sql + runs + "SELECT " + columns + "pk.nk AS k" + from.sql + " WHERE " + filter.sql +
          " AND pk.nk <= ?)) GROUP BY 1";
  }
  for (const data::Row& row : ctx.db().allWith(sql, data::Bindings{boundParams(params), nullptr})) {
    totals[row.get<std::string>(0)] = row.get<std::int64_t>(1);
  }
  return {{"keys", keys}, {"totals", totals}, {"inputs", inputs}};
}

}  // namespace vorn::areas::documents
