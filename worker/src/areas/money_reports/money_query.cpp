// The money reports' shared pieces: the checked range, periods and cells.
#include "areas/money_reports/money_query.hpp"

#include <algorithm>

#include "data/collation.hpp"
#include "data/dates.hpp"
#include "data/display_format.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::money_reports {

namespace {

// Turns a report's raw arguments into a checked range and a grouping, and gives the keys, labels,
// cells and rows a report document is built from. Dates stay "YYYY-MM-DD" texts, which sort as
// text in the order of their days, so range checks and clipping are plain string comparisons. A
// date becomes a key in periodKeyOf, and that key goes to periodSpanOf and periodLabelOf with the
// same Unit, because the key's form depends on the unit. An empty bound means an open end until
// lowBound or highBound replaces it. reportDocJson comes last and turns the finished document into
// JSON.
constexpr std::string_view kOpenLow = "0000-01-01";
constexpr std::string_view kOpenHigh = "9999-12-31";

// An absent day and an empty one both come back as an empty text, the mark of an open end. The
// parse is called only for its exception; the text itself is returned unchanged.
std::string checkedDay(const std::optional<std::string>& day) {
  if (!day || day->empty()) return {};
  data::parseIsoDate(*day);  // "date.invalid"
  return *day;
}

data::PeriodUnit dataUnit(Unit unit) {
  switch (unit) {
    case Unit::Day: return data::PeriodUnit::Day;
    case Unit::Week: return data::PeriodUnit::Week;
    // Quarter would land here as Month, so periodKeyOf and periodSpanOf handle quarters themselves
    // before they call this.
    default: return data::PeriodUnit::Month;
  }
}

}  // namespace

ReportRange checkedRange(const std::optional<std::string>& from, const std::optional<std::string>& to) {
  ReportRange range{checkedDay(from), checkedDay(to)};
  // Both ends must be present to be compared: an empty end sorts before every date and would make
  // an open range look reversed. Equal ends pass, giving a range of one day.
  if (!range.from.empty() && !range.to.empty() && range.from > range.to)
    throw data::DomainError("date.invalid", "The range starts after it ends");
  return range;
}

std::string lowBound(const ReportRange& range) {
  return range.from.empty() ? std::string(kOpenLow) : range.from;
}

std::string highBound(const ReportRange& range) {
  return range.to.empty() ? std::string(kOpenHigh) : range.to;
}

std::string extraOf(const MoneyQuery& query, const std::string& key) {
  const auto found = query.extra.find(key);
  return found == query.extra.end() ? std::string() : found->second;
}

std::string_view unitName(Unit unit) {
  switch (unit) {
    case Unit::Day: return "day";
    case Unit::Week: return "week";
    case Unit::Month: return "month";
    case Unit::Quarter: return "quarter";
  }
  return "month";
}

Unit groupingOf(const MoneyQuery& query, const std::vector<std::string_view>& allowed,
                Unit fallback) {
  // A name counts only when the report allows it and it is one of the four units. Anything else,
  // the empty text of a missing "by" included, is no error but lets the next source decide: with
  // "day" and "month" allowed, a "by" of "quarter" falls through to groupBy.
  const auto pick = [&](const std::string& name) -> std::optional<Unit> {
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) return std::nullopt;
    for (Unit unit : {Unit::Day, Unit::Week, Unit::Month, Unit::Quarter})
      if (unitName(unit) == name) return unit;
    return std::nullopt;
  };
  if (auto by = pick(extraOf(query, "by"))) return *by;
  if (query.groupBy) {
    if (auto chosen = pick(*query.groupBy)) return *chosen;
  }
  return fallback;
}

std::string periodKeyOf(std::string_view date, Unit unit) {
  if (unit == Unit::Quarter) {
    const data::IsoDate day = data::parseIsoDate(date);
    // The integer division puts three months in each quarter: May gives (5 - 1) / 3 + 1 = 2, so
    // "2026-05-14" becomes "2026-Q2".
    return std::to_string(day.year) + "-Q" + std::to_string((day.month - 1) / 3 + 1);
  }
  return data::periodKey(date, dataUnit(unit));
}

data::DateSpan periodSpanOf(const std::string& key, Unit unit, const ReportRange& range) {
  data::DateSpan span;
  if (unit == Unit::Quarter) {
    const std::string year = key.substr(0, 4);
    const int quarter = key.back() - '0';
    const auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    // The quarter's last month fixes both ends: "2026-Q2" gives 6, so the span runs from
    // 2026-04-01 to 2026-06-30. A quarter ends in month 3, 6, 9 or 12, so only 30 and 31 days
    // occur and leap years don't matter.
    const int endMonth = quarter * 3;
    span = {year + "-" + two(endMonth - 2) + "-01",
            year + "-" + two(endMonth) + "-" + (endMonth == 6 || endMonth == 9 ? "30" : "31")};
  } else {
    span = data::periodWindow(key, dataUnit(unit));
  }
  // Open ends are skipped, as an empty "to" would otherwise replace the period's last day. With a
  // range ending 2026-04-30, Q2 becomes 2026-04-01 to 2026-04-30. The period must overlap the
  // range, or the clipped start would fall after the end.
  if (!range.from.empty() && span.from < range.from) span.from = range.from;
  if (!range.to.empty() && span.to > range.to) span.to = range.to;
  return span;
}

