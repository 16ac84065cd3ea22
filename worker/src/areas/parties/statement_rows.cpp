/*
 * Builds a party's account statement by merging issued documents and unreversed payments into one
 * list ordered by date, documents before payments, then creation time and id. statementFrame
 * computes the opening, totals and closing of a range in one query, and can also give the balance
 * at a page key; statementEntries takes that balance and carries it on through the next page. Both
 * read the same rows by the same conditions, so a change to one query's filter must be made in the
 * other, or the last running balance no longer meets the closing. The remaining functions turn
 * frames and entries into JSON and report rows, with statementDoc before the entry rows and
 * closeStatementDoc after them.
 */
#include "areas/parties/statement_rows.hpp"

#include "areas/reports/services.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

namespace {

// Past any date a statement holds: the end of a range open at its end.
constexpr const char* kNoEnd = "9999-99-99";

// Every entry of the party as (date, src, created, id, debit, credit), for the sums. Both arms
// walk the party's statement indexes. :settling is the direction that lowers the balance,
// :raising and :lowering the document types.
const char* const kSumsOfSql =
    "("
    " SELECT d.issue_date AS date, 0 AS src, d.created_at AS created, d.id AS id,"
    "   CASE WHEN d.type = :raising THEN d.total ELSE 0 END AS debit,"
    "   CASE WHEN d.type = :lowering THEN d.total ELSE 0 END AS credit"
    " FROM document d WHERE d.org_id = :org AND d.party_id = :party AND d.status = 'issued'"
    "   AND d.deleted_at IS NULL AND d.type IN (:raising, :lowering)"
    " UNION ALL"
    " SELECT p.paid_on, 1, p.created_at, p.id,"
    "   CASE WHEN p.direction = :settling THEN 0 ELSE p.amount END,"
    "   CASE WHEN p.direction = :settling THEN p.amount ELSE 0 END"
    " FROM payment p WHERE p.org_id = :org AND p.party_id = :party AND p.reversed_at IS NULL"
    "   AND p.kind IN ('receipt', 'writeoff')"
    ") e";

// The frame's sums: before the range, the range's debits and credits, and the range up to
// and including the key :afterDate, :afterSrc, :afterCreated, :afterId (none when those are
// null).
const std::string kFrameSql =
    std::string(
        "SELECT COALESCE(SUM(CASE WHEN date < :from THEN debit - credit END), 0),"
        " COALESCE(SUM(CASE WHEN date >= :from AND date <= :to THEN debit END), 0),"
        " COALESCE(SUM(CASE WHEN date >= :from AND date <= :to THEN credit END), 0),"
        " COALESCE(SUM(CASE WHEN date >= :from AND date <= :to AND"
        "   (date, src, created, id) <= (:afterDate, :afterSrc, :afterCreated, :afterId)"
        "   THEN debit - credit END), 0) FROM ") +
    kSumsOfSql;

// The entries of a range in statement order, as two ordered walks merged, each arm ending
// where the page starts: `documentsAfter` and `paymentsAfter` are the arms' conditions.
std::string entriesSql(const char* documentsAfter, const char* paymentsAfter) {
  // The final ORDER BY sorts the merged arms by date, source, created and id, the same four values
  // that make up a page key; a different order would make pages skip or repeat entries. Both arms
  // must list their columns in the same order, because statementEntries reads them by position. A
  // debit raises the balance and a credit lowers it, for clients and suppliers alike.
  return std::string(
             "SELECT d.issue_date, 0, d.created_at, d.id, d.type, NULL, d.number, d.id, NULL, NULL,"
             " d.note, 0,"
             " CASE WHEN d.type = :raising THEN d.total ELSE 0 END,"
             " CASE WHEN d.type = :lowering THEN d.total ELSE 0 END"
             " FROM document d WHERE d.org_id = :org AND d.party_id = :party AND d.status = 'issued'"
             " AND d.deleted_at IS NULL AND d.type IN (:raising, :lowering)"
             " AND d.issue_date >= :from AND d.issue_date <= :to") +
         documentsAfter +
         " UNION ALL"
         " SELECT p.paid_on, 1, p.created_at, p.id, NULL, p.kind, p.voucher_no, p.document_id, p.id,"
         " (SELECT m.name FROM payment_method m WHERE m.id = p.method_id), p.note,"
         " p.document_id IS NULL,"
         " CASE WHEN p.direction = :settling THEN 0 ELSE p.amount END,"
         " CASE WHEN p.direction = :settling THEN p.amount ELSE 0 END"
         " FROM payment p WHERE p.org_id = :org AND p.party_id = :party AND p.reversed_at IS NULL"
         " AND p.kind IN ('receipt', 'writeoff') AND p.paid_on >= :from AND p.paid_on <= :to" +
         paymentsAfter + " ORDER BY 1, 2, 3, 4 LIMIT :limit";
}

// From the first entry; after a document (later documents of its day, then that day's
// payments); after a payment (later payments of its day; the day's documents came before).
const std::string kEntriesFromStart = entriesSql("", "");
// After a document dated 2026-01-05, the payments of that same day are still to come, so their arm
// starts at >= that date, while the documents continue strictly after the key.
const std::string kEntriesAfterDocument =
    entriesSql(" AND (d.issue_date, d.created_at, d.id) > (:afterDate, :afterCreated, :afterId)",
               " AND p.paid_on >= :afterDate");
// After a payment dated 2026-01-05, that day's documents have already been listed, so their arm
// starts at the following date.
const std::string kEntriesAfterPayment =
    entriesSql(" AND d.issue_date > :afterDate",
               " AND (p.paid_on, p.created_at, p.id) > (:afterDate, :afterCreated, :afterId)");

// The direction and document types that decide the side an amount falls on. The pointers refer to
// string literals, so views of them stay valid after the struct is gone.
struct KindTypes {
  const char* settling;
  const char* raising;
  const char* lowering;
};

// Any kind other than "client" is treated as a supplier. For a client, an invoice is a debit and
// money in is a credit; for a supplier, a purchase is a debit and money out is a credit.
KindTypes typesOf(const std::string& kind) {
  if (kind == "client") return {"in", "invoice", "credit_note"};
  return {"out", "purchase", "purchase_return"};
}

// A null or other non-string value becomes an empty string instead of throwing.
std::string text(const json& value) { return value.is_string() ? value.get<std::string>() : ""; }

json optionalText(const std::optional<std::string>& value) {
  return value ? json(*value) : json();
}

// Leaves the unused side of an entry blank. Balances go through reportMoney directly, so a zero
// balance is still printed.
std::string amountCell(data::Money amount) {
  return amount == 0 ? "" : reports::reportMoney(amount);
}

}  // namespace

