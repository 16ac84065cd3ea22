// The party ledger (5001): each client's (or, for who may manage purchases, each
// supplier's) balance from its opening balance, its issued documents and its payments, in
// one pass over each table.
#include <algorithm>
#include "areas/parties/services.hpp"
#include "areas/reports/services.hpp"
#include "areas/sales_reports/sales_report_parts.hpp"
#include "data/collation.hpp"

namespace vorn::areas::sales_reports {

data::ReportDoc ledgerReport(data::OperationContext& ctx, const ReportCall& call) {
  const bool suppliers = call.extraText("kind") == "supplier" && report_frame::callerMay(ctx, "purchases.manage");
  // Documents that raise what the party owes are debits; those that lower it (credit notes
  // and returns) credits. A client's payment in is a credit and out (a refund) a debit; a
  // supplier's the other way round.
  const auto rows = ctx.db().all(
      "WITH docs AS ("
      "  SELECT d.party_id, SUM(CASE WHEN d.type = ?3 THEN d.total ELSE -d.total END) AS net, "
      "    SUM(d.type = ?3) AS raised, "
      "    SUM(d.type = ?3 AND d.total "
      "      - COALESCE((SELECT SUM(pay.amount) FROM payment pay WHERE pay.document_id = d.id "
      "          AND pay.reversed_at IS NULL), 0) "
      "      - COALESCE((SELECT SUM(ca.amount) FROM credit_allocation ca WHERE ca.invoice_id = d.id "
      "          AND ca.reversed_at IS NULL), 0) > 0) AS unpaid "
      "  FROM document d WHERE d.org_id = ?1 AND d.status = 'issued' AND d.type IN (?3, ?4, ?5) "
      "  GROUP BY d.party_id), "
      "pays AS (SELECT party_id, SUM(CASE WHEN direction = ?6 THEN amount ELSE -amount END) AS net "
      "  FROM payment WHERE org_id = ?1 AND reversed_at IS NULL GROUP BY party_id) "
      "SELECT p.id, p.name, p.opening_balance + COALESCE(docs.net, 0) + COALESCE(pays.net, 0) AS balance, "
      "  COALESCE(docs.raised, 0) AS raised, COALESCE(docs.unpaid, 0) AS unpaid "
      "FROM party p LEFT JOIN docs ON docs.party_id = p.id LEFT JOIN pays ON pays.party_id = p.id "
      "WHERE p.org_id = ?1 AND p.kind = ?2 AND p.archived_at IS NULL",
      ctx.orgId(), suppliers ? "supplier" : "client", suppliers ? "purchase" : "invoice",
      suppliers ? "purchase_return" : "credit_note", suppliers ? "purchase_return" : "sales_return",
      suppliers ? "in" : "out");
  const std::string search = data::foldName(call.extraText("search"));
  const std::string walkIn = suppliers ? std::string() : parties::walkInClient(ctx);
  struct Line {
    std::string id, name;
    data::Money balance;
    std::int64_t raised, unpaid;
  };
  std::vector<Line> lines;
  for (const auto& row : rows) {
    Line l{row.get<std::string>("id"), row.get<std::string>("name"), row.get<std::int64_t>("balance"),
           row.get<std::int64_t>("raised"), row.get<std::int64_t>("unpaid")};
    if (!search.empty() && data::foldName(l.name).find(search) == std::string::npos) continue;
    lines.push_back(std::move(l));
  }
  std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return nameBefore(a.name, a.id, b.name, b.id); });

  data::ReportDoc doc;
  doc.title = report_frame::reportName(call.id);
  doc.subtitle = reports::reportLabel("allTime");
  doc.columns = {{"name", suppliers ? "Supplier Name" : "Client Name", "left"},
                 {"unpaid", "Unpaid", "right"},
                 {"balance", "Balance", "right"}};
  data::Money net = 0;
  for (const Line& l : lines) {
    data::ReportRow row{"row", {l.name, std::to_string(l.unpaid) + "/" + std::to_string(l.raised),
                                reports::reportMoney(l.balance, true)}};
    if (l.id != walkIn) row.extra = {{"ref", l.id}};
    doc.rows.push_back(std::move(row));
    net += l.balance;
  }
  doc.rows.push_back({"total", {"Net Balance", "", reports::reportMoney(net, true)}});
  return doc;
}

}  // namespace vorn::areas::sales_reports