std::string periodLabelOf(const std::string& key, Unit unit) {
  switch (unit) {
    case Unit::Day: return reports::reportDate(key);
    case Unit::Week: {
      // The window is not clipped here, so a week cut by the range is still labelled with its full
      // seven days.
      const data::DateSpan span = data::periodWindow(key, data::PeriodUnit::Week);
      return reports::weekLabel(span.from, span.to);
    }
    case Unit::Month: return reports::monthLabel(std::stoi(key.substr(0, 4)), std::stoi(key.substr(5, 2)));
    case Unit::Quarter: return key.substr(5) + " " + key.substr(0, 4);
  }
  return key;
}

std::string periodHeading(Unit unit) {
  switch (unit) {
    case Unit::Day: return "Daily";
    case Unit::Week: return "Weekly";
    case Unit::Month: return "Monthly";
    case Unit::Quarter: return "Quarter";
  }
  return "Monthly";
}

std::string curLabel(std::string text) {
  const std::string currency = data::currencyLabel();
  // The search resumes after the inserted label, so a currency label that itself held "{cur}"
  // could not make the loop run forever. The 5 below is the length of "{cur}".
  for (std::size_t at = text.find("{cur}"); at != std::string::npos; at = text.find("{cur}", at + currency.size()))
    text.replace(at, 5, currency);
  return text;
}

std::string moneyCell(data::Money amount, bool withCurrency) {
  return reports::reportMoney(amount, withCurrency);
}

std::string moneyOrDashes(data::Money amount, bool withCurrency) {
  return amount == 0 ? std::string("---") : moneyCell(amount, withCurrency);
}

data::ReportColumn column(std::string key, std::string label, std::string align, std::string group) {
  data::ReportColumn c;
  c.key = std::move(key);
  c.label = std::move(label);
  c.align = std::move(align);
  c.group = std::move(group);
  return c;
}

data::ReportRow reportRow(std::string kind, std::vector<std::string> cells) {
  data::ReportRow row;
  row.kind = std::move(kind);
  row.cells = std::move(cells);
  return row;
}

data::ReportDoc newDoc(std::string title, const ReportRange& range, bool landscape) {
  data::ReportDoc doc;
  doc.title = std::move(title);
  doc.subtitle = reports::rangeSubtitle(range.from, range.to);
  doc.landscape = landscape;
  return doc;
}

bool nameBefore(const std::string& a, const std::string& aTie, const std::string& b,
                const std::string& bTie) {
  // The tie-breaker is compared as plain text, and only when the collation finds the names equal.
  // Two items equal in both give false either way round, as a sort's comparison must.
  const int byName = data::compareNames(a, b);
  if (byName != 0) return byName < 0;
  return aTie < bTie;
}

std::string sortKeyOf(const std::string& name) { return data::nameSortKey(name); }

// The EXISTS query yields one row, 0 or 1, even when nothing matches, so the result is read
// without a check for a missing row. Voided moves don't count.
bool hasPartnerStock(data::OperationContext& ctx) {
  return ctx.db()
             .get("SELECT EXISTS (SELECT 1 FROM partner pa JOIN stock_owner_move om ON "
                  "om.partner_id = pa.id AND om.voided_at IS NULL WHERE pa.org_id = ?1)",
                  ctx.orgId())
             ->get<std::int64_t>(0) != 0;
}

bool hasPartners(data::OperationContext& ctx) {
  return ctx.db()
             .get("SELECT EXISTS (SELECT 1 FROM partner WHERE org_id = ?1)", ctx.orgId())
             ->get<std::int64_t>(0) != 0;
}

// One pay item or one pay run is enough. The shop is matched on the worker row, and items and runs
// are reached through their worker.
bool hasPayroll(data::OperationContext& ctx) {
  return ctx.db()
             .get("SELECT EXISTS (SELECT 1 FROM worker w WHERE w.org_id = ?1 AND (EXISTS (SELECT 1 "
                  "FROM pay_item i WHERE i.worker_id = w.id) OR EXISTS (SELECT 1 FROM pay_run r "
                  "WHERE r.worker_id = w.id)))",
                  ctx.orgId())
             ->get<std::int64_t>(0) != 0;
}

nlohmann::json reportDocJson(const data::ReportDoc& doc) {
  using nlohmann::json;
  json columns = json::array();
  for (const data::ReportColumn& c : doc.columns) {
    json out = {{"key", c.key}, {"label", c.label}, {"align", c.align}};
    // Group, tone and strong are left out of the JSON when empty, so a reader must treat them as
    // optional.
    if (!c.group.empty()) out["group"] = c.group;
    if (!c.tone.empty()) out["tone"] = c.tone;
    columns.push_back(std::move(out));
  }
  json rows = json::array();
  for (const data::ReportRow& r : doc.rows) {
    json out = {{"kind", r.kind}, {"cells", r.cells}};
    if (!r.strong.empty()) out["strong"] = r.strong;
    if (r.extra.is_object()) {
      // Only these three keys of a row's extra reach the JSON; others are dropped. The contains
      // check is needed because reading a missing key of a const json object is undefined.
      for (const char* key : {"ref", "drill", "tone"}) {
        if (r.extra.contains(key)) out[key] = r.extra[key];
      }
    }
    rows.push_back(std::move(out));
  }
  return {{"title", doc.title}, {"subtitle", doc.subtitle}, {"landscape", doc.landscape},
          {"columns", std::move(columns)}, {"rows", std::move(rows)}, {"footer", doc.footer}};
}

}  // namespace vorn::areas::money_reports
