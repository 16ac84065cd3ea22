// One report call read from its arguments, the window a comparison is made with, and the
// subtitle that names the range and the record filters.
#include <algorithm>

#include "areas/report_frame/services.hpp"
#include "areas/reports/services.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"
#include "data/time_range.hpp"

namespace vorn::areas::report_frame {

using nlohmann::json;

namespace {

// The record filter parts: the filter key each becomes and what it reads its name from.
struct FilterPart {
  std::string_view part;
  std::string_view key;
  std::string_view label;  // the party's is "Client" or "Supplier" by the report's kind
  // Binds the record's id as ?1 and the organisation as ?2, so a record of another organisation
  // isn't named.
  std::string_view nameSql;
};

// readReportCall matches an argument's filter name against key, then looks for part in the
// catalogue entry's filters. The order here is also the order in which callSubtitle lists the
// filters.
constexpr FilterPart kParts[] = {
    {"party", "partyId", "Client", "SELECT name FROM party WHERE id = ?1 AND org_id = ?2"},
    {"partyCategory", "partyCategoryId", "Client Category",
     "SELECT name FROM party_category WHERE id = ?1 AND org_id = ?2"},
    {"product", "productId", "Product", "SELECT name FROM product WHERE id = ?1 AND org_id = ?2"},
    {"productCategory", "productCategoryId", "Product Category",
     "SELECT name FROM product_category WHERE id = ?1 AND org_id = ?2"},
    {"method", "methodId", "Payment Method", "SELECT name FROM payment_method WHERE id = ?1 AND org_id = ?2"},
    {"staff", "staffId", "Staff", "SELECT name FROM staff WHERE id = ?1 AND org_id = ?2"},
    {"expenseCategory", "expenseCategoryId", "Expense Category",
     "SELECT name FROM expense_category WHERE id = ?1 AND org_id = ?2"},
};

// A missing range, a missing key and null each mean an open end. parseIsoDate is called for its
// refusal alone: its result is dropped and the text itself is returned.
std::optional<std::string> dateOf(const json& range, const char* key) {
  if (!range.is_object()) return std::nullopt;
  const json value = range.value(key, json());
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) throw data::DomainError("date.invalid", "A report range date is not a date");
  data::parseIsoDate(value.get_ref<const std::string&>());
  return value.get<std::string>();
}

// Needs both ends set, since it dereferences them; previousWindowOf checks that before calling.
// The year and month are cut from fixed places in the ISO text, so 2026-02-01 gives 2026 and 2.
std::string labelOf(const data::TimeRange& range) {
  const std::string& from = *range.from;
  const int year = std::stoi(from.substr(0, 4));
  const int month = std::stoi(from.substr(5, 2));
  switch (range.kind) {
    case data::RangeKind::Monthly:
    case data::RangeKind::LastMonth:
      return reports::monthLabel(year, month);
    case data::RangeKind::Yearly:
      return std::to_string(year);
    case data::RangeKind::Financial:
      return "FY " + std::to_string(year);
    case data::RangeKind::Quarterly:
      // The start month plus 2 stays within the year as long as the quarter starts in October or
      // earlier: January gives Jan 2026 - Mar 2026.
      return reports::monthLabel(year, month) + " - " + reports::monthLabel(year, month + 2);
    default:
      return reports::reportDate(from) + " - " + reports::reportDate(*range.to);
  }
}

}  // namespace

std::optional<std::string> ReportCall::filterId(const std::string& key) const {
  const auto found = filter.find(key);
  return found == filter.end() ? std::nullopt : std::optional<std::string>(found->second);
}

// A missing key and a stored empty text both come back as empty text, so callers can't tell them
// apart here; filterId keeps that difference.
std::string ReportCall::extraText(const std::string& key) const {
  const auto found = extra.find(key);
  return found == extra.end() ? std::string() : found->second;
}

// The copy keeps the filters, extras and today of the original call. compare is switched off so
// that a run over the other window doesn't ask for a comparison of its own.
ReportCall ReportCall::over(std::string fromIso, std::string toIso) const {
  ReportCall call = *this;
  call.from = std::move(fromIso);
  call.to = std::move(toIso);
  call.compare = false;
  return call;
}

