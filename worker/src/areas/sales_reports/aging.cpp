// Invoice aging (5007), as of today: what each party still owes on its invoices (or, for
// suppliers, what the shop owes on its purchases) in three buckets by the days since the
// issue date, its positive opening balance in the last one; its credits (credit notes or
// returns not yet used, advances, a negative opening balance) keep the party listed.
#include <algorithm>
#include <map>

#include "areas/reports/services.hpp"
#include "areas/sales_reports/sales_report_parts.hpp"
#include "data/time_range.hpp"

namespace vorn::areas::sales_reports {

using nlohmann::json;

namespace {

// The default limits. Both are the last day of their bucket: day 30 is still in the first, day 60
// in the second.
constexpr long long kFirstUntil = 30;
constexpr long long kSecondUntil = 60;

// Accepts 30 and 30.0 but not 30.5, a text or null, which give no value and let the caller fall
// back.
std::optional<long long> wholeDays(const json& value) {
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (d == static_cast<double>(static_cast<long long>(d))) return static_cast<long long>(d);
  }
  return std::nullopt;
}

// An empty bucket shows a dash in place of a zero amount.
std::string bucketCell(data::Money amount) { return amount == 0 ? "-" : reports::reportMoney(amount); }


}  // namespace

// `saved` must be a JSON object, as `value` throws on other types; a missing key becomes null and
// then no limit.
AgingLimits agingLimits(const json& saved) {
  const auto first = wholeDays(saved.value("firstUntil", json()));
  const auto second = wholeDays(saved.value("secondUntil", json()));
  // The limits are taken as a pair or not at all. Saved 15 and 45 are used; 45 and 40, or 45
  // alone, give 30 and 60, so the buckets never overlap.
  if (first && second && *first >= 1 && *second > *first) return {*first, *second};
  return {kFirstUntil, kSecondUntil};
}

