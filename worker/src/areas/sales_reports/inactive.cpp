// Inactive customers (5034) and the win-back list: clients whose last invoice is at least
// the chosen number of days old. The walk-in client is found by its place, whatever it is
// called now.
#include <algorithm>
#include "areas/parties/services.hpp"
#include "areas/report_frame/services.hpp"
#include "areas/reports/services.hpp"
#include "areas/sales_reports/sales_report_parts.hpp"
#include "data/messages.hpp"
#include "data/time_range.hpp"

namespace vorn::areas::sales_reports {

namespace {

// Lists clients by how long ago they last bought. The number of days comes from the request, else
// from the saved preferences, else from the default. One query reduces each client's documents to
// a last invoice date and net sales, and the loop then drops those who bought too recently. The
// win-back tab uses the same clients but keeps only those with positive net sales, ranks them by
// that figure and cuts the list short.
constexpr long long kMostDays = 3650;
constexpr long long kDefaultDays = 90;
constexpr std::size_t kWinBackRows = 20;

// Takes a JSON integer or a string of one to four digits; null, a fraction, a sign or a space
// gives no value, and so does a number out of range. The length is checked before stoll, so a long
// string cannot overflow it. "9999" passes as text but exceeds kMostDays.
std::optional<long long> dayCount(const nlohmann::json& value) {
  long long n = 0;
  if (value.is_number_integer()) {
    n = value.get<long long>();
  } else if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    n = std::stoll(text);
  } else {
    return std::nullopt;
  }
  if (n < 1 || n > kMostDays) return std::nullopt;
  return n;
}


}  // namespace

data::ReportDoc inactiveReport(data::OperationContext& ctx, const ReportCall& call) {
  long long days = kDefaultDays;
  // A count that is not valid is not pulled into range: "5000" falls through to the saved
  // preference. A missing preference becomes a JSON null, which dayCount rejects, leaving the
  // default.
  if (auto asked = dayCount(call.extraText("days"))) {
    days = *asked;
  } else if (auto saved = dayCount(report_frame::savedPrefs(ctx, call.id).value("days", nlohmann::json()))) {
    days = *saved;
  }
  const bool winBack = call.extraText("tab") == "winBack";
  const std::string walkIn = parties::walkInClient(ctx);
  struct Client {
    std::string id, name, last;
    long long since = 0;
    data::Money sales = 0;
  };
  std::vector<Client> clients;
  // MAX sees invoice dates only, as the CASE is null for a return. HAVING drops clients with
  // returns alone, whose last_invoice would be null and could not be read as a string. The limit
  // to today keeps the days since from being negative.
  const auto rows = ctx.db().all(
      "SELECT p.id, p.name, MAX(CASE WHEN d.type = 'invoice' THEN d.issue_date END) AS last_invoice, "
      "  SUM(d.type = 'invoice') AS invoices, "
      "  SUM(CASE WHEN d.type = 'invoice' THEN d.total ELSE -d.total END) AS sales "
      "FROM party p JOIN document d ON d.party_id = p.id "
      "WHERE p.org_id = ?1 AND p.kind = 'client' AND p.archived_at IS NULL AND p.id <> ?3 "
      "  AND d.org_id = ?1 AND d.status = 'issued' AND d.type IN ('invoice', 'sales_return') AND d.issue_date <= ?2 "
      "  AND (?4 IS NULL OR p.id = ?4) AND (?5 IS NULL OR p.category_id = ?5) "
      "GROUP BY p.id HAVING invoices > 0",
      ctx.orgId(), call.today, walkIn, textOrNull(call.filterId("partyId")),
      textOrNull(call.filterId("partyCategoryId")));
  for (const auto& row : rows) {
    Client c{row.get<std::string>("id"), row.get<std::string>("name"), row.get<std::string>("last_invoice")};
    c.since = data::daysBetween(c.last, call.today);
    c.sales = row.get<std::int64_t>("sales");
    // With 90 days, a last invoice of 2024-01-01 is listed on 2024-03-31, exactly 90 days later,
    // but not the day before.
    if (c.since < days) continue;
    // Returns are already deducted, so a client who gave everything back is left out.
    if (winBack && c.sales <= 0) continue;
    clients.push_back(std::move(c));
  }
  if (winBack) {
    std::sort(clients.begin(), clients.end(), [](const Client& a, const Client& b) {
      if (a.sales != b.sales) return a.sales > b.sales;
      return nameBefore(a.name, a.id, b.name, b.id);
    });
    // The cut has to follow the sort, so that the clients with the highest sales are the ones
    // kept.
    if (clients.size() > kWinBackRows) clients.resize(kWinBackRows);
  } else {
    std::sort(clients.begin(), clients.end(), [](const Client& a, const Client& b) {
      if (a.since != b.since) return a.since > b.since;
      return nameBefore(a.name, a.id, b.name, b.id);
    });
  }
  data::ReportDoc doc;
  doc.title = winBack ? "Win Back List" : report_frame::reportName(call.id);
  doc.subtitle = "No purchase in " + std::to_string(days) + " days, as on " + reports::reportDate(call.today);
  const std::string filters = report_frame::callSubtitle(ctx, call, false);
  if (!filters.empty()) doc.subtitle += ". " + filters;
  doc.columns = {{"name", "Customer Name", "left"},
                 {"last", "Last Purchase", "left"},
                 {"days", "Days Ago", "right"},
                 {"sales", reports::reportLabel("totalSales"), "right"}};
  for (const Client& c : clients) {
    data::ReportRow row{"row",
                        {c.name, reports::reportDate(c.last), std::to_string(c.since), reports::reportMoney(c.sales)}};
    row.extra = {{"drill", drillTo(Side::Sales, c.id, std::nullopt, std::nullopt, std::nullopt)}};
    doc.rows.push_back(std::move(row));
  }
  return doc;
}

}  // namespace vorn::areas::sales_reports
