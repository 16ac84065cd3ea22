/*
 * Gathers one party's sales or purchase history, dues, open orders, payment speed and balance
 * trend, and words them for display. partyInsightOf runs the queries, computes the raw figures
 * first and then builds the cards from them, so a card and its figure come from the same numbers.
 * insightDoc takes that finished answer and lays it out as report rows without touching the
 * database. The two share the answer's JSON shape: the order of the cards and the matching
 * positions of labels and trend periods carry meaning.
 */
#include "areas/parties/insight_figures.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "areas/documents/services.hpp"
#include "areas/parties/statement_rows.hpp"
#include "areas/reports/services.hpp"
#include "data/dates.hpp"
#include "data/display_format.hpp"
#include "data/time_range.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

namespace {

// Upper ends, in days, of the first two age groups. ageBucket sorts by them and the order card
// prints them in its labels, so a change here moves both together.
constexpr long long kFirstLimit = 30;
constexpr long long kSecondLimit = 60;

// An issued invoice or purchase (sign 1) or a return (sign -1). The total is kept as stored; the
// sign decides whether it counts towards gross or returns. source is the document a return refers
// to, if any.
struct Doc {
  std::string id;
  std::string date;
  int sign;
  data::Money total;
  std::optional<std::string> source;
};

// Numbers the months consecutively so that differences work across a year end: 2025-12 gives 24311
// and 2026-03 gives 24314, three months apart.
int monthIndex(const std::string& date) {
  const data::IsoDate d = data::parseIsoDate(date);
  return d.year * 12 + d.month - 1;
}

// a ÷ b rounded half away from nought.
data::Money divided(data::Money a, long long b) {
  if (b == 0) return 0;
  const long long q = a / b;
  const long long r = a % b;
  // The direction comes from the operands and not from q, because q loses its sign when it is 0:
  // -1 / 2 has q = 0 and r = -1 and must give -1. Likewise 7 / 2 gives 4 and -7 / 2 gives -4.
  if (std::llabs(r) * 2 >= std::llabs(b)) return q + ((a < 0) != (b < 0) ? -1 : 1);
  return q;
}

std::string money(data::Money amount) { return data::formatMoneyText(amount); }

// Days with one decimal, without a trailing ".0".
std::string daysText(double days) {
  std::ostringstream out;
  // Rounding to whole tenths comes before the test for a whole number, so 11.96 becomes 120 tenths
  // and prints "12", while 12.34 becomes 123 and prints "12.3".
  const double tenths = std::round(days * 10.0);
  if (std::fmod(tenths, 10.0) == 0.0) {
    out << static_cast<long long>(tenths / 10.0);
  } else {
    out.setf(std::ios::fixed);
    out.precision(1);
    out << tenths / 10.0;
  }
  return out.str();
}

// Both limits belong to the younger group: 30 days is bucket 0, 31 and 60 are bucket 1, and 61 is
// bucket 2. A negative age falls into bucket 0.
int ageBucket(long long days) { return days <= kFirstLimit ? 0 : days <= kSecondLimit ? 1 : 2; }

// A card without a value keeps null there, which insightDoc prints as an empty cell. The status
// stays null except on the credit card.
json card(const std::string& key, const std::string& title, json value = nullptr) {
  return {{"key", key}, {"title", title}, {"value", std::move(value)}, {"lines", json::array()},
          {"texts", json::array()}, {"status", nullptr}};
}

void line(json& c, const std::string& label, const std::string& value) {
  c["lines"].push_back({{"label", label}, {"value", value}});
}

}  // namespace