// Collects figures per party from documents, credit notes and advances, then joins them to the
// party list, where filters and opening balances come in. A caller without the purchases
// permission who asks for suppliers gets the client report, not an error.
data::ReportDoc agingReport(data::OperationContext& ctx, const ReportCall& call) {
  const bool suppliers = call.extraText("kind") == "supplier" && report_frame::callerMay(ctx, "purchases.manage");
  const std::string kind = suppliers ? "supplier" : "client";
  const AgingLimits limits = agingLimits(report_frame::savedPrefs(ctx, call.id));
  // Starts at nought, so the first look-up of a party in the map below can be added to directly.
  struct Figures {
    data::Money buckets[3] = {0, 0, 0};
    data::Money credits = 0;
  };
  std::map<std::string, Figures> byParty;
  for (const OpenDocument& d : openDocuments(ctx, kind, call.today, call)) {
    if (d.balance <= 0) continue;
    const long long days = data::daysBetween(d.issueDate, call.today);
    // With limits 30 and 60, day 30 goes to the first bucket, days 31 and 60 to the second, and
    // day 61 to the third.
    byParty[d.partyId].buckets[days <= limits.first ? 0 : days <= limits.second ? 1 : 2] += d.balance;
  }
  // Credits: the unused part of each issued credit note (purchase return), the party's
  // advances, and a negative opening balance.
  const auto credits = ctx.db().all(
      "SELECT d.party_id, d.total "
      "  - COALESCE((SELECT SUM(ca.amount) FROM credit_allocation ca WHERE ca.credit_note_id = d.id "
      "      AND ca.reversed_at IS NULL), 0) "
      "  - COALESCE((SELECT SUM(pay.amount) FROM payment pay WHERE pay.document_id = d.id "
      "      AND pay.reversed_at IS NULL AND pay.paid_on <= ?3), 0) AS unused "
      "FROM document d WHERE d.org_id = ?1 AND d.type = ?2 AND d.status = 'issued' AND d.issue_date <= ?3",
      ctx.orgId(), suppliers ? "purchase_return" : "credit_note", call.today);
  for (const auto& row : credits) {
    const data::Money unused = row.get<std::int64_t>("unused");
    // A note of 1,000 with 300 allocated and 200 paid out adds 500. One that is used up, or more,
    // adds nothing and does not reduce the party's other credits.
    if (unused > 0) byParty[row.get<std::string>("party_id")].credits += unused;
  }
  // An advance is a receipt tied to no document: money in from a client, money out to a supplier.
  const auto advances = ctx.db().all(
      "SELECT party_id, SUM(amount) AS amount FROM payment WHERE org_id = ?1 AND kind = 'receipt' "
      "  AND direction = ?2 AND document_id IS NULL AND reversed_at IS NULL AND paid_on <= ?3 GROUP BY party_id",
      ctx.orgId(), suppliers ? "out" : "in", call.today);
  for (const auto& row : advances) byParty[row.get<std::string>("party_id")].credits += row.get<std::int64_t>("amount");

  // `gross` adds the buckets only; credits are not taken off what is owed.
  struct Line {
    std::string id, name;
    Figures figures;
    data::Money gross() const { return figures.buckets[0] + figures.buckets[1] + figures.buckets[2]; }
  };
  std::vector<Line> lines;
  // The party list decides who appears: figures gathered above for an archived or filtered-out
  // party are dropped here. A filter left null lets all parties through.
  const auto parties = ctx.db().all(
      "SELECT id, name, opening_balance FROM party WHERE org_id = ?1 AND kind = ?2 AND archived_at IS NULL "
      "  AND (?3 IS NULL OR id = ?3) AND (?4 IS NULL OR category_id = ?4)",
      ctx.orgId(), kind, textOrNull(call.filterId("partyId")), textOrNull(call.filterId("partyCategoryId")));
  for (const auto& row : parties) {
    const std::string id = row.get<std::string>("id");
    // A party with no figures gets noughts from the map and can still be listed for its opening
    // balance.
    Line l{id, row.get<std::string>("name"), byParty[id]};
    const data::Money opening = row.get<std::int64_t>("opening_balance");
    // An opening balance of 500 adds 500 to the last bucket; one of -200 adds 200 to the credits.
    if (opening > 0) l.figures.buckets[2] += opening;
    else l.figures.credits += -opening;
    // Credits alone keep a party listed, with a dash in each bucket; no column shows the credit
    // itself.
    if (l.gross() == 0 && l.figures.credits == 0) continue;
    lines.push_back(std::move(l));
  }
  // The id goes into the comparison beside the name, so parties of the same name can be told
  // apart.
  std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return nameBefore(a.name, a.id, b.name, b.id); });

  data::ReportDoc doc;
  doc.title = report_frame::reportName(call.id);
  doc.subtitle = reports::reportLabel("showingFor") + " - " + reports::reportLabel("to") + " " +
                 reports::reportDate(call.today);
  const std::string filters = report_frame::callSubtitle(ctx, call, false);
  if (!filters.empty()) doc.subtitle += ". " + filters;
  doc.landscape = true;
  const std::string first = std::to_string(limits.first);
  const std::string second = std::to_string(limits.second);
  doc.columns = {{"name", suppliers ? "Supplier Name" : "Client Name", "left"},
                 {"normal", "Normal due\n( <" + first + " Days )", "right"},
                 {"overdue", "Overdue\n( " + first + "-" + second + " Days )", "right", "", "soon"},
                 {"long", "Long overdue after\n( >" + second + " Days )", "right", "", "late"},
                 {"total", "Total", "right"}};
  data::Money totals[3] = {0, 0, 0};
  for (const Line& l : lines) {
    // The cells follow the order of the columns above, as does the total row.
    data::ReportRow row{"row",
                        {l.name, bucketCell(l.figures.buckets[0]), bucketCell(l.figures.buckets[1]),
                         bucketCell(l.figures.buckets[2]), reports::reportMoney(l.gross(), true)}};
    row.extra = {{"drill", drillTo(suppliers ? Side::Purchase : Side::Sales, l.id, std::nullopt, std::nullopt, std::nullopt)}};
    doc.rows.push_back(std::move(row));
    for (int b = 0; b < 3; ++b) totals[b] += l.figures.buckets[b];
  }
  // Added outside the loop, so a report without parties still ends with a total row.
  doc.rows.push_back({"total",
                      {reports::reportLabel("total"), bucketCell(totals[0]), bucketCell(totals[1]), bucketCell(totals[2]),
                       reports::reportMoney(totals[0] + totals[1] + totals[2], true)}});
  return doc;
}

}  // namespace vorn::areas::sales_reports
