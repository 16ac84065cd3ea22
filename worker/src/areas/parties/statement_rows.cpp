#include "areas/parties/statement_rows.hpp"

#include "areas/reports/services.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

namespace {

// Every entry of the party as a subquery of (date, source order, created, id, ...). ?1 org, ?2 party, ?3 the settling direction, ?4 raising type, ?5 lowering type.
// The date bounds are appended by the caller.
const char* const kEntriesSql =
    "("
    " SELECT d.issue_date AS date, 0 AS src, d.created_at AS created, d.id AS id, d.type AS doc_type,"
    "   NULL AS payment_kind, d.number AS reference, d.id AS document_id, NULL AS payment_id,"
    "   NULL AS method_name, d.note AS note, 0 AS advance,"
    "   CASE WHEN d.type = ?4 THEN d.total ELSE 0 END AS debit,"
    "   CASE WHEN d.type = ?5 THEN d.total ELSE 0 END AS credit"
    " FROM document d WHERE d.org_id = ?1 AND d.party_id = ?2 AND d.status = 'issued'"
    "   AND d.deleted_at IS NULL AND d.type IN (?4, ?5)"
    " UNION ALL"
    " SELECT p.paid_on, 1, p.created_at, p.id, NULL, p.kind, p.voucher_no, p.document_id, p.id,"
    "   m.name, p.note, p.document_id IS NULL,"
    "   CASE WHEN p.direction = ?3 THEN 0 ELSE p.amount END,"
    "   CASE WHEN p.direction = ?3 THEN p.amount ELSE 0 END"
    " FROM payment p LEFT JOIN payment_method m ON m.id = p.method_id"
    " WHERE p.org_id = ?1 AND p.party_id = ?2 AND p.reversed_at IS NULL"
    "   AND p.kind IN ('receipt', 'writeoff')"
    ") e";

struct KindTypes {
  const char* settling;
  const char* raising;
  const char* lowering;
};

KindTypes typesOf(const std::string& kind) {
  if (kind == "client") return {"in", "invoice", "credit_note"};
  return {"out", "purchase", "purchase_return"};
}

std::string text(const json& value) { return value.is_string() ? value.get<std::string>() : ""; }

json optionalText(const std::optional<std::string>& value) {
  return value ? json(*value) : json();
}

std::string amountCell(data::Money amount) {
  return amount == 0 ? "" : reports::reportMoney(amount);
}

}  // namespace

std::pair<std::string, std::string> statementRange(const std::optional<std::string>& from,
                                                   const std::optional<std::string>& to) {
  if (from) data::parseIsoDate(*from);
  if (to) data::parseIsoDate(*to);
  if (from && to && *from > *to)
    throw data::DomainError("date.invalid", "The range starts after it ends");
  return {from.value_or(""), to.value_or("")};
}

Ledger partyStatementOf(data::OperationContext& ctx, const json& party, const std::string& from,
                           const std::string& to) {
  Ledger s;
  s.partyId = text(party["id"]);
  s.name = text(party["name"]);
  s.kind = text(party["kind"]);
  const KindTypes t = typesOf(s.kind);
  s.opening = party.value("openingBalance", data::Money{0});
  if (!from.empty()) {
    const auto before = ctx.db().get(std::string("SELECT COALESCE(SUM(debit - credit), 0) FROM ") +
                                         kEntriesSql + " WHERE date < ?6",
                                     ctx.orgId(), s.partyId, t.settling, t.raising, t.lowering, from);
    s.opening += before->get<std::int64_t>(0);
  }
  std::string sql = std::string("SELECT * FROM ") + kEntriesSql + " WHERE date >= ?6 AND date <= ?7" +
                    " ORDER BY date, src, created, id";
  data::Money running = s.opening;
  for (const data::Row& row : ctx.db().all(sql, ctx.orgId(), s.partyId, t.settling, t.raising,
                                           t.lowering, from, to.empty() ? "9999-99-99" : to)) {
    LedgerEntry e;
    e.date = row.get<std::string>("date");
    e.source = row.get<int>("src") == 0 ? "document" : "payment";
    e.docType = row.get<std::optional<std::string>>("doc_type");
    e.paymentKind = row.get<std::optional<std::string>>("payment_kind");
    e.reference = row.get<std::optional<std::string>>("reference");
    e.documentId = row.get<std::optional<std::string>>("document_id");
    e.paymentId = row.get<std::optional<std::string>>("payment_id");
    e.methodName = row.get<std::optional<std::string>>("method_name");
    e.note = row.get<std::optional<std::string>>("note");
    e.advance = row.get<bool>("advance");
    e.debit = row.get<std::int64_t>("debit");
    e.credit = row.get<std::int64_t>("credit");
    running += e.debit - e.credit;
    e.balance = running;
    s.debitTotal += e.debit;
    s.creditTotal += e.credit;
    s.entries.push_back(std::move(e));
  }
  s.from = from;
  s.to = to;
  s.closing = running;
  return s;
}