// party must hold id, name, kind, createdAt and categoryId, since a const JSON object may not be
// indexed by a missing key; creditLimit alone may be absent. A kind other than "client" is treated
// as a supplier, and a `by` other than week, month or quarter means years.
json partyInsightOf(data::OperationContext& ctx, const json& party, const std::string& today,
                    const std::string& by, long long count) {
  data::parseIsoDate(today);
  const std::string partyId = party["id"];
  const std::string name = party["name"];
  const bool client = party["kind"] == "client";
  const std::string plusType = client ? "invoice" : "purchase";
  const std::string minusType = client ? "sales_return" : "purchase_return";
  // The payment direction that reduces what is owed: money in from a client, money out to a
  // supplier. Payments the other way are subtracted again in the dues.
  const std::string settling = client ? "in" : "out";

  // 1. The documents.
  std::vector<Doc> docs;
  // The date order matters below: recentFirst and recentLast are simply the first and last sale
  // met in the window.
  for (const data::Row& row : ctx.db().all(
           "SELECT id, issue_date, type, total, source_document_id FROM document WHERE org_id = ?1 "
           "AND party_id = ?2 AND status = 'issued' AND deleted_at IS NULL AND type IN (?3, ?4) "
           "ORDER BY issue_date, created_at, id",
           ctx.orgId(), partyId, plusType, minusType)) {
    docs.push_back({row.get<std::string>(0), row.get<std::string>(1),
                    row.get<std::string>(2) == plusType ? 1 : -1, row.get<std::int64_t>(3),
                    row.get<std::optional<std::string>>(4)});
  }

  // 2.–6. Sales, dates and monthly figures.
  data::Money gross = 0;
  data::Money returns = 0;
  std::optional<std::string> firstDate;
  std::optional<std::string> lastDate;
  std::map<std::string, data::Money> returnedFrom;
  for (const Doc& d : docs) {
    if (d.sign > 0) {
      gross += d.total;
      if (!firstDate || d.date < *firstDate) firstDate = d.date;
      if (!lastDate || d.date > *lastDate) lastDate = d.date;
    } else {
      returns += d.total;
      // Returns are also summed by the document they came from, so the recent figure can net each
      // sale. A return without a source still lowers the lifetime figure.
      if (d.source) returnedFrom[*d.source] += d.total;
    }
  }
  const data::Money lifetime = gross - returns;
  // Divides by the calendar months from the first to the last sale, both included, and not up to
  // today: sales in 2025-11 and 2026-02 span 4 months, so a lifetime of 1000 averages 250.
  const data::Money averageMonthly =
      firstDate ? divided(lifetime, monthIndex(*lastDate) - monthIndex(*firstDate) + 1) : 0;
  const data::IsoDate t = data::parseIsoDate(today);
  const data::TimeRange thisMonth = data::rangeOf(data::RangeKind::Monthly, today);
  // The window covers the current month and the two before it, which is where the divisor 3 below
  // comes from.
  const std::string windowFrom = data::shiftRange(thisMonth, -2).from.value();
  const std::string windowTo = thisMonth.to.value();
  data::Money recent = 0;
  bool anyBefore = false;
  std::optional<std::string> recentFirst;
  std::optional<std::string> recentLast;
  for (const Doc& d : docs) {
    if (d.date < windowFrom) anyBefore = true;
    if (d.sign > 0 && d.date >= windowFrom && d.date <= windowTo) {
      const auto back = returnedFrom.find(d.id);
      // A return lowers the sale it came from whatever the return's own date: a sale of 1000 with
      // 200 returned adds 800. Returns that name no source are not part of the recent figure.
      recent += d.total - (back == returnedFrom.end() ? 0 : back->second);
      if (!recentFirst) recentFirst = d.date;
      recentLast = d.date;
    }
  }
  data::Money recentMonthly = 0;
  // A party with older documents is averaged over the full three months, idle ones included. A
  // newer one is averaged over the months its sales span, so 600 sold across February and March
  // gives 300 a month instead of 200.
  if (anyBefore) {
    recentMonthly = divided(recent, 3);
  } else if (recentFirst) {
    recentMonthly = divided(recent, monthIndex(*recentLast) - monthIndex(*recentFirst) + 1);
  }
  // Counts calendar months, so a sale on 31 January is one month old on 1 February. A last sale in
  // a later month than today's gives 0, and so does no sale at all; lastDate being null tells the
  // latter apart.
  const long long monthsSince =
      lastDate ? std::max(0, t.year * 12 + t.month - 1 - monthIndex(*lastDate)) : 0;

  // 7. Days to pay: receipts on the raising documents, weighted by their amounts.
  const auto paid = ctx.db().get(
      "SELECT COALESCE(SUM(p.amount * MAX(0, julianday(p.paid_on) - julianday(d.issue_date))), 0), "
      "COALESCE(SUM(p.amount), 0) FROM payment p JOIN document d ON d.id = p.document_id "
      "WHERE p.org_id = ?1 AND p.party_id = ?2 AND p.kind = 'receipt' AND p.direction = ?3 "
      "AND p.reversed_at IS NULL AND p.amount > 0 AND d.type = ?4 AND d.status = 'issued' "
      "AND d.deleted_at IS NULL AND d.party_id = ?2",
      ctx.orgId(), partyId, settling, plusType);
  // An aggregate without GROUP BY answers one row even when no payment matches, so paid can be
  // read directly; the weight is then 0 and the average stays 0.
  const double weight = paid->get<double>(1);
  // Larger payments count for more: 100 paid after 10 days and 300 after 20 give (1000 + 6000) /
  // 400 = 17.5 days. Payments made before the issue date count as 0 days.
  const double averageDays = weight > 0 ? std::round(paid->get<double>(0) / weight * 10.0) / 10.0 : 0.0;

  // 8. Top products.
  json topProducts = json::array();
  // Lines without a product are grouped by their trimmed, lower-cased description, so free-text
  // items can rank too. Returns are subtracted from quantity and amount, which means a row may be
  // nought or negative; the products card filters those out.
  for (const data::Row& row : ctx.db().all(
           "SELECT COALESCE(l.product_id, lower(trim(l.description))) AS key, "
           "MIN(COALESCE(pr.name, trim(l.description))) AS name, MIN(COALESCE(l.unit, pr.unit)) AS unit, "
           "SUM(CASE WHEN d.type = ?3 THEN l.qty ELSE -l.qty END) AS qty, "
           "SUM(CASE WHEN d.type = ?3 THEN l.taxable ELSE -l.taxable END) AS amount, "
           "SUM(d.type = ?3) AS invoices "
           "FROM document_line l JOIN document d ON d.id = l.document_id "
           "LEFT JOIN product pr ON pr.id = l.product_id "
           "WHERE d.org_id = ?1 AND d.party_id = ?2 AND d.status = 'issued' AND d.deleted_at IS NULL "
           "AND d.type IN (?3, ?4) GROUP BY 1 ORDER BY amount DESC, name LIMIT 5",
           ctx.orgId(), partyId, plusType, minusType)) {
    topProducts.push_back({{"key", row.get<std::string>("key")},
                           {"name", row.get<std::string>("name")},
                           {"unit", row.get<std::optional<std::string>>("unit")
                                        ? json(*row.get<std::optional<std::string>>("unit"))
                                        : json()},
                           {"qty", row.get<std::int64_t>("qty")},
                           {"amount", row.get<std::int64_t>("amount")},
                           {"invoices", row.get<std::int64_t>("invoices")}});
  }

  // 9.–10. Open orders and estimates: read here rather than through the document lists,
  // whose check is the purchase permission; the insight shows what the statement shows, to
  // whoever may open the party.
  json orders = {{"count", 0}, {"amount", 0}, {"buckets", {0, 0, 0}}};
  json estimates = {{"count", 0}, {"amount", 0}};
  for (const documents::OpenDocument& d :
       documents::openDocumentsOf(ctx, client ? "sale_order" : "purchase_order", partyId)) {
    orders["count"] = orders["count"].get<long long>() + 1;
    orders["amount"] = orders["amount"].get<data::Money>() + d.total;
    // Orders age from their issue date, so one issued 45 days ago goes to bucket 1. The order card
    // reads the buckets by these same positions.
    const int b = ageBucket(std::max(0LL, data::daysBetween(d.issueDate, today)));
    orders["buckets"][b] = orders["buckets"][b].get<data::Money>() + d.total;
  }
  // For a supplier the estimates keep their zero count and amount.
  if (client) {
    for (const documents::OpenDocument& d : documents::openDocumentsOf(ctx, "estimate", partyId)) {
      estimates["count"] = estimates["count"].get<long long>() + 1;
      estimates["amount"] = estimates["amount"].get<data::Money>() + d.total;
    }
  }

  // 11. Dues as of today.
  data::Money dueBuckets[3] = {0, 0, 0};
  // What is left of a document is its total less net payments and write-offs, less credit
  // allocated to it: 1000 with 400 received, 100 paid back and 200 credit leaves 500.
  for (const data::Row& row : ctx.db().all(
           "SELECT d.issue_date, d.total - COALESCE((SELECT SUM(CASE WHEN p.direction = ?4 THEN "
           "p.amount ELSE -p.amount END) FROM payment p WHERE p.document_id = d.id AND "
           "p.reversed_at IS NULL AND p.kind IN ('receipt', 'writeoff') AND p.paid_on <= ?5), 0) "
           "- COALESCE((SELECT SUM(a.amount) FROM credit_allocation a WHERE a.invoice_id = d.id "
           "AND a.reversed_at IS NULL), 0) FROM document d WHERE d.org_id = ?1 AND d.party_id = ?2 "
           "AND d.type = ?3 AND d.status = 'issued' AND d.deleted_at IS NULL AND d.issue_date <= ?5",
           ctx.orgId(), partyId, plusType, settling, today)) {
    const data::Money left = row.get<std::int64_t>(1);
    // Overpaid documents are skipped, so their surplus does not hide what is due on others. The
    // age runs from the issue date, which makes "upcoming" the dues up to 30 days old.
    if (left > 0) {
      dueBuckets[ageBucket(data::daysBetween(row.get<std::string>(0), today))] += left;
    }
  }

  // 12.–13. Write-offs and the balance.
  data::Money writeOffs = 0;
  if (client) {
    writeOffs = ctx.db()
                    .get("SELECT COALESCE(SUM(CASE direction WHEN 'in' THEN amount ELSE -amount END), 0) "
                         "FROM payment WHERE org_id = ?1 AND party_id = ?2 AND kind = 'writeoff' "
                         "AND reversed_at IS NULL",
                         ctx.orgId(), partyId)
                    ->get<std::int64_t>(0);
  }
  // Taken from the party's statement and not from dueBuckets. The three due lines on the first
  // card therefore need not add up to its value, for example when a document is overpaid.
  const data::Money balance = statementFrame(ctx, party, "", "").closing;

  // The trend.
  const data::PeriodUnit unit = by == "week"      ? data::PeriodUnit::Week
                                : by == "month"   ? data::PeriodUnit::Month
                                : by == "quarter" ? data::PeriodUnit::Quarter
                                                  : data::PeriodUnit::Year;
  const std::vector<data::Period> periods = data::periodSeries(today, unit, count);
  std::vector<std::string> ends;
  // A period still running is balanced as of today and not at its later end. The ends keep the
  // order of periods, because balances[i] is paired with periods[i] below. Comparing the strings
  // works because ISO dates sort as text.
  for (const data::Period& p : periods) ends.push_back(std::min(p.to, today));
  const std::vector<data::Money> balances = balancesAt(ctx, party, ends);
  json trendPeriods = json::array();
  json labels = json::array();
  for (std::size_t i = 0; i < periods.size(); ++i) {
    const data::Period& p = periods[i];
    trendPeriods.push_back({{"key", p.key}, {"from", p.from}, {"to", p.to}, {"balance", balances[i]}});
    const data::IsoDate from = data::parseIsoDate(p.from);
    if (unit == data::PeriodUnit::Month) {
      labels.push_back(reports::monthLabel(from.year, from.month));
    } else if (unit == data::PeriodUnit::Week) {
      labels.push_back(reports::weekLabel(p.from, p.to));
    } else if (unit == data::PeriodUnit::Quarter) {
      // Integer division maps months 1-3 to Q1 and so on: August gives (8 - 1) / 3 + 1 = 3, hence
      // "Q3".
      labels.push_back("Q" + std::to_string((from.month - 1) / 3 + 1) + " " + std::to_string(from.year));
    } else {
      labels.push_back(std::to_string(from.year));
    }
  }

  // A missing limit reads as 0, which the credit card shows as "Not set".
  const data::Money creditLimit = party.value("creditLimit", data::Money{0});
  // The name ends up null both when the party has no category and when the category's row is not
  // found.
  const auto category = party["categoryId"].is_string()
                            ? ctx.db().get("SELECT name FROM party_category WHERE id = ?1",
                                           party["categoryId"].get<std::string>())
                            : std::nullopt;
  json insight = {
      {"party",
       {{"id", partyId},
        {"name", name},
        {"kind", party["kind"]},
        {"creditLimit", creditLimit},
        {"createdAt", party["createdAt"]},
        {"categoryName", category ? json(category->get<std::string>(0)) : json()}}},
      {"grossSales", gross},
      {"returns", returns},
      {"writeOffs", writeOffs},
      {"lifetimeSales", lifetime},
      {"firstDate", firstDate ? json(*firstDate) : json()},
      {"lastDate", lastDate ? json(*lastDate) : json()},
      {"averageMonthly", averageMonthly},
      {"recentMonthly", recentMonthly},
      {"monthsSinceLastSale", monthsSince},
      {"averageDaysToPay", averageDays},
      {"topProducts", topProducts},
      {"pendingOrders", orders},
      {"pendingEstimates", estimates},
      {"dues", {{"upcoming", dueBuckets[0]}, {"overdue", dueBuckets[1]}, {"longOverdue", dueBuckets[2]}}},
      {"balance", balance}};

  // The display texts.
  json figures = json::array();
  // Cards are shown in the order they are pushed, and several are left out when they have nothing
  // to show, so readers should find a card by its key and not by its position.
  json receivable = card("receivable", client ? "Receivables" : "Payables", money(balance));
  line(receivable, "Long overdue", money(dueBuckets[2]));
  line(receivable, "Overdue", money(dueBuckets[1]));
  line(receivable, "Upcoming Dues", money(dueBuckets[0]));
  figures.push_back(receivable);
  if (client) {
    json credit = card("credit", "Available Credit");
    if (creditLimit > 0) {
      // With a limit of 1000, a balance of 1200 shows 0 available and "over" by 200; a balance
      // equal to the limit is still "ok". A balance of -300 raises the available credit to 1300.
      credit["value"] = money(std::max<data::Money>(0, creditLimit - balance));
      credit["texts"].push_back("Allowed limit: " + money(creditLimit));
      if (balance > creditLimit) {
        credit["status"] = "over";
        credit["texts"].push_back(name + " has exceeded allowed credit limit by " +
                                  money(balance - creditLimit));
      } else {
        credit["status"] = "ok";
      }
    } else {
      credit["value"] = "Not set";
      credit["texts"].push_back("No credit limit set");
      credit["status"] = "none";
    }
    figures.push_back(credit);
  }
  if (orders["count"].get<long long>() > 0) {
    json c = card("orders", client ? "Pending Sale Order" : "Pending Purchase Order",
                  std::to_string(orders["count"].get<long long>()));
    line(c, "Pending From " + std::to_string(kFirstLimit) + " Days", money(orders["buckets"][0]));
    line(c, "Pending From " + std::to_string(kFirstLimit) + "-" + std::to_string(kSecondLimit) + " Days",
         money(orders["buckets"][1]));
    line(c, "Pending From " + std::to_string(kSecondLimit) + " Days", money(orders["buckets"][2]));
    figures.push_back(c);
  }
  if (client && estimates["count"].get<long long>() > 0) {
    figures.push_back(card("estimate", "Pending Estimate", money(estimates["amount"])));
  }
  // Returns alone are enough for this card; the last date then shows "-" and the share text has no
  // percentage.
  if (!docs.empty()) {
    const std::string what = client ? "Sale" : "Purchase";
    json c = card("history", what + " History");
    line(c, "Recent Monthly " + what, money(recentMonthly));
    line(c, "Average Monthly " + what, money(averageMonthly));
    line(c, "Lifetime " + what, money(lifetime));
    // Returns against no sales have no share to show.
    const std::string share =
        gross > 0 ? "Returns: " + reports::reportPercent(divided(returns * 10000, gross)) +
                        (client ? " of sales" : " of purchases")
                  : std::string("Returns");
    // The share is worked out in hundredths of a percent: returns of 250 against sales of 2000
    // give 1250.
    c["texts"].push_back(share + " | Worth: " + money(returns));
    std::string since = firstDate.value_or("");
    // The creation timestamp is passed as a fixed clock, so it becomes a day by the same function
    // that tells today's date.
    const std::string created =
        data::todayIso(data::FixedClock(party["createdAt"].get<std::int64_t>()));
    // The earlier day wins: a document dated before the party was entered moves "since" back, and
    // a party without sales falls back to its creation day.
    if (since.empty() || created < since) since = created;
    line(c, client ? "Customer Since" : "Supplier Since", data::formatDateText(since));
    line(c, client ? "Last Purchased" : "Last Sold", lastDate ? data::formatDateText(*lastDate) : "-");
    if (client && writeOffs != 0) {
      c["texts"].push_back("An amount of " + money(writeOffs) + " has been written off for this customer.");
    }
    figures.push_back(c);
  }
  figures.push_back(card("paymentDays", "Average Days to Pay", daysText(averageDays) + " Days"));
  std::vector<json> selling;
  for (const json& p : topProducts) {
    // At most four of the five queried products are shown, and none whose returns equal or exceed
    // its sales. The query's descending order is kept, so selling[0] is the top product named in
    // the text below.
    if (p["amount"].get<data::Money>() > 0 && selling.size() < 4) selling.push_back(p);
  }
  if (!selling.empty()) {
    json c = card("products", client ? "Top Selling Products" : "Most Purchased Products");
    for (const json& p : selling) line(c, p["name"], money(p["amount"]));
    const long long times = selling[0]["invoices"];
    c["texts"].push_back("The top product " + selling[0]["name"].get<std::string>() + " was " +
                         (client ? "invoiced " : "purchased ") +
                         (times == 1 ? std::string("1 time.") : std::to_string(times) + " times."));
    figures.push_back(c);
  }
  // Holds nothing but a title and has to stay last: insightDoc appends the trend rows right after
  // the cards, so this title becomes their heading.
  figures.push_back(card("activityTitle", client ? "Customer Activity" : "Supplier Activity"));

  return {{"insight", insight},
          {"trend", {{"periods", trendPeriods}, {"creditLimit", creditLimit}}},
          {"labels", labels},
          {"figures", figures}};
}

