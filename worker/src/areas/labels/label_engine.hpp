// The label engine: barcodes (Code 128, EAN-13), the label settings read tolerantly, the
// layout of one label, paging with a start position, the expansion of a print queue into
// label contents and the page HTML in millimetres with vector bars. Pure functions of their
// arguments: no database, no clock, safe on any thread. The operations of this area call
// them on the data worker thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::areas::labels {

// --- Barcodes ----------------------------------------------------------------------------

struct Barcode {
  std::string kind;         // "code128" or "ean13"
  std::string text;
  std::vector<int> widths;  // bar and space widths in modules, starting with a bar
  int modules = 0;
  int quiet = 0;            // quiet-zone modules on each side
};

// 1 or more characters from 0x20 to 0x7E; set C for 4 or more digits of even length.
std::optional<Barcode> code128(std::string_view text);
// 13 digits whose last is the check digit.
std::optional<Barcode> ean13(std::string_view text);
bool isValidEan13(std::string_view text);
// The barcode a label draws for a text: none for an empty (trimmed) text; a serial always
// as Code 128; otherwise `symbology` "auto" takes a valid EAN-13 as EAN-13.
std::optional<Barcode> chooseBarcode(std::string_view text, std::string_view symbology, bool serial);

// --- Settings ----------------------------------------------------------------------------

struct Geometry {
  std::string kind = "roll";
  double labelW = 50, labelH = 30;
  int columns = 1, rows = 1;
  double gapX = 0, gapY = 0, marginLeft = 0, marginTop = 0, pageW = 0, pageH = 0;
};

// The stored `desktopLabels` text as the pages read it: anything unreadable gives its
// default, texts cut, broken templates, jobs and items dropped, unknown keys dropped.
nlohmann::json readLabelSettings(std::string_view stored);
// The settings as one JSON text of at most 60,000 characters: read as above, then the
// oldest history jobs dropped until it fits.
std::string storeLabelSettings(const nlohmann::json& settings);
nlohmann::json defaultDesign();
// The design's geometry: its preset's, or its own for "custom" (an unknown preset: the
// default preset's).
Geometry geometryOf(const nlohmann::json& design);
// The presets the page offers, [{id, name}] in their order.
nlohmann::json presetList();
// "Roll 50 x 30 mm", or "Custom 70 x 40 mm".
std::string sizeName(const nlohmann::json& design);

// --- Layout and pages --------------------------------------------------------------------

struct LabelContent {
  std::string shop = {}, name = {}, code = {}, price = {}, barcode = {}, variant = {}, serial = {}, date = {},
      warranty = {}, extra = {};
};

struct LayoutRow {
  std::string kind;  // shop, name, serial, variant, price, extra, warranty, code, date, barcode, barcodeText
  std::string text;
  double height = 0;
};

struct Layout {
  double width = 0, height = 0, font = 0;  // content box (swapped when rotated)
  std::vector<LayoutRow> rows;
  std::optional<Barcode> barcode;
  double barHeight = 0, moduleWidth = 0, barWidth = 0;
  double strip = 0;  // width of the warranty strip at the side, 0 without one
  std::string stripText;
  std::vector<std::string> warnings;  // bar-short, scan-narrow, no-fit, barcode-unsupported, grid-*
};

Layout layoutLabel(const Geometry& geometry, const nlohmann::json& design, const LabelContent& content);

struct PageSize {
  double width = 0, height = 0;
};
PageSize pageSizeOf(const Geometry& geometry);

struct Paging {
  int perPage = 0, skipped = 0, pages = 0, lastPage = 0;  // lastPage: labels on the last page
};
// `start` counts slots from 1; only sheets skip slots.
Paging pagingOf(const Geometry& geometry, std::int64_t count, std::int64_t start);
// The copies that complete the last page ("Fill the page"); 0 when it is full or empty.
std::int64_t fillCopies(const Geometry& geometry, std::int64_t count, std::int64_t start);

// The page HTML of the labels, paged from `start`.
std::string pageHtml(const Geometry& geometry, const nlohmann::json& design,
                     const std::vector<LabelContent>& labels, std::int64_t start);

inline constexpr std::int64_t kMaxLabels = 20000;

// What every label of a job shares: the shop name and today's date as the shop writes it.
struct JobFacts {
  std::string shop;
  std::string date;
};

struct Expanded {
  std::vector<LabelContent> labels;
  // The notes under the queue, one object each: {kind, name} with `n`, `code`, or `serials`
  // (at most 3) and `more`. Kinds: unnamed, taken, unencodable, narrow, short, none,
  // codeTaken, codeUnencodable.
  nlohmann::json problems = nlohmann::json::array();
};

// The labels of a print queue ([{row, copies, warranty?, only?}]) with the answer of the
// label checks: one per printable serial of a serial-tracked product, `copies` of any
// other. More than kMaxLabels refuses with "labels.too_many"; none with "labels.none".
Expanded expandQueue(const nlohmann::json& queue, const nlohmann::json& checks, const nlohmann::json& design,
                     const JobFacts& facts);

}  // namespace vorn::areas::labels
