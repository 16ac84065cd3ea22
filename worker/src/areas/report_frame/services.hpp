// What the report areas share, below every one of them: the report catalogue (read from the
// very file the report pages read), the saved report preferences, the filter dialog's
// layout and how its values resolve, one report call read from its arguments, and
// the previous window a comparison is made with. Runs on the data worker thread.
//
// How a report area joins the report frame: it answers, in its own services.hpp,
//   std::optional<data::ReportDoc> <area>Report(data::OperationContext&, const ReportCall&)
// (none when the id is not one of its reports), with its filter dialog's layout and
// its comparison items beside it; the area above every report area (report_query) asks each
// in turn for the call's id, wraps the document with the comparison, and answers
// "report.unknown" when none builds it.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/money.hpp"
#include "data/operation_context.hpp"
#include "data/report_sheet.hpp"

namespace vorn::areas::report_frame {

// --- The catalogue -------------------------------------------------------------------

struct CatalogueEntry {
  int id = 0;
  std::string key;
  std::string group;  // sales, purchase, inventory, profitLoss, tax or other
  std::string route;
  std::string labelKey;
  bool landscape = false;
  bool favourite = false;
  std::string needs;                   // "" when the report needs no feature
  std::vector<std::string> filters;    // the record filter parts it offers
  std::string partyKind;               // the kind its party picker searches
};

// Every report, 5001 to 5043, in id order.
const std::vector<CatalogueEntry>& reportCatalogue();
const CatalogueEntry* catalogueEntry(int id);
// By route, trailing slashes removed; the first entry of that route.
const CatalogueEntry* catalogueEntryByRoute(std::string_view route);
// The text of a key under the message catalogue's "ui" ("reports.names.ledger"); the key
// itself when the catalogue has no text there.
std::string uiText(std::string_view dottedKey);
// The message catalogue's text of the report's label key (the key itself when it has none).
std::string reportName(int id);

// --- Saved preferences ---------------------------------------------------------------

// The dashboard's comparison switch is kept under this key beside the reports' ids.
inline constexpr int kDashboardPrefsId = 5000;

// The stored `reportPrefs` text as read: keys that are exactly the decimal text of 5000 or a
// catalogue id, each an object of entries whose keys are 1 to 40 characters long and whose
// values are a text, a boolean, a finite number or a list of texts; anything else dropped.
nlohmann::json readReportPrefs(std::string_view stored);
// The stored `reportFavourites` text as read: the catalogue ids once each in their order;
// the default favourites when the text is not a JSON list.
std::vector<int> readFavourites(std::string_view stored);
// One report's saved preferences from the shop's settings; an empty object when none.
nlohmann::json savedPrefs(data::OperationContext& ctx, int id);

// --- The filter dialog ---------------------------------------------------------------

struct SpecOption {
  std::string value;
  std::string label;
};

// What a report's filter dialog offers; a part without a value is not offered. `defaults`
// names each offered value's default: groupBy and shownBy texts, mergePos a boolean, metrics
// a list of texts.
struct FilterSpec {
  std::optional<std::vector<SpecOption>> groupBy;
  std::optional<std::string> mergePos;
  std::optional<std::vector<SpecOption>> shownBy;
  std::optional<std::vector<SpecOption>> metrics;
  std::optional<std::string> compare;
  nlohmann::json defaults = nlohmann::json::object();
};

// {spec, defaults} as the page's dialog reads them.
nlohmann::json specJson(const FilterSpec& spec);
// The dialog's values from saved (or sent) ones, by the same rule the page applies: a
// groupBy or shownBy that is one of the options, else the default; a boolean mergePos, else
// the default; the saved metrics that are offered, in the layout's order, else the
// default list; compare true only when saved as true. Only the values the defaults name.
nlohmann::json resolveValues(const FilterSpec& spec, const nlohmann::json& saved);

// --- One call ------------------------------------------------------------------------

// A report's arguments, read and checked.
struct ReportCall {
  int id = 0;
  std::optional<std::string> from;  // none: open
  std::optional<std::string> to;
  // The record filters: partyId, partyCategoryId, productId, productCategoryId, methodId,
  // staffId, expenseCategoryId; only those given.
  std::map<std::string, std::string> filter;
  nlohmann::json value = nlohmann::json::object();
  bool compare = false;
  std::map<std::string, std::string> extra;
  std::string windowKind;
  std::string today;  // the local date of the call

  // A filter's id, or none.
  std::optional<std::string> filterId(const std::string& key) const;
  std::string extraText(const std::string& key) const;
  // The same call over another range (a comparison runs the report's items over it).
  ReportCall over(std::string fromIso, std::string toIso) const;
};

// Reads {id, range {from, to}, filter, value, compare, extra, windowKind}: a date that is
// not a real day, or a range that starts after it ends, is "date.invalid"; a filter part the
// report does not offer is "report.filter".
ReportCall readReportCall(data::OperationContext& ctx, const nlohmann::json& args);

// The previous window of the call's range, with its label ("Feb 2026", "2025", or its two
// display dates joined by " - "): none when either end is open.
struct CompareWindow {
  std::string from;
  std::string to;
  std::string label;
};
std::optional<CompareWindow> previousWindowOf(const ReportCall& call);

// One figure of a comparison: {id, label, value (minor units), good?}.
struct CompareItem {
  std::string id;
  std::string label;
  data::Money value = 0;
  std::optional<bool> good = std::nullopt;
};
nlohmann::json compareItemsJson(const std::vector<CompareItem>& items);

// The standard subtitle of a dated report with the record filters' note after it
// ("Filtered by Client: Alice; Payment Method: Cash"), names read from the shop.
std::string callSubtitle(data::OperationContext& ctx, const ReportCall& call, bool dated = true);

// A report document as the page reads it: its rows with their ref, drill and tone.
nlohmann::json reportDocJson(const data::ReportDoc& doc);

// Every report of the areas asks this of its caller.
inline constexpr std::string_view kReportsView = "reports.view";
// Whether the caller holds a permission, without refusing.
bool callerMay(data::OperationContext& ctx, std::string_view permission);

}  // namespace vorn::areas::report_frame