// Needs the complete answer of partyInsightOf, since the keys are read without checks. A card
// becomes a group row followed by its lines and then its texts, which fill the label column and
// leave the value empty.
data::ReportDoc insightDoc(const json& answer) {
  const json& party = answer["insight"]["party"];
  data::ReportDoc doc;
  doc.title = party["name"].get<std::string>() +
              (party["kind"] == "client" ? " - Customer Insights" : " - Supplier Insights");
  doc.columns = {{"label", "Particular", "left"}, {"value", "Value", "right"}};
  for (const json& c : answer["figures"]) {
    doc.rows.push_back({"group", {c["title"], c["value"].is_string() ? c["value"].get<std::string>() : ""}});
    for (const json& l : c["lines"]) doc.rows.push_back({"row", {l["label"], l["value"]}});
    for (const json& text : c["texts"]) doc.rows.push_back({"row", {text, ""}});
  }
  const json& periods = answer["trend"]["periods"];
  for (std::size_t i = 0; i < periods.size(); ++i) {
    // labels and periods are separate arrays matched by index, so both must keep the same length
    // and order.
    doc.rows.push_back({"row", {answer["labels"][i], reports::reportMoney(periods[i]["balance"])}});
  }
  return doc;
}

}  // namespace vorn::areas::parties
