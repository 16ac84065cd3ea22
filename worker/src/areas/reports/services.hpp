// What other areas use of the reports area: the report formatter (money, quantities,
// percents, dates, period labels and column labels as every report writes its cells), the
// shop's brand block, and a report document turned into its files (the HTML page, the XLSX
// workbook, the CSV file, the older spreadsheet page of the party exports) with their
// file names. The formatter follows the display formats the worker thread holds
// (data/display_format.hpp); everything here runs on the data worker thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/money.hpp"
#include "data/operation_context.hpp"
#include "data/qty.hpp"
#include "data/report_sheet.hpp"

namespace vorn::areas::reports {

// --- The formatter -------------------------------------------------------------------

// An amount with two decimals in the shop's number format; a negative one as "(-) " and its
// absolute value. With the currency, the currency label and a blank come before the
// amount: "(-) Rs 1,234.50".
std::string reportMoney(data::Money minor, bool withCurrency = false);
// A quantity in the quantity format, a blank and the unit when there is one.
std::string reportQty(data::Quantity thousandths, std::string_view unit = {});
// Basis points as a percent with two decimals and the shop's decimal mark: 1250 is 12.50%.
std::string reportPercent(std::int64_t basisPoints);
// A calendar date ("YYYY-MM-DD") in the shop's display date format; also a day's label.
std::string reportDate(std::string_view iso);
// "Mar 2026": the month's name cut to three letters, a blank and the year.
std::string monthLabel(int year, int month);
// A week from its first to its last day: "02 Mar - 08 Mar 2026" within one year, else
// "29 Dec 2025 - 04 Jan 2026".
std::string weekLabel(std::string_view firstIso, std::string_view lastIso);
// The catalogue's report label of `key` with "{cur}" as the currency label; the key itself
// when the catalogue has no such label.
std::string reportLabel(std::string_view key);
// The standard subtitle of a dated report: "All Time" without either end, else
// "Showing For <from> To <to>" with "-" for an open end.
std::string rangeSubtitle(std::string_view fromIso, std::string_view toIso);

// --- The brand block -----------------------------------------------------------------

struct BrandBlock {
  std::string name;
  std::vector<std::string> lines;  // address, phone, e-mail and website, each line trimmed
  std::string logo;                // the picture reference; the page inlines it
  std::string accent;              // "#rrggbb" or "#rgb"
};

// The accent of printed reports: black for black-and-white bills, else a custom invoice
// theme ("#" and three or six hex digits, not the default "#3989c6"), else the named accent
// (blue or anything unknown gives "#3989c6").
std::string accentColour(bool blackWhite, std::string_view invoiceTheme, std::string_view accent);
// From the organization as appOrganization answers it; none when the shop has no name.
std::optional<BrandBlock> brandBlock(const nlohmann::json& organization);
std::optional<BrandBlock> shopBrand(data::OperationContext& ctx);

// --- The files -----------------------------------------------------------------------

// The title and the local date and time (YYYYMMDD-HHMMSS) with every run of characters other
// than ASCII letters and digits made one "-", trimmed of "-"; "export" when nothing is left.
std::string reportFileBase(std::string_view title, std::int64_t nowMs);
// The base, a point and the extension.
std::string reportFileName(std::string_view title, std::int64_t nowMs, std::string_view extension);

// The printable page. `logo` false leaves the picture out; `spreadsheet` marks the page as
// the older Excel page (`xmlns:x` on its html element) that is saved as ".xls".
std::string reportHtml(const data::ReportDoc& doc, const std::optional<BrandBlock>& brand,
                       bool logo = true, bool spreadsheet = false);
// The older Excel page as a plain table: the head colours of the report page, a header row,
// the rows and, when given, a bold total row.
std::string tableSpreadsheetHtml(std::string_view title, const std::vector<std::string>& headers,
                                 const std::vector<std::vector<std::string>>& rows,
                                 const std::optional<std::vector<std::string>>& total,
                                 const std::optional<BrandBlock>& brand);

// The heading lines of the workbook: the shop's name and its lines; none without a brand.
std::vector<std::string> brandLines(const std::optional<BrandBlock>& brand);

// All three files of a document for the shop: {html, xlsx (bytes), csv (text), fileBase}.
nlohmann::json reportBundle(data::OperationContext& ctx, const data::ReportDoc& doc);

}  // namespace vorn::areas::reports
