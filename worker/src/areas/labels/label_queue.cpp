/*
 * Expands a queue into the contents of single labels and collects notes on what could not be
 * printed well. For serial-tracked products expandQueue makes one label per usable serial; for
 * others it repeats one content by the number of copies. Each distinct content is passed through
 * layoutLabel just to turn its warnings into notes, and pageHtml lays the labels out again when
 * drawing. Too many labels, or none at all, end the call with an error.
 */
#include <set>

#include "areas/labels/label_engine.hpp"
#include "data/display_format.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::labels {

using nlohmann::json;

namespace {

constexpr std::size_t kSerialsNamed = 3;

// A missing key, a null or a value of another type all read as empty text.
std::string textOf(const json& row, const char* key) {
  auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A rate that is not an integer is priced as 0. Without currency, the label and its following
// space are cut out where found; otherwise the text stays as formatted.
std::string priceText(const json& row, bool currency) {
  const json rate = row.value("rate", json(0));
  std::string text = data::formatMoneyText(rate.is_number_integer() ? rate.get<std::int64_t>() : 0);
  if (!currency) {
    const std::string label = data::currencyLabel() + " ";
    if (auto at = text.find(label); at != std::string::npos) text.erase(at, label.size());
  }
  return text;
}

// A warranty set on the queue item replaces that of the row as a whole, so an item value of 0
// hides it even if the product has one. A missing unit means months.
std::string warrantyText(const json& item, const json& row) {
  json value = row.value("warrantyValue", json(0));
  json unit = row.value("warrantyUnit", json("months"));
  if (auto it = item.find("warranty"); it != item.end() && it->is_object()) {
    value = it->value("value", json(0));
    unit = it->value("unit", json("months"));
  }
  if (!value.is_number_integer() || value.get<std::int64_t>() <= 0 || !unit.is_string()) return "";
  const std::int64_t n = value.get<std::int64_t>();
  std::string word = unit.get<std::string>();
  // Singular by dropping the final s: 1 and "months" give "Warranty: 1 month", while 12 gives
  // "Warranty: 12 months".
  if (n == 1 && !word.empty() && word.back() == 's') word.pop_back();
  return "Warranty: " + std::to_string(n) + " " + word;
}

// Names the first three serials and counts the others: five serials give three names and `more` 2.
json serialsNote(const char* kind, const std::string& name, const std::vector<std::string>& serials) {
  json named = json::array();
  for (std::size_t i = 0; i < serials.size() && i < kSerialsNamed; ++i) named.push_back(serials[i]);
  const std::size_t more = serials.size() > kSerialsNamed ? serials.size() - kSerialsNamed : 0;
  return {{"kind", kind}, {"name", name}, {"serials", std::move(named)}, {"more", more}};
}

}  // namespace

Expanded expandQueue(const json& queue, const json& checks, const json& design, const JobFacts& facts) {
  Expanded out;
  const Geometry geometry = geometryOf(design);
  const bool barcodes = design.value("showBarcode", true);
  const bool currency = design.value("currency", true);
  const json units = checks.value("units", json::object());
  std::set<std::string> codeTaken;
  for (const json& id : checks.value("codeTaken", json::array()))
    if (id.is_string()) codeTaken.insert(id.get<std::string>());

  std::int64_t count = 0;
  // Called before labels are appended, so a queue over the limit stops before the excess is built.
  // The total runs across all items.
  auto grow = [&](std::int64_t more) {
    count += more;
    if (count > kMaxLabels)
      throw data::DomainError("labels.too_many", "more than " + std::to_string(kMaxLabels) + " labels", kMaxLabels);
  };

  for (const json& item : queue.is_array() ? queue : json::array()) {
    // Entries without a row object are skipped without a note.
    if (!item.is_object() || !item.contains("row") || !item["row"].is_object()) continue;
    const json& row = item["row"];
    const std::string id = textOf(row, "id");
    // The values are positional and must stay in the declaration order of LabelContent.
    LabelContent base{facts.shop,
                      textOf(row, "name"),
                      textOf(row, "code"),
                      priceText(row, currency),
                      "",
                      textOf(row, "variant"),
                      "",
                      facts.date,
                      design.value("showWarranty", false) ? warrantyText(item, row) : "",
                      design.value("extraLine", "")};
    // Tracked products ignore `copies`: the serials in the checks, looked up by product id, decide
    // how many labels there are.
    if (row.value("trackSerials", false)) {
      const json found = units.value(id, json::object());
      std::set<std::string> taken;
      for (const json& s : found.value("taken", json::array()))
        if (s.is_string()) taken.insert(s.get<std::string>());
      std::vector<std::string> takenList, unencodable, narrow;
      bool anySerial = false, shortBars = false;
      const std::size_t before = out.labels.size();
      for (const json& s : found.value("serials", json::array())) {
        if (!s.is_string()) continue;
        anySerial = true;
        const std::string serial = s.get<std::string>();
        // Tested before the encoding, so a serial that fails both is reported once, as taken.
        if (taken.contains(serial)) {
          takenList.push_back(serial);
          continue;
        }
        // Matters only when bars are shown; with barcodes off the serial is still printed as text.
        if (barcodes && !code128(trimmed(serial))) {
          unencodable.push_back(serial);
          continue;
        }
        // Counted after both refusals, so serials without a label do not use up the limit.
        grow(1);
        LabelContent label = base;
        label.serial = serial;
        label.barcode = serial;
        const Layout layout = layoutLabel(geometry, design, label);
        // Narrow bars depend on the serial and are listed by serial; short bars are noted once per
        // product.
        for (const std::string& w : layout.warnings) {
          if (w == "scan-narrow") narrow.push_back(serial);
          if (w == "bar-short") shortBars = true;
        }
        out.labels.push_back(std::move(label));
      }
      // Units without a serial get no label, just a note with their number.
      const json unnamed = found.value("unnamed", json(0));
      if (unnamed.is_number_integer() && unnamed.get<std::int64_t>() > 0)
        out.problems.push_back({{"kind", "unnamed"}, {"name", base.name}, {"n", unnamed}});
      if (!takenList.empty()) out.problems.push_back(serialsNote("taken", base.name, takenList));
      if (!unencodable.empty()) out.problems.push_back(serialsNote("unencodable", base.name, unencodable));
      if (!narrow.empty()) out.problems.push_back(serialsNote("narrow", base.name, narrow));
      if (shortBars) out.problems.push_back({{"kind", "short"}, {"name", base.name}});
      // Serials that were all refused already have their own notes, so this one is for a product
      // with no serial at all.
      if (!anySerial && out.labels.size() == before) out.problems.push_back({{"kind", "none"}, {"name", base.name}});
      continue;
    }
    const std::string barcode = trimmed(textOf(row, "barcode"));
    const std::string code = trimmed(textOf(row, "code"));
    // The product's own barcode comes first, then its code, unless the checks list that code as
    // taken. In that case the label is printed without bars.
    if (!barcode.empty()) {
      base.barcode = barcode;
    } else if (codeTaken.contains(id)) {
      if (barcodes) out.problems.push_back({{"kind", "codeTaken"}, {"name", base.name}, {"code", code}});
    } else {
      base.barcode = code;
    }
    // A missing or non-integer count means one copy. Zero or less makes no label, though a note on
    // a taken code has already been added.
    const json copies = item.value("copies", json(1));
    const std::int64_t n = copies.is_number_integer() ? copies.get<std::int64_t>() : 1;
    if (n <= 0) continue;
    grow(n);
    // The copies are identical, so one layout is enough and each note appears once, not once per
    // copy.
    const Layout layout = layoutLabel(geometry, design, base);
    for (const std::string& w : layout.warnings) {
      if (w == "barcode-unsupported")
        out.problems.push_back({{"kind", "codeUnencodable"}, {"name", base.name}, {"code", base.barcode}});
      if (w == "bar-short") out.problems.push_back({{"kind", "short"}, {"name", base.name}});
    }
    out.labels.insert(out.labels.end(), static_cast<std::size_t>(n), base);
  }
  // labelPages relies on this: it takes the first label without testing for an empty list.
  if (out.labels.empty()) throw data::DomainError("labels.none", "no labels to print");
  return out;
}

}  // namespace vorn::areas::labels