// The checks run in a fixed order: dates, then the report id, then the filters. A call with both a
// bad date and an unknown id is therefore refused with date.invalid.
ReportCall readReportCall(data::OperationContext& ctx, const json& args) {
  ReportCall call;
  call.id = args.at("id").get<int>();
  const json range = args.value("range", json::object());
  call.from = dateOf(range, "from");
  call.to = dateOf(range, "to");
  // ISO dates put the year first, so comparing the texts compares the days. Equal dates pass, as a
  // range of one day.
  if (call.from && call.to && *call.from > *call.to) {
    throw data::DomainError("date.invalid", "The range starts after it ends");
  }
  const CatalogueEntry* entry = catalogueEntry(call.id);
  if (entry == nullptr) throw data::DomainError("report.unknown", "No report " + std::to_string(call.id));
  const json filter = args.value("filter", json::object());
  if (filter.is_object()) {
    for (const auto& [key, value] : filter.items()) {
      // A null value means the filter isn't set, so it is skipped before its key is checked.
      if (value.is_null()) continue;
      const FilterPart* part = nullptr;
      for (const FilterPart& p : kParts)
        if (p.key == key) part = &p;
      // Knowing the key is not enough: the report's own catalogue entry must list the part. Report
      // 5009 refuses productId this way, although kParts has it.
      const bool partOffered = part != nullptr && std::find(entry->filters.begin(), entry->filters.end(),
                                                        part->part) != entry->filters.end();
      if (!partOffered || !value.is_string()) {
        throw data::DomainError("report.filter", "Report " + std::to_string(call.id) + " has no filter " + key);
      }
      call.filter[key] = value.get<std::string>();
    }
  }
  call.value = args.value("value", json::object());
  call.compare = args.value("compare", false);
  // Extras that aren't text are skipped without an error, while a filter value of the wrong type
  // is refused.
  const json extra = args.value("extra", json::object());
  if (extra.is_object()) {
    for (const auto& [key, value] : extra.items())
      if (value.is_string()) call.extra[key] = value.get<std::string>();
  }
  call.windowKind = args.value("windowKind", std::string());
  // Today comes from the context's time rather than the machine's clock, so a caller that fixes
  // now() also fixes today.
  data::FixedClock clock(ctx.now());
  call.today = data::todayIso(clock);
  return call;
}

// Finds which kind of period the range is, then steps back one period of that kind. A range with
// an open end has no previous window.
std::optional<CompareWindow> previousWindowOf(const ReportCall& call) {
  if (!call.from || !call.to) return std::nullopt;
  const data::CustomDates custom{call.from, call.to};
  // The range must be exactly the period of that kind holding its first day: 1 to 31 March matches
  // Monthly, 1 to 10 March does not.
  const auto matches = [&](data::RangeKind kind) {
    const data::TimeRange r = data::rangeOf(kind, *call.from);
    return r.from == call.from && r.to == call.to;
  };
  // Starts as a plain span of days, whose previous window is the same number of days just before:
  // 1 to 10 March 2026 gives 19 to 28 February.
  data::TimeRange current = data::rangeOf(data::RangeKind::Custom, *call.from, custom);
  bool found = false;
  if (!call.windowKind.empty() && call.windowKind != "custom" && call.windowKind != "all") {
    try {
      const data::RangeKind kind = data::rangeKindFromName(call.windowKind);
      // The named kind counts only if the dates agree with it. 2 to 8 March 2026 sent as weekly is
      // a week, but 2 to 9 March is eight days and stays a plain span.
      if (matches(kind)) {
        current = data::rangeOf(kind, *call.from);
        found = true;
      }
    } catch (const data::DomainError&) {
      // An unknown kind is read as no kind: the window is found from the range itself.
    }
  }
  // Asking for custom keeps the day count even for a whole month: March 2026 then compares with
  // the 31 days from 29 January to 28 February, not with February.
  if (!found && call.windowKind != "custom") {
    // A month, a quarter and a year differ in length, so at most one of them can match. A week
    // isn't tried here and is recognised only through windowKind.
    for (data::RangeKind kind : {data::RangeKind::Monthly, data::RangeKind::Quarterly, data::RangeKind::Yearly}) {
      if (matches(kind)) {
        current = data::rangeOf(kind, *call.from);
        break;
      }
    }
  }
  const std::optional<data::TimeRange> previous = data::previousWindow(current);
  // labelOf and the result below dereference both ends, so a previous window lacking either one
  // stops here.
  if (!previous || !previous->from || !previous->to) return std::nullopt;
  return CompareWindow{*previous->from, *previous->to, labelOf(*previous)};
}

