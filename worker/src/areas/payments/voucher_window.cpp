// The payments list read a page at a time, ordered and cut by the keyset functions of
// data/paging.hpp, the documents read for the page's vouchers only. Without a search the
// page is read from the kept voucher rows (voucher_rows.hpp) through the index of its order,
// and the list's count and sum from the kept totals, so neither grows with the ledger. A
// search groups the vouchers in SQL from the rows it needs; in the date order only a window
// of the newest paid dates past the cursor is grouped, widened four times over until it
// holds a full page.
#include <algorithm>
#include <map>
#include <stdexcept>

#include "areas/payments/payment_list.hpp"
#include "areas/payments/voucher_rows.hpp"
#include "data/collation.hpp"
#include "data/dates.hpp"
#include "data/paging.hpp"
#include "data/values_text.hpp"

namespace vorn::areas::payments {

using nlohmann::json;

namespace {

// A voucher number's trailing digits without their leading zeros: with the number itself,
// its place in numeric order.
std::string digitsOf(const std::string& number) {
  std::size_t at = number.size();
  while (at > 0 && number[at - 1] >= '0' && number[at - 1] <= '9') --at;
  const std::size_t first = number.find_first_not_of('0', at);
  return first == std::string::npos ? std::string() : number.substr(first);
}

// The same in SQL, over the column vno.
constexpr const char* kDigitsSql = "ltrim(substr(vno, length(rtrim(vno, '0123456789')) + 1), '0')";

using data::SortDirection;
using data::SortTerm;

std::vector<SortTerm> termsOf(const std::string& sort) {
  const std::vector<SortTerm> number = {{"length(vdigits)", SortDirection::kDesc},
                                        {"vdigits", SortDirection::kDesc},
                                        {"vno", SortDirection::kDesc}};
  const std::vector<SortTerm> tie = {{"first_created"}, {"first_id"}};
  std::vector<SortTerm> date = {{"paid_on", SortDirection::kDesc},
                                {"latest_created", SortDirection::kDesc}};
  date.insert(date.end(), number.begin(), number.end());
  date.insert(date.end(), tie.begin(), tie.end());
  std::vector<SortTerm> terms;
  if (sort == "amount") {
    terms = {{"amount", SortDirection::kDesc}};
  } else if (sort == "client") {
    terms = {{"party_name COLLATE vorn_name"}, {"party_id"}};
  } else if (sort == "voucher") {
    terms = number;
    terms.insert(terms.end(), tie.begin(), tie.end());
    return terms;
  }
  terms.insert(terms.end(), date.begin(), date.end());
  return terms;
}

// The row's values for the terms of its sort, in order: the page's cursor.
json cursorOf(const VoucherListRow& row, const std::string& sort) {
  const std::string digits = digitsOf(row.voucherNo);
  const json number = {static_cast<std::int64_t>(digits.size()), digits, row.voucherNo};
  const json tie = {row.firstCreated, row.firstId};
  json date = {row.paidOn, row.latestCreated};
  date.insert(date.end(), number.begin(), number.end());
  date.insert(date.end(), tie.begin(), tie.end());
  json values = json::array();
  if (sort == "amount") {
    values = {row.amount};
  } else if (sort == "client") {
    values = {row.partyName, row.partyId};
  } else if (sort == "voucher") {
    values = number;
    values.insert(values.end(), tie.begin(), tie.end());
    return values;
  }
  values.insert(values.end(), date.begin(), date.end());
  return values;
}

VoucherListRow fromCursor(const std::string& sort, const json& cursor) {
  const std::size_t terms = termsOf(sort).size();
  if (!cursor.is_array() || cursor.size() != terms) {
    throw std::invalid_argument("paymentPage: the cursor is not a list position");
  }
  VoucherListRow row;
  std::size_t at = 0;
  if (sort == "amount") row.amount = cursor[at++].get<Money>();
  if (sort == "client") {
    row.partyName = cursor[at++].get<std::string>();
    row.partyId = cursor[at++].get<std::string>();
  }
  if (sort != "voucher") {
    row.paidOn = cursor[at++].get<std::string>();
    row.latestCreated = cursor[at++].get<std::int64_t>();
  }
  at += 2;  // the number's digits, read again from the number itself
  row.voucherNo = cursor[at++].get<std::string>();
  row.firstCreated = cursor[at++].get<std::int64_t>();
  row.firstId = cursor[at++].get<std::string>();
  return row;
}

// The filters on payment rows (p, with its document d), as SQL and its values.
struct RowFilter {
  std::string sql;
  std::vector<json> params;
};

// The shop's term over the table `alias` ("p" or "v"). With a party, the party's index is the
// one to read: the unary + keeps the shop's term from drawing SQLite into an index over every
// row of the shop.
std::string shopTerm(const json& filters, const std::string& alias) {
  return (filters.value("partyId", "").empty() ? "" : "+") + alias + ".org_id = ?";
}

// Adds the filters every row of a voucher shares (party, method, paid dates) over `alias`.
void addSharedFilters(std::string& sql, std::vector<json>& params, const json& filters,
                      const std::string& alias) {
  const std::pair<const char*, const char*> terms[] = {{"partyId", ".party_id = ?"},
                                                       {"methodId", ".method_id = ?"},
                                                       {"from", ".paid_on >= ?"},
                                                       {"to", ".paid_on <= ?"}};
  for (const auto& [name, term] : terms) {
    const std::string value = filters.value(name, "");
    if (value.empty()) continue;
    sql += " AND " + alias + term;
    params.push_back(value);
  }
}

RowFilter rowFilterOf(data::OperationContext& ctx, const json& filters) {
  RowFilter filter;
  // The unary + keeps SQLite off the voucher numbering index, whose leading terms are the
  // organization and the direction: it would walk every receipt of the direction where the
  // number, the party or the paid date has an index of its own.
  filter.sql = shopTerm(filters, "p") +
               " AND p.kind = 'receipt' AND p.reversed_at IS NULL "
               "AND +coalesce(p.voucher_direction, p.direction) = ? AND coalesce(d.type, '') <> "
               "'credit_note'";
  filter.params = {ctx.orgId(), filters.value("direction", "in")};
  addSharedFilters(filter.sql, filter.params, filters, "p");
  return filter;
}

// The vouchers grouped from the rows the filter keeps and `extra` narrows, one per key,
// with the first row's fields, as a statement whose result columns are: vkey, paid_on,
// party_id, party_name, vno, vdigits, method_name, note, amount, advance, first_created,
// latest_created, first_id. `where` applies to the vouchers.
struct Statement {
  std::string sql;
  std::vector<json> params;
};

Statement vouchersSql(const RowFilter& filter, const std::string& extra,
                      const std::vector<json>& extraParams, const std::string& direction) {
  Statement s;
  s.sql =
      "WITH r AS (SELECT p.id, p.created_at, p.paid_on, p.party_id, p.method_id, p.note, "
      "p.amount, p.document_id, p.voucher_direction IS NOT NULL AS off, "
      "CASE WHEN p.voucher_no IS NULL THEN 'p:' || p.id ELSE 'v:' || ? || ':' || p.voucher_no "
      "END AS vkey, "
      // An old receipt without a number is numbered by its place among all of them.
      "CASE WHEN p.voucher_no IS NULL THEN CAST((SELECT count(*) FROM payment q "
      "WHERE q.org_id = p.org_id AND q.kind = 'receipt' AND q.voucher_no IS NULL "
      "AND (q.created_at < p.created_at OR (q.created_at = p.created_at AND q.rowid <= p.rowid)) "
      "AND NOT EXISTS (SELECT 1 FROM document e WHERE e.id = q.document_id AND e.type = "
      "'credit_note')) AS TEXT) ELSE p.voucher_no END AS vno "
      "FROM payment p LEFT JOIN document d ON d.id = p.document_id WHERE " +
      filter.sql + extra +
      "), f AS (SELECT r.*, row_number() OVER (PARTITION BY vkey ORDER BY created_at, id) AS n "
      "FROM r), v AS (SELECT vkey, max(CASE WHEN n = 1 THEN paid_on END) AS paid_on, "
      "max(CASE WHEN n = 1 THEN party_id END) AS party_id, "
      "max(CASE WHEN n = 1 THEN method_id END) AS method_id, "
      "max(CASE WHEN n = 1 THEN note END) AS note, max(CASE WHEN n = 1 THEN vno END) AS vno, "
      "max(CASE WHEN n = 1 THEN id END) AS first_id, min(created_at) AS first_created, "
      "max(created_at) AS latest_created, "
      "sum(CASE WHEN off THEN -amount ELSE amount END) AS amount, "
      "sum(CASE WHEN document_id IS NULL THEN amount ELSE 0 END) AS advance FROM f GROUP BY vkey) "
      "SELECT * FROM (SELECT v.vkey, v.paid_on, v.party_id, pa.name AS party_name, v.vno, " +
      std::string(kDigitsSql) +
      " AS vdigits, m.name AS method_name, v.note, v.amount, v.advance, v.first_created, "
      "v.latest_created, v.first_id FROM v JOIN party pa ON pa.id = v.party_id "
      "LEFT JOIN payment_method m ON m.id = v.method_id) x WHERE 1";
  s.params.push_back(direction);
  s.params.insert(s.params.end(), filter.params.begin(), filter.params.end());
  s.params.insert(s.params.end(), extraParams.begin(), extraParams.end());
  return s;
}

// The voucher filters of the list: amount bounds and a search in the party's name, the
// number, the note, the method's name and the numbers of the documents paid.
void addVoucherFilters(Statement& s, const json& filters) {
  const Money minAmount = filters.value("minAmount", Money{0});
  const Money maxAmount = filters.value("maxAmount", Money{0});
  if (minAmount > 0) {
    s.sql += " AND amount >= ?";
    s.params.push_back(minAmount);
  }
  if (maxAmount > 0) {
    s.sql += " AND amount <= ?";
    s.params.push_back(maxAmount);
  }
  const std::string search = data::foldName(filters.value("search", ""));
  if (search.empty()) return;
  const std::string pattern = data::likeContains(search);
  s.sql +=
      " AND (fold_name(party_name) LIKE ? ESCAPE '!' OR fold_name(vno) LIKE ? ESCAPE '!' "
      "OR fold_name(note) LIKE ? ESCAPE '!' OR fold_name(method_name) LIKE ? ESCAPE '!' "
      "OR EXISTS (SELECT 1 FROM r JOIN document dd ON dd.id = r.document_id "
      "WHERE r.vkey = x.vkey AND fold_name(dd.number) LIKE ? ESCAPE '!'))";
  for (int i = 0; i < 5; ++i) s.params.push_back(pattern);
}

std::vector<data::Row> run(data::OperationContext& ctx, const Statement& s) {
  std::vector<data::Param> bound;
  bound.reserve(s.params.size());
  for (const json& value : s.params) bound.push_back(data::toParam(value));
  return ctx.db().allWith(s.sql, data::Bindings{bound, nullptr});
}

VoucherListRow voucherOf(const data::Row& row) {
  VoucherListRow v;
  v.key = row.get<std::string>(0);
  v.paidOn = row.get<std::string>(1);
  v.partyId = row.get<std::string>(2);
  v.partyName = row.get<std::string>(3);
  v.voucherNo = row.get<std::string>(4);
  v.methodName = row.get<std::optional<std::string>>(6);
  v.note = row.get<std::optional<std::string>>(7);
  v.amount = row.get<std::int64_t>(8);
  v.advance = row.get<std::int64_t>(9);
  v.firstCreated = row.get<std::int64_t>(10);
  v.latestCreated = row.get<std::int64_t>(11);
  v.firstId = row.get<std::string>(12);
  return v;
}

// The page's vouchers after the cursor, up to limit + 1, from the rows `extra` narrows to.
std::vector<VoucherListRow> pageOfVouchers(data::OperationContext& ctx, const json& filters,
                                           const RowFilter& rowFilter, const std::string& extra,
                                           const std::vector<json>& extraParams, const json& after,
                                           int limit) {
  const std::string sort = filters.value("sort", "date");
  const std::vector<SortTerm> terms = termsOf(sort);
  Statement s = vouchersSql(rowFilter, extra, extraParams, filters.value("direction", "in"));
  addVoucherFilters(s, filters);
  if (!after.is_null()) {
    const std::vector<json> values(after.begin(), after.end());
    data::KeysetCondition condition = data::keysetAfter(terms, values);
    s.sql += " AND " + condition.sql;
    for (json& value : condition.params) s.params.push_back(std::move(value));
  }
  s.sql += " " + data::orderClause(terms) + " LIMIT ?";
  s.params.push_back(limit + 1);
  std::vector<VoucherListRow> rows;
  for (const data::Row& row : run(ctx, s)) rows.push_back(voucherOf(row));
  return rows;
}

// A search outside printable ASCII is matched in memory over the whole list.
bool plainSearch(const std::string& search) {
  return std::all_of(search.begin(), search.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

// --- Pages and totals from the kept voucher rows ----------------------------------------

// The kept rows' terms of a sort: the same order as termsOf, over stored columns; the
// client order compares the party's name through its stored sort key. Every column is
// NOT NULL and each term places NULLs where SQLite does by itself, so the order clause is
// the one an index of voucher_rows.cpp reads in order.
std::vector<SortTerm> keptTermsOf(const std::string& sort) {
  const auto desc = [](const char* e) {
    return SortTerm{e, SortDirection::kDesc, data::NullsAt::kLast};
  };
  const auto asc = [](const char* e) {
    return SortTerm{e, SortDirection::kAsc, data::NullsAt::kFirst};
  };
  const std::vector<SortTerm> number = {desc("v.vlen"), desc("v.vdigits"), desc("v.vno")};
  const std::vector<SortTerm> tie = {asc("v.first_created"), asc("v.first_id")};
  std::vector<SortTerm> date = {desc("v.paid_on"), desc("v.latest_created")};
  date.insert(date.end(), number.begin(), number.end());
  date.insert(date.end(), tie.begin(), tie.end());
  std::vector<SortTerm> terms;
  if (sort == "amount") {
    terms = {desc("v.amount")};
  } else if (sort == "client") {
    terms = {asc("v.party_key"), asc("v.party_id")};
  } else if (sort == "voucher") {
    terms = number;
    terms.insert(terms.end(), tie.begin(), tie.end());
    return terms;
  }
  terms.insert(terms.end(), date.begin(), date.end());
  return terms;
}

// The voucher filters on the kept rows (v): every row of a voucher shares its party,
// method and paid date, so they filter vouchers as they filter rows.
Statement keptFilter(data::OperationContext& ctx, const json& filters) {
  Statement s{shopTerm(filters, "v") + " AND v.direction = ?",
              {ctx.orgId(), filters.value("direction", "in")}};
  addSharedFilters(s.sql, s.params, filters, "v");
  const Money minAmount = filters.value("minAmount", Money{0});
  const Money maxAmount = filters.value("maxAmount", Money{0});
  if (minAmount > 0) {
    s.sql += " AND v.amount >= ?";
    s.params.push_back(minAmount);
  }
  if (maxAmount > 0) {
    s.sql += " AND v.amount <= ?";
    s.params.push_back(maxAmount);
  }
  return s;
}

json binaryOf(const std::string& bytes) {
  return json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// The page's vouchers after the cursor, up to limit + 1, read in index order.
std::vector<VoucherListRow> keptPage(data::OperationContext& ctx, const json& filters,
                                     const json& after, int limit) {
  const std::string sort = filters.value("sort", "date");
  const std::vector<SortTerm> terms = keptTermsOf(sort);
  Statement s = keptFilter(ctx, filters);
  s.sql =
      "SELECT v.vkey, v.paid_on, v.party_id, pa.name, v.vno, v.vdigits, m.name, v.note, "
      "v.amount, v.advance, v.first_created, v.latest_created, v.first_id FROM "
      "main.payment_vouchers v JOIN party pa ON pa.id = v.party_id LEFT JOIN payment_method m "
      "ON m.id = v.method_id WHERE " +
      s.sql;
  if (!after.is_null()) {
    std::vector<json> values(after.begin(), after.end());
    if (sort == "client") values[0] = binaryOf(data::nameSortKey(values[0].get<std::string>()));
    // The first term bounds the walk, so a later page starts where the cursor stands in the
    // index instead of walking past the pages before it.
    const SortTerm& first = terms.front();
    s.sql +=
        " AND " + first.expression + (first.direction == SortDirection::kDesc ? " <= ?" : " >= ?");
    s.params.push_back(values.front());
    data::KeysetCondition condition = data::keysetAfter(terms, values);
    s.sql += " AND " + condition.sql;
    for (json& value : condition.params) s.params.push_back(std::move(value));
  }
  s.sql += " " + data::orderClause(terms) + " LIMIT ?";
  s.params.push_back(limit + 1);
  std::vector<VoucherListRow> rows;
  for (const data::Row& row : run(ctx, s)) rows.push_back(voucherOf(row));
  return rows;
}

// The sum of the kept vouchers of one month ("YYYY-MM") or one party that the filters keep.
Money keptGroupTotal(data::OperationContext& ctx, const json& filters, const std::string& sort,
                     const std::string& group) {
  json narrowed = filters;
  if (sort == "client") narrowed["partyId"] = group;
  Statement s = keptFilter(ctx, narrowed);
  if (sort != "client") {
    s.sql += " AND v.paid_on >= ? AND v.paid_on <= ?";
    s.params.push_back(group + "-01");
    s.params.push_back(group + "-31");
  }
  s.sql = "SELECT coalesce(sum(v.amount), 0) FROM main.payment_vouchers v WHERE " + s.sql;
  return run(ctx, s).front().get<std::int64_t>(0);
}

// Whether the kept rows answer the request: everything but a text search, once they are
// whole.
bool keptRowsServe(data::OperationContext& ctx, const json& args) {
  const std::string search = args.value("search", "");
  return plainSearch(search) && data::foldName(search).empty() && voucherRowsWhole(ctx.db());
}

// Fills in the documents each voucher of the page paid and its first slip.
void readDetails(data::OperationContext& ctx, const json& filters, const RowFilter& rowFilter,
                 std::vector<VoucherListRow>& rows) {
  for (VoucherListRow& voucher : rows) {
    RowFilter one = rowFilter;
    if (voucher.key.starts_with("p:")) {
      one.sql += " AND p.voucher_no IS NULL AND p.id = ?";
      one.params.push_back(voucher.key.substr(2));
    } else {
      one.sql += " AND p.voucher_no = ?";
      one.params.push_back(voucher.key.substr(voucher.key.find(':', 2) + 1));
    }
    Statement s{
        "SELECT p.slip_uri, p.document_id, d.number, d.type, p.amount, "
        "p.voucher_direction IS NOT NULL FROM payment p LEFT JOIN document d ON d.id = "
        "p.document_id WHERE " +
            one.sql + " ORDER BY p.created_at, p.id",
        one.params};
    voucher.documents = json::array();
    voucher.slipUri.reset();
    for (const data::Row& row : run(ctx, s)) {
      if (!voucher.slipUri) voucher.slipUri = row.get<std::optional<std::string>>(0);
      if (row.isNull(1)) continue;
      voucher.documents.push_back(
          {{"id", row.get<std::string>(1)},
           {"number", row.isNull(2) ? json() : json(row.get<std::string>(2))},
           {"type", row.get<std::string>(3)},
           {"amount", row.get<std::int64_t>(4)},
           {"offset", row.get<bool>(5)}});
    }
  }
}

}  // namespace

json voucherTotals(data::OperationContext& ctx, const json& args) {
  if (!args.value("from", "").empty()) data::parseIsoDate(args.value("from", ""));
  if (!args.value("to", "").empty()) data::parseIsoDate(args.value("to", ""));
  if (keptRowsServe(ctx, args)) {
    refreshVoucherRows(ctx.db());
    const bool narrowed = !args.value("partyId", "").empty() ||
                          !args.value("methodId", "").empty() || !args.value("from", "").empty() ||
                          !args.value("to", "").empty() || args.value("minAmount", Money{0}) > 0 ||
                          args.value("maxAmount", Money{0}) > 0;
    if (!narrowed) {
      const auto row = ctx.db().get(
          "SELECT count, total FROM main.payment_vouchers_totals WHERE org_id = ? AND direction = "
          "?",
          ctx.orgId(), args.value("direction", "in"));
      if (!row) return {{"count", 0}, {"total", 0}};
      return {{"count", row->get<std::int64_t>(0)}, {"total", row->get<std::int64_t>(1)}};
    }
    Statement s = keptFilter(ctx, args);
    s.sql =
        "SELECT count(*), coalesce(sum(v.amount), 0) FROM main.payment_vouchers v WHERE " + s.sql;
    const data::Row row = run(ctx, s).front();
    return {{"count", row.get<std::int64_t>(0)}, {"total", row.get<std::int64_t>(1)}};
  }
  if (!plainSearch(args.value("search", ""))) {
    Money total = 0;
    const std::vector<VoucherListRow> rows = listVouchers(ctx, args);
    for (const VoucherListRow& row : rows) total += row.amount;
    return {{"count", rows.size()}, {"total", total}};
  }
  Statement s = vouchersSql(rowFilterOf(ctx, args), "", {}, args.value("direction", "in"));
  addVoucherFilters(s, args);
  s.sql = "SELECT count(*), coalesce(sum(amount), 0) FROM (" + s.sql + ")";
  const data::Row row = run(ctx, s).front();
  return {{"count", row.get<std::int64_t>(0)}, {"total", row.get<std::int64_t>(1)}};
}

json voucherPage(data::OperationContext& ctx, const json& args) {
  const data::PageRequest page = data::pageRequest(args);
  const std::string sort = args.value("sort", "date");
  const std::string search = args.value("search", "");
  if (!args.value("from", "").empty()) data::parseIsoDate(args.value("from", ""));
  if (!args.value("to", "").empty()) data::parseIsoDate(args.value("to", ""));
  const bool dateOrder = sort != "amount" && sort != "client" && sort != "voucher";

  std::vector<VoucherListRow> rows;
  std::map<std::string, Money> groups;
  auto groupOf = [&](const VoucherListRow& row) -> std::optional<std::string> {
    if (sort == "client") return row.partyId;
    if (dateOrder) return row.paidOn.substr(0, 7);
    return std::nullopt;
  };
  const RowFilter rowFilter = rowFilterOf(ctx, args);
  if (!page.after.is_null()) fromCursor(sort, page.after);  // refuses a cursor of another order

  if (keptRowsServe(ctx, args)) {
    refreshVoucherRows(ctx.db());
    rows = keptPage(ctx, args, page.after, page.limit);
    for (const VoucherListRow& row : rows) {
      const auto group = groupOf(row);
      if (group && !groups.contains(*group))
        groups[*group] = keptGroupTotal(ctx, args, sort, *group);
    }
  } else if (!plainSearch(search)) {
    const std::vector<VoucherListRow> all = listVouchers(ctx, args);
    auto start = all.begin();
    if (!page.after.is_null()) {
      start = std::upper_bound(all.begin(), all.end(), fromCursor(sort, page.after),
                               voucherOrder(sort));
    }
    for (auto it = start; it != all.end() && static_cast<int>(rows.size()) <= page.limit; ++it)
      rows.push_back(*it);
    for (const VoucherListRow& row : all) {
      if (auto group = groupOf(row)) groups[*group] += row.amount;
    }
  } else {
    const bool windowed = dateOrder && data::foldName(search).empty() &&
                          args.value("minAmount", Money{0}) <= 0 &&
                          args.value("maxAmount", Money{0}) <= 0;
    if (!windowed) {
      rows = pageOfVouchers(ctx, args, rowFilter, "", {}, page.after, page.limit);
    } else {
      // The window starts at the paid date of the n-th newest row past the cursor.
      const json newest = page.after.is_null() ? json() : page.after[0];
      for (std::int64_t n = 4 * (static_cast<std::int64_t>(page.limit) + 2);; n *= 4) {
        Statement edge{
            "SELECT p.paid_on FROM payment p LEFT JOIN document d ON d.id = "
            "p.document_id WHERE " +
                rowFilter.sql + (newest.is_null() ? "" : " AND p.paid_on <= ?") +
                " ORDER BY p.paid_on DESC, p.created_at DESC, p.id DESC LIMIT 1 "
                "OFFSET ?",
            rowFilter.params};
        if (!newest.is_null()) edge.params.push_back(newest);
        edge.params.push_back(n - 1);
        const std::vector<data::Row> found = run(ctx, edge);
        if (found.empty()) {
          rows = pageOfVouchers(ctx, args, rowFilter, "", {}, page.after, page.limit);
          break;
        }
        // Rows newer than the cursor's date belong to the pages already shown.
        std::vector<json> window = {found[0].get<std::string>(0)};
        if (!newest.is_null()) window.push_back(newest);
        rows = pageOfVouchers(
            ctx, args, rowFilter,
            newest.is_null() ? " AND p.paid_on >= ?" : " AND p.paid_on >= ? AND p.paid_on <= ?",
            window, page.after, page.limit);
        if (static_cast<int>(rows.size()) > page.limit) break;
      }
    }
    // Group totals over every listed voucher of the page's months or parties.
    for (const VoucherListRow& row : rows) {
      const auto group = groupOf(row);
      if (!group || groups.contains(*group)) continue;
      std::vector<json> params;
      std::string extra;
      json narrowed = args;
      if (sort == "client") {
        narrowed["partyId"] = *group;
      } else {
        extra = " AND p.paid_on >= ? AND p.paid_on <= ?";
        params = {*group + "-01", *group + "-31"};
      }
      Statement s =
          vouchersSql(rowFilterOf(ctx, narrowed), extra, params, args.value("direction", "in"));
      addVoucherFilters(s, args);
      s.sql = "SELECT coalesce(sum(amount), 0) FROM (" + s.sql + ")";
      groups[*group] = run(ctx, s).front().get<std::int64_t>(0);
    }
  }
  readDetails(ctx, args, rowFilter, rows);

  std::vector<json> out;
  for (const VoucherListRow& row : rows) {
    const auto group = groupOf(row);
    out.push_back({{"key", row.key},
                   {"paidOn", row.paidOn},
                   {"partyId", row.partyId},
                   {"partyName", row.partyName},
                   {"voucherNo", row.voucherNo},
                   {"methodName", row.methodName ? json(*row.methodName) : json()},
                   {"note", row.note ? json(*row.note) : json()},
                   {"slipUri", row.slipUri ? json(*row.slipUri) : json()},
                   {"amount", row.amount},
                   {"advance", row.advance},
                   {"documents", row.documents},
                   {"groupTotal", group ? json(groups[*group]) : json()},
                   {"cursor", cursorOf(row, sort)}});
  }
  return data::pageOf(std::move(out), page.limit);
}

}  // namespace vorn::areas::payments
