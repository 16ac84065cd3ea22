// The query parts of every document list: the tabs of the list pages, the filter a tab and
// the page's inputs make, and the one SELECT every list reads (paid amounts and progress as
// subqueries of it, never per-row calls). The list pages' operations (docList, a page of
// rows; docListGroups, the groups of the rows on screen) and the list rows other areas read
// (documentListRows) are built on them. Runs on the worker thread inside the operation's
// transaction.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/documents/shapes.generated.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::documents {

struct DocTabStatus {
  std::string_view id;
  std::string_view code;  // the filter code the worker applies
};

struct DocTab {
  std::string_view id;
  std::string_view type;
  std::string_view extraType;  // shown with the main kind; empty for none
  std::vector<DocTabStatus> statuses;
  std::vector<std::string_view> sorts;
  bool expandable = false;
};

// The tab of an id; an unknown id is the programming fault std::invalid_argument
// "Unknown document tab {id}".
const DocTab& docTab(std::string_view id);

// What one list reads: the kind (and the extra kind shown with it), the status code and the
// filters, the order and today's date.
struct ListInput {
  std::string type;
  std::string extraType;
  std::string status = "all";
  bool overdue = false;
  std::optional<int> dueIn;
  std::string sort = "date";
  std::string today;
  std::string search;  // folded; empty for none
  std::string partyId;
  std::string productId;
  std::string from;
  std::string to;
};

// The list input of a tab from the page's `inputs` (status id, filter, dueDays, sort,
// search, partyId, productId, window), checking the permission to view the tab's kind. A
// status or sort the tab does not offer is its first ("all", the date order).
ListInput listInputOf(data::OperationContext& ctx, const DocTab& tab, const ListInputs& inputs);
// The inputs as the page sent them, for the answer that names what it was computed for.
nlohmann::json listInputsJson(const ListInputs& inputs);

// A WHERE clause with its `?` values, in order.
struct SqlPart {
  std::string sql;
  std::vector<nlohmann::json> params;
};

// The SQL text of what stands paid on `d` (live payments and credit allocations) and of
// its progress, for the document aliased `d`.
extern const std::string kPaidSql;
extern const std::string kProgressSql;

// The conditions of the list filter on `d` (joined to its party `p`) for the given kinds.
SqlPart listFilter(data::OperationContext& ctx, const ListInput& input, const std::vector<std::string>& types);

// The columns a list row is read from (`d`, `p`; `x` 1 for the extra kind); `k` is the sort
// key, `keySql` when given.
std::string listColumns(const ListInput& input, const std::string& keySql = "");

// A list row from a row read with listColumns.
nlohmann::json listRowOf(data::OperationContext& ctx, const data::Row& row, const std::string& today);

// The sort key expression of a non-date sort, with the extra kind counted negative.
std::string sortKeySql(const ListInput& input);

// The FROM clause of a list (`d`, its party `p`, and for the client sort the party keys
// `pk`) and the WITH clause it needs before the SELECT (empty for none).
SqlPart listFrom(data::OperationContext& ctx, const ListInput& input);
SqlPart listWith(data::OperationContext& ctx, const ListInput& input);

// The `?` values of a list query as bound parameters.
std::vector<data::Param> boundParams(const std::vector<nlohmann::json>& params);
// The text under `key` of a JSON object; empty when missing or not a text.
std::string inputText(const nlohmann::json& object, const char* key);
// A column's value as JSON: null, a number or a text.
nlohmann::json valueJson(const data::Value& value);

// The client order over the parties' maintained sort keys (party_figures, kept by the parties
// area and marked dirty by its triggers on this connection). `maintained` is false when this
// connection keeps no such table or triggers; `stale` holds the parties of the tab's kind
// whose kept key no longer tells their rank (made, renamed or moved since the last refresh):
// their rows are read apart, with a key made from their name, and merged in.
struct ClientKeys {
  bool maintained = false;
  std::string partyKind;
  nlohmann::json stale = nlohmann::json::array();  // party ids
};
ClientKeys clientKeys(data::OperationContext& ctx, const ListInput& input);

// The parties whose name holds the input's search, as the WITH clause of a table `named (id)`:
// the kept folded names (party_figures), with the parties marked since they were computed
// (renamed, made) folded from their rows. None when this connection keeps no such table or
// it is still filling: the caller folds each document's party name.
std::optional<SqlPart> namedParties(data::OperationContext& ctx, const ListInput& input);

// A cursor's `k` (upper-case hex text) as the bytes of the key it names.
nlohmann::json keyBytes(const nlohmann::json& hex);

// Registers the SQL function doc_name_key(name): the name's collation sort key as upper-case
// hex text, so two names that compare equal give one key and the keys order as the names.
void registerListFunctions(data::Database& db);

}  // namespace vorn::areas::documents