std::vector<data::Money> balancesAt(data::OperationContext& ctx, const json& party,
                                    const std::vector<std::string>& days) {
  const KindTypes t = typesOf(text(party["kind"]));
  std::vector<data::Money> out;
  data::Money running = party.value("openingBalance", data::Money{0});
  std::size_t next = 0;
  const std::string sql = std::string("SELECT date, debit - credit FROM ") + kEntriesSql +
                          " ORDER BY date, src, created, id";
  for (const data::Row& row :
       ctx.db().all(sql, ctx.orgId(), text(party["id"]), t.settling, t.raising, t.lowering)) {
    const std::string date = row.get<std::string>(0);
    while (next < days.size() && date > days[next]) {
      out.push_back(running);
      ++next;
    }
    running += row.get<std::int64_t>(1);
  }
  while (next < days.size()) {
    out.push_back(running);
    ++next;
  }
  return out;
}

json statementJson(const Ledger& s) {
  json entries = json::array();
  for (const LedgerEntry& e : s.entries) {
    entries.push_back({{"date", e.date},
                       {"source", e.source},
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
                       {"balance", e.balance}});
  }
  return {{"party", {{"id", s.partyId}, {"name", s.name}, {"kind", s.kind}}},
          {"opening", s.opening},
          {"entries", std::move(entries)},
          {"debitTotal", s.debitTotal},
          {"creditTotal", s.creditTotal},
          {"closing", s.closing}};
}

data::ReportDoc statementDoc(const Ledger& s) {
  const bool client = s.kind == "client";
  data::ReportDoc doc;
  doc.title = s.name + " - Transaction History/Ledger";
  doc.subtitle = reports::rangeSubtitle(s.from, s.to);
  doc.columns = {{"particular", "Particular", "left"},
                 {"debit", client ? "Sales" : "Purchase", "right"},
                 {"credit", client ? "Payments Received" : "Payments Paid", "right", "",
                  client ? "in" : "out"},
                 {"balance", client ? "Balance Receivables" : "Balance Payables", "right"}};
  doc.rows.push_back({"row", {"Opening Balance", "", "", reports::reportMoney(s.opening)}});
  for (const LedgerEntry& e : s.entries) {
    std::string particular = reports::reportDate(e.date);
    if (e.reference && !e.reference->empty()) particular += " " + *e.reference;
    if (e.source == "payment") {
      if (e.paymentKind == "writeoff") {
        particular += " (Write-Off)";
      } else if (e.methodName && !e.methodName->empty()) {
        particular += " (" + *e.methodName + ")";
      }
    }
    doc.rows.push_back({"row",
                        {particular, amountCell(e.debit), amountCell(e.credit),
                         reports::reportMoney(e.balance)}});
  }
  doc.rows.push_back({"total",
                      {"Total", reports::reportMoney(s.debitTotal),
                       reports::reportMoney(s.creditTotal), ""}});
  doc.rows.push_back({"summary", {"Balance", "", "", reports::reportMoney(s.closing)}});
  return doc;
}

json reportDocJson(const data::ReportDoc& doc) {
  json columns = json::array();
  for (const data::ReportColumn& c : doc.columns) {
    json column = {{"key", c.key}, {"label", c.label}, {"align", c.align}};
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