// Checks the two ends and turns a missing one into "". The parsed dates are discarded, as the
// texts themselves are used from here on. Dates written year first compare correctly as text, and
// a range of a single day, with both ends equal, is accepted.
std::pair<std::string, std::string> statementRange(const std::optional<std::string>& from,
                                                   const std::optional<std::string>& to) {
  if (from) data::parseIsoDate(*from);
  if (to) data::parseIsoDate(*to);
  if (from && to && *from > *to)
    throw data::DomainError("date.invalid", "The range starts after it ends");
  // An empty start works in the queries as it is: no date sorts before "", so nothing falls before
  // the range. An empty end would shut everything out, which is why the readers replace it with
  // kNoEnd.
  return {from.value_or(""), to.value_or("")};
}

// The party must be an object with id, name and kind, since a const json does not add missing
// keys. `after` and `balanceAfter` may both be null; a key has to lie within the range for its
// balance to be meaningful.
StatementFrame statementFrame(data::OperationContext& ctx, const json& party, const std::string& from,
                              const std::string& to, const StatementKey* after,
                              data::Money* balanceAfter) {
  StatementFrame f;
  f.partyId = text(party["id"]);
  f.name = text(party["name"]);
  f.kind = text(party["kind"]);
  f.from = from;
  f.to = to;
  const KindTypes t = typesOf(f.kind);
  // Held in a local because the bindings below keep a view of it, which has to last until the
  // query has run.
  const std::string end = to.empty() ? kNoEnd : to;
  const data::Param none = nullptr;
  // Without a key the four :after values are null. The row comparison then yields null, no entry
  // is counted, and the fourth sum falls back to 0.
  const data::Named bound{{"org", std::string_view(ctx.orgId())},
                          {"party", std::string_view(f.partyId)},
                          {"settling", std::string_view(t.settling)},
                          {"raising", std::string_view(t.raising)},
                          {"lowering", std::string_view(t.lowering)},
                          {"from", std::string_view(from)},
                          {"to", std::string_view(end)},
                          {"afterDate", after ? data::Param(std::string_view(after->date)) : none},
                          {"afterSrc", after ? data::Param(std::int64_t{after->source}) : none},
                          {"afterCreated", after ? data::Param(after->created) : none},
                          {"afterId", after ? data::Param(std::string_view(after->id)) : none}};
  // Sums without a GROUP BY give one row even for a party with no entries, so the result is used
  // without a check.
  const auto sums = ctx.db().getWith(kFrameSql, data::Bindings{{}, &bound});
  // The party's own opening balance plus all that happened before the range. With 500 stored, an
  // earlier invoice of 1000 and an earlier receipt of 300, the opening is 1200; debits of 2000 and
  // credits of 700 in the range then close it at 2500.
  f.opening = party.value("openingBalance", data::Money{0}) + sums->get<std::int64_t>(0);
  f.debitTotal = sums->get<std::int64_t>(1);
  f.creditTotal = sums->get<std::int64_t>(2);
  f.closing = f.opening + f.debitTotal - f.creditTotal;
  // The balance just after the key's entry, or the opening when there is no key: the starting
  // value statementEntries needs for the page that follows.
  if (balanceAfter) *balanceAfter = f.opening + sums->get<std::int64_t>(3);
  return f;
}

