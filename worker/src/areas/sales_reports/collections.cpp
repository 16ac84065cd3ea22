// The collections forecast (5030): what each client still owes on its invoices, by when it
// falls due: overdue, within 7 days, within 8 to 30 days. Later dues and invoices without a
// due date are left out of the total.
#include <algorithm>
#include <map>

#include "areas/reports/services.hpp"
#include "areas/sales_reports/sales_report_parts.hpp"
#include "data/time_range.hpp"

namespace vorn::areas::sales_reports {

namespace {

// Sorts open invoices into three sums per client, keyed by party id, and writes one row per client
// that has something in them. The sums are built first, from openDocuments; the names are then
// read from the party table and matched to them in memory. The lines are sorted by name before the
// rows and the closing total row are written, and that total adds up the same figures the rows
// show.
struct Dues {
  data::Money overdue = 0;
  data::Money next7 = 0;
  data::Money next30 = 0;
  data::Money total() const { return overdue + next7 + next30; }
};

std::string dueCell(data::Money amount) { return amount == 0 ? "---" : reports::reportMoney(amount); }

}  // namespace

data::ReportDoc collectionsReport(data::OperationContext& ctx, const ReportCall& call) {
  std::map<std::string, Dues> byParty;
  for (const OpenDocument& d : openDocuments(ctx, "client", call.today, call)) {
    // A settled or overpaid invoice is skipped, so an overpayment on one never lowers what the
    // client owes on another. The empty due date has to go before daysBetween needs a date.
    if (d.balance <= 0 || d.dueDate.empty()) continue;
    // Counts from today to the due date, so a past date is negative. Due today gives 0 and falls
    // in next7, as does 7; 8 and 30 fall in next30; 31 is skipped.
    const long long days = data::daysBetween(call.today, d.dueDate);
    if (days > 30) continue;
    // The entry is created here, after the skips, so the map holds just the clients that have an
    // amount to show.
    Dues& dues = byParty[d.partyId];
    if (days < 0) dues.overdue += d.balance;
    else if (days <= 7) dues.next7 += d.balance;
    else dues.next30 += d.balance;
  }
  struct Line {
    std::string id, name;
    Dues dues;
  };
  std::vector<Line> lines;
  for (const auto& row : ctx.db().all("SELECT id, name FROM party WHERE org_id = ?1 AND kind = 'client'", ctx.orgId())) {
    const auto found = byParty.find(row.get<std::string>("id"));
    if (found == byParty.end() || found->second.total() <= 0) continue;
    lines.push_back({found->first, row.get<std::string>("name"), found->second});
  }
  std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return nameBefore(a.name, a.id, b.name, b.id); });

  data::ReportDoc doc;
  doc.title = report_frame::reportName(call.id);
  doc.subtitle = "Due as on " + reports::reportDate(call.today);
  doc.columns = {{"name", "Client Name", "left"},
                 {"overdue", "Overdue", "right", "", "late"},
                 {"next7", "Next 7 Days", "right", "", "soon"},
                 {"next30", "8 to 30 Days", "right"},
                 {"total", "Total", "right"}};
  Dues total;
  for (const Line& l : lines) {
    data::ReportRow row{"row",
                        {l.name, dueCell(l.dues.overdue), dueCell(l.dues.next7), dueCell(l.dues.next30),
                         reports::reportMoney(l.dues.total(), true)}};
    row.extra = {{"drill", drillTo(Side::Sales, l.id, std::nullopt, std::nullopt, std::nullopt)}};
    doc.rows.push_back(std::move(row));
    total.overdue += l.dues.overdue;
    total.next7 += l.dues.next7;
    total.next30 += l.dues.next30;
  }
  doc.rows.push_back({"total",
                      {reports::reportLabel("total"), dueCell(total.overdue), dueCell(total.next7),
                       dueCell(total.next30), reports::reportMoney(total.total(), true)}});
  return doc;
}

}  // namespace vorn::areas::sales_reports