json compareItemsJson(const std::vector<CompareItem>& items) {
  json out = json::array();
  for (const CompareItem& item : items) {
    json one = {{"id", item.id}, {"label", item.label}, {"value", item.value}};
    // good is written only when it is set, which keeps "not judged" apart from false.
    if (item.good) one["good"] = *item.good;
    out.push_back(std::move(one));
  }
  return out;
}

// Joins the range and the filters into one line, such as "<range>. Filtered by Product: A; Staff:
// B". Without filters only the range is left, and without a range the text starts at "Filtered
// by".
std::string callSubtitle(data::OperationContext& ctx, const ReportCall& call, bool dated) {
  std::string subtitle = dated ? reports::rangeSubtitle(call.from.value_or(""), call.to.value_or("")) : "";
  std::string note;
  const CatalogueEntry* entry = catalogueEntry(call.id);
  for (const FilterPart& part : kParts) {
    const auto id = call.filterId(std::string(part.key));
    if (!id) continue;
    const auto row = ctx.db().get(part.nameSql, *id, ctx.orgId());
    std::string label(part.label);
    if (part.part == "party" && entry != nullptr && entry->partyKind == "supplier") label = "Supplier";
    // A record that isn't found in this organisation leaves its label with an empty name instead
    // of failing the report.
    note += (note.empty() ? "" : "; ") + label + ": " + (row ? row->get<std::string>(0) : std::string());
  }
  if (note.empty()) return subtitle;
  note = "Filtered by " + note;
  return subtitle.empty() ? note : subtitle + ". " + note;
}

// Turns the throwing permission check into a yes or no. Only a DomainError is read as no; other
// exceptions pass through to the caller.
bool callerMay(data::OperationContext& ctx, std::string_view permission) {
  try {
    ctx.requirePermission(permission);
    return true;
  } catch (const data::DomainError&) {
    return false;
  }
}

}  // namespace vorn::areas::report_frame

namespace vorn::areas::report_frame {

// Empty group, tone and strong are left out of the JSON, so a reader must treat those keys as
// optional.
json reportDocJson(const data::ReportDoc& doc) {
  json columns = json::array();
  for (const data::ReportColumn& c : doc.columns) {
    json column = {{"key", c.key}, {"label", c.label}, {"align", c.align}};
    if (!c.group.empty()) column["group"] = c.group;
    if (!c.tone.empty()) column["tone"] = c.tone;
    columns.push_back(std::move(column));
  }
  json rows = json::array();
  for (const data::ReportRow& r : doc.rows) {
    json row = {{"kind", r.kind}, {"cells", r.cells}};
    if (!r.strong.empty()) row["strong"] = r.strong;
    if (r.extra.is_object()) {
      // Only these three keys of a row's extra are sent, lifted to the top level of the row; other
      // keys in extra stay behind.
      for (const char* key : {"ref", "drill", "tone"})
        if (r.extra.contains(key)) row[key] = r.extra[key];
    }
    rows.push_back(std::move(row));
  }
  return {{"title", doc.title}, {"subtitle", doc.subtitle}, {"landscape", doc.landscape},
          {"columns", std::move(columns)}, {"rows", std::move(rows)}, {"footer", doc.footer}};
}

}  // namespace vorn::areas::report_frame