// Reads at most `limit` entries following the key. `balance` must be the one statementFrame gives
// for the same party, range and key, because it is not checked here and an error in it would run
// through the whole page.
std::vector<LedgerEntry> statementEntries(data::OperationContext& ctx, const json& party,
                                          const std::string& from, const std::string& to,
                                          const StatementKey* after, int limit,
                                          data::Money balance) {
  const std::string partyId = text(party["id"]);
  const KindTypes t = typesOf(text(party["kind"]));
  const std::string end = to.empty() ? kNoEnd : to;
  const data::Param none = nullptr;
  // One list serves all three page queries, although the one from the start uses none of the
  // :after names. The key's source is not bound; it picks the query below.
  const data::Named bound{{"org", std::string_view(ctx.orgId())},
                          {"party", std::string_view(partyId)},
                          {"settling", std::string_view(t.settling)},
                          {"raising", std::string_view(t.raising)},
                          {"lowering", std::string_view(t.lowering)},
                          {"from", std::string_view(from)},
                          {"to", std::string_view(end)},
                          {"afterDate", after ? data::Param(std::string_view(after->date)) : none},
                          {"afterCreated", after ? data::Param(after->created) : none},
                          {"afterId", after ? data::Param(std::string_view(after->id)) : none},
                          {"limit", std::int64_t{limit}}};
  const std::string& sql = !after                ? kEntriesFromStart
                           : after->source == 0 ? kEntriesAfterDocument
                                                : kEntriesAfterPayment;
  std::vector<LedgerEntry> entries;
  // The positions follow the SELECT lists in entriesSql, and a column added there shifts the ones
  // behind it. For a payment, documentId is the document it was made against, and is empty for an
  // advance.
  for (const data::Row& row : ctx.db().allWith(sql, data::Bindings{{}, &bound})) {
    LedgerEntry e;
    e.key.date = row.get<std::string>(0);
    e.key.source = static_cast<int>(row.get<std::int64_t>(1));
    e.key.created = row.get<std::int64_t>(2);
    e.key.id = row.get<std::string>(3);
    e.docType = row.get<std::optional<std::string>>(4);
    e.paymentKind = row.get<std::optional<std::string>>(5);
    e.reference = row.get<std::optional<std::string>>(6);
    e.documentId = row.get<std::optional<std::string>>(7);
    e.paymentId = row.get<std::optional<std::string>>(8);
    e.methodName = row.get<std::optional<std::string>>(9);
    e.note = row.get<std::optional<std::string>>(10);
    e.advance = row.get<std::int64_t>(11) != 0;
    e.debit = row.get<std::int64_t>(12);
    e.credit = row.get<std::int64_t>(13);
    // Depends on the rows arriving in statement order. From 1200, an invoice of 1000 gives 2200,
    // and a receipt of 300 after it gives 1900; the entry stores the balance after itself.
    balance += e.debit - e.credit;
    e.balance = balance;
    entries.push_back(std::move(e));
  }
  return entries;
}

