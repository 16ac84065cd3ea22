/*
 * Turns a request for one tab of the document list into SQL pieces with bound parameters, and
 * result rows into JSON. listInputOf reduces the raw inputs to a checked ListInput, from which the
 * other functions build filter, joins, sort key and columns. These pieces share the aliases d, p
 * and pk, and listRowOf expects the column names that listColumns gives. Sorting by client calls
 * doc_name_key, so registerListFunctions must have run on the connection first. clientKeys and
 * namedParties draw on the kept table party_figures and report when it cannot be used.
 */
#include "areas/documents/list_query.hpp"

#include <sqlite3.h>

#include <cmath>
#include <stdexcept>

#include "areas/documents/doc_kinds.hpp"
#include "areas/documents/source_lines.hpp"
#include "data/kept_table.hpp"
#include "data/collation.hpp"
#include "data/dates.hpp"
#include "data/paging.hpp"

namespace vorn::areas::documents {

using nlohmann::json;

namespace {

// Each entry gives the tab id, the document type, an extra type mixed in, the statuses as id and
// filter code, and the sorts on offer. A status id and its code may differ: the delivery notes'
// "invoiced" filters by the code "issued". A new code needs its own branch in listFilter, which
// otherwise adds no condition for it.
const std::vector<DocTab>& listTabs() {
  static const std::vector<DocTab> all = {
      {"invoices", "invoice", "sales_return", {{"all", "all"}, {"paid", "paid"}, {"unpaid", "unpaid"}},
       {"balance", "client", "date", "amount"}},
      {"estimates", "estimate", "",
       {{"all", "all"}, {"valid", "valid"}, {"invoiced", "invoiced"}, {"expired", "expired"}},
       {"client", "date", "amount", "validUpto"}},
      {"sale-orders", "sale_order", "", {{"all", "all"}, {"completed", "completed"}, {"pending", "pending"}},
       {"client", "date", "amount"}, true},
      {"delivery-notes", "delivery_note", "", {{"all", "all"}, {"pending", "none"}, {"invoiced", "issued"}},
       {"client", "date"}},
      {"purchases", "purchase", "purchase_return", {{"all", "all"}, {"paid", "paid"}, {"unpaid", "unpaid"}},
       {"balance", "client", "date", "amount"}},
      {"purchase-orders", "purchase_order", "",
       {{"all", "all"}, {"completed", "completed"}, {"pending", "pending"}}, {"client", "date", "amount"}, true},
      {"sales-returns", "sales_return", "", {{"all", "all"}, {"paid", "paid"}, {"unpaid", "unpaid"}},
       {"client", "date", "amount"}},
      {"purchase-returns", "purchase_return", "", {{"all", "all"}, {"paid", "paid"}, {"unpaid", "unpaid"}},
       {"client", "date", "amount"}},
  };
  return all;
}

// parseIsoDate reports a bad date by throwing, and this turns that into a plain yes or no.
bool isListDate(const std::string& text) {
  try {
    data::parseIsoDate(text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The date `days` after an ISO date, through SQLite's own calendar.
std::string listPlusDays(data::OperationContext& ctx, const std::string& date, int days) {
  // The plus sign is put in front unconditionally, so days must not be negative; listInputOf
  // clamps it to 0. For 2024-02-26 and 7 the modifier is "+7 days" and the result 2024-03-04.
  return ctx.db().get("SELECT date(?1, ?2)", date, "+" + std::to_string(days) + " days")->get<std::string>(0);
}

// Two digits per byte, high half first. Since '0' to '9' sort before 'A' to 'F', comparing the hex
// texts gives the same order as comparing the bytes, so a hex key can stand in for a binary one
// when sorting. The loop variable is unsigned because a negative char would index outside kDigits.
std::string hexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

std::string hexOf(const std::vector<std::uint8_t>& bytes) {
  return hexOf(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// SQLite calls this from C code, which a C++ exception must not cross, so errors are handed over
// as an SQL error. A NULL name gets the key of the empty text. SQLITE_TRANSIENT makes SQLite copy
// the result, since hex is gone once the function returns.
void nameKeyFunction(sqlite3_context* context, int, sqlite3_value** args) {
  try {
    const auto* text = sqlite3_value_text(args[0]);
    const std::string key = data::nameSortKey(
        text ? std::string_view(reinterpret_cast<const char*>(text),
                                static_cast<std::size_t>(sqlite3_value_bytes(args[0])))
             : std::string_view());
    const std::string hex = hexOf(key);
    sqlite3_result_text(context, hex.data(), static_cast<int>(hex.size()), SQLITE_TRANSIENT);
  } catch (const std::exception& error) {
    sqlite3_result_error(context, error.what(), -1);
  }
}

}  // namespace

// The reference points into a static table and stays valid for the life of the program. An unknown
// id throws instead of falling back to some tab.
const DocTab& docTab(std::string_view id) {
  for (const DocTab& tab : listTabs()) {
    if (tab.id == id) return tab;
  }
  throw std::invalid_argument("Unknown document tab " + std::string(id));
}

// What has been settled on document d: payments plus credit allocations, leaving out reversed
// ones. A sum over no rows is NULL, and without each coalesce a document with no payments would
// have a NULL balance and match neither "paid" nor "unpaid".
const std::string kPaidSql =
    "(coalesce((SELECT sum(amount) FROM payment WHERE document_id = d.id AND reversed_at IS NULL), 0) + "
    "coalesce((SELECT sum(amount) FROM credit_allocation WHERE invoice_id = d.id AND reversed_at IS NULL), 0))";

namespace {

// Some line of `d` carried into an issued document of the kind it converts to.
const std::string kCarriedAny =
    "EXISTS (SELECT 1 FROM document_line s JOIN document_line l ON l.source_line_id = s.id "
    "JOIN document c ON c.id = l.document_id WHERE s.document_id = d.id AND l.qty > 0 "
    "AND c.type = CASE d.type WHEN 'purchase_order' THEN 'purchase' ELSE 'invoice' END "
    "AND c.status = 'issued' AND c.deleted_at IS NULL)";
// Some line of `d` not carried whole.
const std::string kCarriedShort =
    "EXISTS (SELECT 1 FROM document_line s WHERE s.document_id = d.id AND s.qty > "
    "(SELECT coalesce(sum(l.qty), 0) FROM document_line l JOIN document c ON c.id = l.document_id "
    "WHERE l.source_line_id = s.id AND c.status = 'issued' AND c.deleted_at IS NULL "
    "AND c.type = CASE d.type WHEN 'purchase_order' THEN 'purchase' ELSE 'invoice' END))";

}  // namespace

// Works out how far a document has got. An estimate is invoiced as soon as any part is carried
// over, even against a manual status, while on orders the manual status wins. An order line of
// 10000 with 4000 carried is partial, and with 10000 carried completed. The string is joined from
// the two constants above when the program starts, so it must stay below them in this file.
const std::string kProgressSql =
    "(CASE WHEN d.status = 'void' THEN 'void' WHEN d.status <> 'issued' THEN 'open' "
    "WHEN d.type = 'estimate' THEN CASE WHEN " + kCarriedAny + " THEN 'invoiced' ELSE coalesce(d.manual_status, 'open') END "
    "WHEN d.type IN ('sale_order', 'purchase_order') THEN CASE WHEN d.manual_status IS NOT NULL THEN d.manual_status "
    "WHEN NOT " + kCarriedAny + " THEN 'open' WHEN " + kCarriedShort + " THEN 'partial' ELSE 'completed' END "
    "ELSE 'open' END)";

// Unknown statuses and sorts are not refused: input keeps its default when nothing in the tab's
// lists matches, so no request text reaches the SQL through those two fields. The view permission
// is checked before anything else.
ListInput listInputOf(data::OperationContext& ctx, const DocTab& tab, const ListInputs& inputs) {
  ctx.requirePermission(permissionFor(tab.type, DocAction::kView));
  ListInput input;
  input.type = tab.type;
  const std::string statusId = inputs.status.value_or("");
  for (const DocTabStatus& status : tab.statuses) {
    if (status.id == statusId) input.status = status.code;
  }
  // The extra type joins in under the status "all" alone, so the paid and unpaid views of the
  // invoices tab leave out sales returns. The test needs input.status, which the loop above sets.
  if (!tab.extraType.empty() && input.status == "all") input.extraType = tab.extraType;

  if (inputs.filter == "overdue") input.overdue = true;
  if (inputs.filter == "due") {
    int days = 7;
    // Fractions are rounded down and negatives become 0: 2.7 gives 2 days and -3 gives 0, meaning
    // due today. Without a value the window is 7 days.
    if (inputs.dueDays) days = std::max(0, static_cast<int>(std::floor(*inputs.dueDays)));
    input.dueIn = days;
  }
  const std::string sort = inputs.sort.value_or("");
  for (std::string_view offered : tab.sorts) {
    if (offered == sort) input.sort = sort;
  }
  const std::string today = inputs.today.value_or("");
  // A missing or malformed date falls back to todayOf, so the date comparisons in listFilter
  // always have a real day to work with.
  input.today = isListDate(today) ? today : todayOf(ctx);
  // The search text is folded here because the queries fold the names and numbers they compare it
  // with; unfolded text could miss matching rows.
  input.search = data::foldName(inputs.search.value_or(""));
  input.partyId = inputs.partyId.value_or("");
  input.productId = inputs.productId.value_or("");
  if (inputs.window) {
    input.from = inputs.window->from;
    input.to = inputs.window->to;
  }
  // A malformed bound is dropped, and listFilter treats an empty bound as open on that side.
  if (!input.from.empty() && !isListDate(input.from)) input.from.clear();
  if (!input.to.empty() && !isListDate(input.to)) input.to.clear();
  return input;
}

// Writes the inputs as received, before listInputOf has checked them. Most absent values leave
// their key out, but partyId, productId and window are written as null.
json listInputsJson(const ListInputs& inputs) {
  json out = json::object();
  auto put = [&](const char* key, const auto& value) {
    if (value) out[key] = *value;
  };
  put("status", inputs.status);
  put("filter", inputs.filter);
  put("dueDays", inputs.dueDays);
  put("sort", inputs.sort);
  put("search", inputs.search);
  out["partyId"] = inputs.partyId ? json(*inputs.partyId) : json();
  out["productId"] = inputs.productId ? json(*inputs.productId) : json();
  out["window"] = inputs.window ? json{{"from", inputs.window->from}, {"to", inputs.window->to}} : json();
  put("today", inputs.today);
  return out;
}

// Builds the WHERE terms and their parameters side by side. The placeholders are positional, so
// each value must be pushed in the order its question mark appears in the text. The query needs
// the aliases d and p from listFrom. An empty list of types gives IN (), which SQLite accepts and
// which matches nothing.
SqlPart listFilter(data::OperationContext& ctx, const ListInput& input, const std::vector<std::string>& types) {
  SqlPart part;
  part.sql = "d.org_id = ? AND d.deleted_at IS NULL AND d.type IN (";
  part.params = {ctx.orgId()};
  for (std::size_t i = 0; i < types.size(); ++i) {
    part.sql += i ? ", ?" : "?";
    part.params.push_back(types[i]);
  }
  part.sql += ")";
  if (!input.partyId.empty()) {
    part.sql += " AND d.party_id = ?";
    part.params.push_back(input.partyId);
  }
  if (!input.productId.empty()) {
    part.sql += " AND EXISTS (SELECT 1 FROM document_line pl WHERE pl.document_id = d.id AND pl.product_id = ?)";
    part.params.push_back(input.productId);
  }
  if (!input.from.empty()) {
    part.sql += " AND d.issue_date >= ?";
    part.params.push_back(input.from);
  }
  if (!input.to.empty()) {
    part.sql += " AND d.issue_date <= ?";
    part.params.push_back(input.to);
  }
  if (!input.search.empty()) {
    // The text is bound and its wildcards escaped: "50%" finds only a literal "50%".
    part.sql += " AND (fold_name(coalesce(d.number, '')) LIKE ? ESCAPE '!' OR fold_name(p.name) LIKE ? ESCAPE '!')";
    const std::string pattern = data::likeContains(input.search);
    part.params.push_back(pattern);
    part.params.push_back(pattern);
  }
  // Overpaid documents have a negative balance, so "paid" tests for <= 0 and not for equality. The
  // expression contains no placeholders and can be repeated without adding parameters.
  const std::string balance = "(d.total - " + kPaidSql + ")";
  const std::string& code = input.status;
  if (code == "paid") {
    part.sql += " AND d.status = 'issued' AND " + balance + " <= 0";
  } else if (code == "unpaid") {
    part.sql += " AND d.status = 'issued' AND " + balance + " > 0";
  } else if (code == "valid") {
    // ISO dates compare correctly as text. An estimate whose due date is today is still valid and
    // expires the day after; one without a due date does not expire by date.
    part.sql += " AND d.status = 'issued' AND " + kProgressSql + " = 'open' AND (d.due_date IS NULL OR d.due_date = '' OR d.due_date >= ?)";
    part.params.push_back(input.today);
  } else if (code == "invoiced") {
    part.sql += " AND " + kProgressSql + " = 'invoiced'";
  } else if (code == "expired") {
    part.sql += " AND d.status = 'issued' AND (" + kProgressSql + " = 'expired' OR (" + kProgressSql +
                " = 'open' AND d.due_date IS NOT NULL AND d.due_date <> '' AND d.due_date < ?))";
    part.params.push_back(input.today);
  } else if (code == "completed") {
    part.sql += " AND " + kProgressSql + " IN ('completed', 'fulfilled')";
  } else if (code == "pending") {
    part.sql += " AND d.status = 'issued' AND " + kProgressSql + " IN ('open', 'partial')";
  } else if (code == "none") {
    part.sql += " AND 0";
  } else if (code == "issued") {
    part.sql += " AND d.status = 'issued'";
  }
  if (input.overdue) {
    // The empty text has to be excluded because it sorts before every date and would count as
    // overdue.
    part.sql += " AND d.status = 'issued' AND d.due_date IS NOT NULL AND d.due_date <> '' AND d.due_date < ? AND " +
                balance + " > 0";
    part.params.push_back(input.today);
  } else if (input.dueIn) {
    // Both ends are included, so with 7 days on the 10th the window runs from the 10th to the
    // 17th. No test for a missing date is needed here: NULL and the empty text both fail the >=
    // comparison.
    part.sql += " AND d.status = 'issued' AND d.due_date >= ? AND d.due_date <= ? AND " + balance + " > 0";
    part.params.push_back(input.today);
    part.params.push_back(listPlusDays(ctx, input.today, *input.dueIn));
  }
  return part;
}

// Gives the expression that becomes column k. When a second type is mixed in, its amounts are
// negated, so a return of 200 sorts as -200 among the invoices. Documents without a due date sort
// as 9999-12-31, after the dated ones in ascending order. Any other sort, such as by date, has a
// NULL key. The extra type is written into the text as a literal; listInputOf takes it from the
// tab table.
std::string sortKeySql(const ListInput& input) {
  const std::string sign = input.extraType.empty() ? "" : "(CASE WHEN d.type = '" + input.extraType + "' THEN -1 ELSE 1 END) * ";
  if (input.sort == "amount") return "(" + sign + "d.total)";
  if (input.sort == "balance") return "(" + sign + "(d.total - " + kPaidSql + "))";
  if (input.sort == "validUpto") return "coalesce(nullif(d.due_date, ''), '9999-12-31')";
  if (input.sort == "client") return "pk.nk";
  return "NULL";
}

// A non-empty keySql replaces the usual sort key, so a caller with another source for the key can
// still use the same column list. The names paid, progress, x and k are what listRowOf reads.
std::string listColumns(const ListInput& input, const std::string& keySql) {
  return "d.id, d.number, d.type, d.status, d.party_id, p.name AS party_name, d.issue_date, d.due_date, d.total, "
         "d.is_pos, d.manual_status, d.created_at, " +
         kPaidSql + " AS paid, " + kProgressSql + " AS progress, " +
         (input.extraType.empty() ? std::string("0") : "(d.type = '" + input.extraType + "')") + " AS x, " +
         (keySql.empty() ? sortKeySql(input) : keySql) + " AS k";
}

json listRowOf(data::OperationContext&, const data::Row& row, const std::string& today) {
  const auto total = row.get<std::int64_t>("total");
  const auto paid = row.get<std::int64_t>("paid");
  const auto status = row.get<std::string>("status");
  const auto due = row.get<std::optional<std::string>>("due_date");
  const bool extra = row.get<std::int64_t>("x") != 0;
  // The key may be a number, text or bytes, depending on the sort. Bytes are written as hex
  // because JSON text cannot carry them, and keyBytes turns them back. A NULL key stays null.
  json k = nullptr;
  {
    const data::Value& value = row.value("k");
    if (const auto* number = std::get_if<std::int64_t>(&value)) k = *number;
    if (const auto* text = std::get_if<std::string>(&value)) k = *text;
    if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&value)) k = hexOf(*bytes);
  }
  return {{"id", row.get<std::string>("id")},
          {"number", valueJson(row.value("number"))},
          {"type", row.get<std::string>("type")},
          {"status", status},
          {"partyId", row.get<std::string>("party_id")},
          {"partyName", valueJson(row.value("party_name"))},
          {"issueDate", row.get<std::string>("issue_date")},
          {"dueDate", valueJson(row.value("due_date"))},
          {"total", total},
          {"paid", paid},
          {"balance", total - paid},
          {"paymentStatus", paymentStatus(total, paid)},
          {"isPos", row.get<bool>("is_pos")},
          {"overdue", isOverdue(status, total - paid, due, today)},
          {"progress", row.get<std::string>("progress")},
          {"manualStatus", valueJson(row.value("manual_status"))},
          {"extra", extra},
          {"orderLines", nullptr},
          {"cursor",
           {{"k", k},
            {"d", row.get<std::string>("issue_date")},
            {"x", extra ? 1 : 0},
            {"c", row.get<std::int64_t>("created_at")},
            {"i", row.get<std::string>("id")}}}};
}

// The join with party_keys exists just for the client sort and works only together with the WITH
// clause from listWith; sortKeySql refers to it as pk.nk.
SqlPart listFrom(data::OperationContext& ctx, const ListInput& input) {
  if (input.sort != "client") return {" FROM document d JOIN party p ON p.id = d.party_id", {}};
  // Each party's key is made once, not once per document.
  return {" FROM document d JOIN party p ON p.id = d.party_id JOIN party_keys pk ON pk.id = d.party_id", {}};
}

// This text opens the statement, so its parameter has to be bound ahead of those from the filter.
// MATERIALIZED keeps SQLite from folding the subquery into the main query, where the name key
// could be computed again for each document.
SqlPart listWith(data::OperationContext& ctx, const ListInput& input) {
  if (input.sort != "client") return {"", {}};
  return {"WITH party_keys (id, nk) AS MATERIALIZED (SELECT id, doc_name_key(name) FROM party WHERE org_id = ?) ",
          {ctx.orgId()}};
}

// Says whether the kept sort keys can be used and which parties need a fresh one. An empty stale
// list means something only when maintained is true, because the early return also leaves it
// empty.
ClientKeys clientKeys(data::OperationContext& ctx, const ListInput& input) {
  ClientKeys keys;
  keys.partyKind = std::string(kindOf(input.type).partyKind);
  // Without the table or this connection's marks a kept key could be stale unseen; without the
  // party index the walk would read every document for each party.
  // A table still filling holds only some parties.
  keys.maintained =
      data::keptWhole(ctx.db(), std::string("party_figures")) &&
      ctx.db().get("SELECT 1 FROM main.sqlite_master WHERE type = 'index' AND name = 'document_party_date_idx'").has_value();
  if (!keys.maintained) return keys;
  // Only the marked parties can differ from their kept row; usually a handful. The marks
  // drive the read (CROSS JOIN keeps them the outer loop): left to itself the planner walks
  // every party of the kind and looks each up among the marks, even when there are none.
  for (const data::Row& row :
       ctx.db().all("SELECT p.id, p.name, f.sort_key, f.kind, f.org_id FROM main.party_figures_dirty x "
                    "CROSS JOIN party p ON p.id = x.party_id LEFT JOIN main.party_figures f ON f.party_id = p.id "
                    "WHERE p.org_id = ?1 AND p.kind = ?2",
                    ctx.orgId(), keys.partyKind)) {
    const auto kept = row.get<std::optional<std::vector<std::uint8_t>>>(2);
    const std::string key = data::nameSortKey(row.get<std::string>(1));
    // A kept row counts as current when it exists and its kind, organisation and key bytes all
    // agree with the live party. A marked party whose name changed and changed back is therefore
    // not listed as stale.
    const bool same = kept && row.get<std::optional<std::string>>(3) == keys.partyKind &&
                      row.get<std::optional<std::string>>(4) == ctx.orgId() &&
                      std::string_view(reinterpret_cast<const char*>(kept->data()), kept->size()) == key;
    if (!same) keys.stale.push_back(row.get<std::string>(0));
  }
  return keys;
}

// Finds the parties whose name contains the search text without folding every name again. Unmarked
// parties are matched on the kept folded name, marked ones on their live name, so a renamed party
// is found under its new name and not its old one. No result means the kept table is not whole and
// the names must be searched another way. The pattern is bound twice, once per half.
std::optional<SqlPart> namedParties(data::OperationContext& ctx, const ListInput& input) {
  if (!data::keptWhole(ctx.db(), std::string("party_figures"))) return std::nullopt;
  const std::string pattern = data::likeContains(input.search);
  return SqlPart{
      "WITH named (id) AS MATERIALIZED (SELECT party_id FROM main.party_figures "
      "WHERE folded_name LIKE ? ESCAPE '!' "
      "AND party_id NOT IN (SELECT party_id FROM main.party_figures_dirty) "
      "UNION SELECT p.id FROM main.party_figures_dirty x CROSS JOIN party p ON p.id = x.party_id "
      "WHERE fold_name(p.name) LIKE ? ESCAPE '!') ",
      {pattern, pattern}};
}

// Reverses hexOf for the key in a client cursor: "4A" becomes 4 * 16 + 10 = 74. Text of odd
// length, lower-case digits and values that are not text all throw, since hexOf produces none of
// these.
json keyBytes(const json& hex) {
  if (!hex.is_string()) throw std::invalid_argument("docList: the client cursor's k is hex text");
  const std::string& text = hex.get_ref<const std::string&>();
  if (text.size() % 2 != 0) throw std::invalid_argument("docList: the client cursor's k is hex text");
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("docList: the client cursor's k is hex text");
  };
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(digit(text[i]) * 16 + digit(text[i + 1])));
  }
  return json::binary(std::move(bytes));
}

std::vector<data::Param> boundParams(const std::vector<json>& params) {
  std::vector<data::Param> out;
  out.reserve(params.size());
  for (const json& value : params) out.push_back(data::toParam(value));
  return out;
}

// The object test has to come first, because value() throws on JSON that is not an object. A
// missing key and a value that is not text both give the empty string.
std::string inputText(const json& object, const char* key) {
  const json value = object.is_object() ? object.value(key, json()) : json();
  return value.is_string() ? value.get<std::string>() : std::string();
}

// NULL and binary values both come out as JSON null, which is why listRowOf handles a binary sort
// key itself.
json valueJson(const data::Value& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* real = std::get_if<double>(&value)) return *real;
  return nullptr;
}

// SQL functions belong to one connection, so each connection that sorts by client needs this call.
// Marking the function deterministic tells SQLite that equal names give equal keys, so nameSortKey
// must not depend on anything that changes.
void registerListFunctions(data::Database& db) {
  if (sqlite3_create_function_v2(db.raw(), "doc_name_key", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                 nullptr, &nameKeyFunction, nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw std::runtime_error(std::string("the name key could not be registered: ") + sqlite3_errmsg(db.raw()));
  }
}

}  // namespace vorn::areas::documents