// Gives the balance at the end of each day asked for, in the order of `days`, which need not be
// sorted. With an opening of 500, an invoice of 1000 on 2026-01-10 and a receipt of 400 on
// 2026-02-03, the days 2026-01-31 and 2026-02-28 give 1500 and 1100.
std::vector<data::Money> balancesAt(data::OperationContext& ctx, const json& party,
                                    const std::vector<std::string>& days) {
  std::vector<data::Money> out;
  // Without days the SELECT would have no columns and would not be valid SQL.
  if (days.empty()) return out;
  const KindTypes t = typesOf(text(party["kind"]));
  const std::string partyId = text(party["id"]);
  // One sum per day, each over the entries dated up to it.
  std::string sql = "SELECT ";
  // Just the parameter's number goes into the SQL text, as :day0, :day1 and so on; the dates
  // themselves are bound as values.
  for (std::size_t i = 0; i < days.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += "COALESCE(SUM(CASE WHEN date <= :day" + std::to_string(i) + " THEN debit - credit END), 0)";
  }
  sql += std::string(" FROM ") + kSumsOfSql;
  data::Named bound{{"org", std::string_view(ctx.orgId())},
                    {"party", std::string_view(partyId)},
                    {"settling", std::string_view(t.settling)},
                    {"raising", std::string_view(t.raising)},
                    {"lowering", std::string_view(t.lowering)}};
  // All names are built before the first one is bound, and the vector lives past the query.
  // Growing it after binding could move the strings and break any view held of them.
  std::vector<std::string> names;
  names.reserve(days.size());
  for (std::size_t i = 0; i < days.size(); ++i) names.push_back("day" + std::to_string(i));
  for (std::size_t i = 0; i < days.size(); ++i)
    bound.values.emplace_back(names[i], std::string_view(days[i]));
  const auto sums = ctx.db().getWith(sql, data::Bindings{{}, &bound});
  const data::Money opening = party.value("openingBalance", data::Money{0});
  // The party's opening balance is not among the summed entries, so it is added to every day; a
  // day before the first entry gives the opening alone.
  for (std::size_t i = 0; i < days.size(); ++i)
    out.push_back(opening + sums->get<std::int64_t>(static_cast<int>(i)));
  return out;
}

// The four cells line up with the columns set in statementDoc: particular, debit, credit and
// balance. A change to either needs the same change in the other.
std::vector<std::string> entryCells(const LedgerEntry& e) {
  std::string particular = reports::reportDate(e.key.date);
  if (e.reference && !e.reference->empty()) particular += " " + *e.reference;
  // Payments get a suffix, so one by cash reads as its date, then "R-9 (Cash)". A write-off is
  // labelled as such even if it has a method name.
  if (e.key.source == 1) {
    if (e.paymentKind == "writeoff") {
      particular += " (Write-Off)";
    } else if (e.methodName && !e.methodName->empty()) {
      particular += " (" + *e.methodName + ")";
    }
  }
  return {std::move(particular), amountCell(e.debit), amountCell(e.credit),
          reports::reportMoney(e.balance)};
}

// Carries the plain amounts beside the formatted cells. The cursor holds the full sort key, with
// the source as a number, so that the next page can start right after this entry.
json entryJson(const LedgerEntry& e) {
  return {{"date", e.key.date},
          {"source", e.key.source == 0 ? "document" : "payment"},
          {"docType", optionalText(e.docType)},
          {"paymentKind", optionalText(e.paymentKind)},
          {"reference", optionalText(e.reference)},
          {"documentId", optionalText(e.documentId)},
          {"paymentId", optionalText(e.paymentId)},
          {"methodName", optionalText(e.methodName)},
          {"note", optionalText(e.note)},
          {"advance", e.advance},
          {"debit", e.debit},
          {"credit", e.credit},
          {"balance", e.balance},
          {"cells", entryCells(e)},
          {"cursor",
           {{"date", e.key.date}, {"source", e.key.source}, {"created", e.key.created}, {"id", e.key.id}}}};
}

json frameJson(const StatementFrame& f) {
  return {{"party", {{"id", f.partyId}, {"name", f.name}, {"kind", f.kind}}},
          {"opening", f.opening},
          {"debitTotal", f.debitTotal},
          {"creditTotal", f.creditTotal},
          {"closing", f.closing}};
}

// Starts the report with its columns and the opening row; the entry rows and the closing rows are
// left to be added. The credit column also carries "in" or "out", the direction that settles this
// kind of party.
data::ReportDoc statementDoc(const StatementFrame& f) {
  const bool client = f.kind == "client";
  data::ReportDoc doc;
  doc.title = f.name + " - Transaction History/Ledger";
  doc.subtitle = reports::rangeSubtitle(f.from, f.to);
  doc.columns = {{"particular", "Particular", "left"},
                 {"debit", client ? "Sales" : "Purchase", "right"},
                 {"credit", client ? "Payments Received" : "Payments Paid", "right", "",
                  client ? "in" : "out"},
                 {"balance", client ? "Balance Receivables" : "Balance Payables", "right"}};
  doc.rows.push_back({"row", {"Opening Balance", "", "", reports::reportMoney(f.opening)}});
  return doc;
}

// To be called once, after the last entry row. The figures come from the frame, so they cover the
// whole range however many rows were added. The opening is not part of the totals: 2000 and 700
// with an opening of 1200 still end in a balance of 2500.
void closeStatementDoc(data::ReportDoc& doc, const StatementFrame& f) {
  doc.rows.push_back({"total",
                      {"Total", reports::reportMoney(f.debitTotal),
                       reports::reportMoney(f.creditTotal), ""}});
  doc.rows.push_back({"summary", {"Balance", "", "", reports::reportMoney(f.closing)}});
}

json reportDocJson(const data::ReportDoc& doc) {
  json columns = json::array();
  for (const data::ReportColumn& c : doc.columns) {
    json column = {{"key", c.key}, {"label", c.label}, {"align", c.align}};
    // An empty group or tone is left out altogether, so a reader of this JSON has to allow for the
    // missing key.
    if (!c.group.empty()) column["group"] = c.group;
    if (!c.tone.empty()) column["tone"] = c.tone;
    columns.push_back(std::move(column));
  }
  json rows = json::array();
  for (const data::ReportRow& r : doc.rows) rows.push_back({{"kind", r.kind}, {"cells", r.cells}});
  return {{"title", doc.title}, {"subtitle", doc.subtitle}, {"landscape", doc.landscape},
          {"columns", std::move(columns)}, {"rows", std::move(rows)}, {"footer", doc.footer}};
}

}  // namespace vorn::areas::parties
