/*
 * Turns stored label settings, which may be missing, damaged or from an unknown writer, into a
 * complete and bounded JSON object, and turns that back into text for storage. Reading and storing
 * both go through readSettingsObject, which leans on small field readers that replace a bad value
 * with a default and drop list entries that can't be used. A design names a preset or carries its
 * own custom geometry, and geometryOf and sizeName resolve either form to measurements or a
 * display name. The preset table is the one piece of shared state, and it is constant.
 */
#include <array>
#include <cmath>
#include <set>

#include "areas/labels/label_engine.hpp"
#include "data/values_text.hpp"

namespace vorn::areas::labels {

using nlohmann::json;

namespace {

// Compared with the byte length of the dumped JSON. Only history entries are dropped to get under
// it.
constexpr std::size_t kMaxStored = 60000;
constexpr std::size_t kMaxTemplates = 20;
constexpr std::size_t kMaxJobs = 20;
constexpr std::size_t kMaxJobItems = 30;
// Counted in bytes after trimming. A longer printer name is dropped whole, because a cut name
// would no longer match a printer.
constexpr std::size_t kMaxPrinter = 220;

struct Preset {
  const char* id;
  const char* name;
  Geometry geometry;
};

// Leaves kind, rows, margins and page size at the Geometry defaults, so a change to those defaults
// changes the roll presets too.
Geometry roll(double w, double h, int columns = 1, double gapX = 0) {
  Geometry g;
  g.labelW = w;
  g.labelH = h;
  g.columns = columns;
  g.gapX = gapX;
  return g;
}

double round2(double v) { return std::round(v * 100) / 100; }

// An A4 sheet with the grid centred on the page, 2.5 mm between columns.
Geometry a4(int columns, int rows, double w, double h) {
  Geometry g;
  g.kind = "sheet";
  g.labelW = w;
  g.labelH = h;
  g.columns = columns;
  g.rows = rows;
  g.gapX = 2.5;
  g.pageW = 210;
  g.pageH = 297;
  // For a4(3, 7, 63.5, 38.1) the left margin is (210 - 190.5 - 5) / 2 = 7.25 and the top margin is
  // (297 - 266.7) / 2 = 15.15. The rows touch in this sum, so a vertical gap would need its own
  // term.
  g.marginLeft = round2((210 - columns * w - (columns - 1) * g.gapX) / 2);
  g.marginTop = round2((297 - rows * h) / 2);
  return g;
}

// The table is a function static, so the pointers findPreset hands out stay valid for the life of
// the program. The first entry is the fallback for an unknown id and has to stay the same preset
// as the "r50x30" literals below. The array size must match the number of entries: a missing one
// would leave a null id for findPreset to compare.
const std::array<Preset, 10>& presets() {
  static const std::array<Preset, 10> table = {{
      {"r50x30", "Roll 50 x 30 mm", roll(50, 30)},
      {"r40x30", "Roll 40 x 30 mm", roll(40, 30)},
      {"r38x25", "Roll 38 x 25 mm", roll(38, 25)},
      {"r58x40", "Roll 58 x 40 mm", roll(58, 40)},
      {"r100x50", "Roll 100 x 50 mm", roll(100, 50)},
      {"r2x38x25", "Roll 2 across 38 x 25 mm", roll(38, 25, 2, 2)},
      {"s3x7", "A4 3 x 7 (63.5 x 38.1 mm)", a4(3, 7, 63.5, 38.1)},
      {"s3x8", "A4 3 x 8 (63.5 x 33.9 mm)", a4(3, 8, 63.5, 33.9)},
      {"s5x13", "A4 5 x 13 (38.1 x 21.2 mm)", a4(5, 13, 38.1, 21.2)},
      {"s2x4", "A4 2 x 4 (99.1 x 67.7 mm)", a4(2, 4, 99.1, 67.7)},
  }};
  return table;
}

const Preset* findPreset(const std::string& id) {
  for (const Preset& p : presets())
    if (id == p.id) return &p;
  return nullptr;
}

// A number of the right range, else the default (never clamped).
double number(const json& in, const char* key, double lo, double hi, double fallback) {
  auto it = in.find(key);
  if (it == in.end() || !it->is_number()) return fallback;
  const double v = it->get<double>();
  return std::isfinite(v) && v >= lo && v <= hi ? round2(v) : fallback;
}

// JSON has one number type for the page, so 3.0 is accepted as 3 while 3.5 gives the fallback. The
// range check comes before the cast because casting a double that doesn't fit the integer is
// undefined.
std::int64_t whole(const json& in, const char* key, std::int64_t lo, std::int64_t hi, std::int64_t fallback) {
  auto it = in.find(key);
  if (it == in.end() || !it->is_number()) return fallback;
  const double v = it->get<double>();
  if (!std::isfinite(v) || v != std::floor(v) || v < static_cast<double>(lo) || v > static_cast<double>(hi))
    return fallback;
  return static_cast<std::int64_t>(v);
}

bool flag(const json& in, const char* key, bool fallback) {
  auto it = in.find(key);
  return it != in.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// The first allowed value doubles as the default, so the order of the list matters. The list must
// not be empty.
std::string choice(const json& in, const char* key, std::initializer_list<const char*> allowed) {
  auto it = in.find(key);
  if (it != in.end() && it->is_string())
    for (const char* a : allowed)
      if (*it == a) return a;
  return *allowed.begin();
}

// Keeps a missing or non-string value apart from an empty string, which callers treat differently.
std::optional<std::string> text(const json& in, const char* key) {
  auto it = in.find(key);
  if (it == in.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

json geometryJson(const Geometry& g) {
  return {{"kind", g.kind},         {"labelW", g.labelW},       {"labelH", g.labelH},
          {"columns", g.columns},   {"rows", g.rows},           {"gapX", g.gapX},
          {"gapY", g.gapY},         {"marginLeft", g.marginLeft}, {"marginTop", g.marginTop},
          {"pageW", g.pageW},       {"pageH", g.pageH}};
}

// Each field falls back on its own, so one bad measurement doesn't discard the others. The result
// holds every geometry key, which geometryOf relies on.
json readGeometry(const json& in) {
  const Geometry d;
  if (!in.is_object()) return geometryJson(d);
  Geometry g;
  g.kind = choice(in, "kind", {"roll", "sheet"});
  g.labelW = number(in, "labelW", 10, 300, d.labelW);
  g.labelH = number(in, "labelH", 10, 300, d.labelH);
  g.columns = static_cast<int>(whole(in, "columns", 1, 12, d.columns));
  g.rows = static_cast<int>(whole(in, "rows", 1, 40, d.rows));
  g.gapX = number(in, "gapX", 0, 30, d.gapX);
  g.gapY = number(in, "gapY", 0, 30, d.gapY);
  g.marginLeft = number(in, "marginLeft", 0, 60, d.marginLeft);
  g.marginTop = number(in, "marginTop", 0, 60, d.marginTop);
  g.pageW = number(in, "pageW", 0, 600, d.pageW);
  g.pageH = number(in, "pageH", 0, 600, d.pageH);
  return geometryJson(g);
}

json readDesign(const json& in) {
  // value() throws on anything but an object, so other input is replaced by an empty object, which
  // yields the default design.
  const json d = in.is_object() ? in : json::object();
  std::string preset = "r50x30";
  if (auto p = text(d, "preset"); p && (*p == "custom" || findPreset(*p))) preset = *p;
  double scale = 1;
  if (auto it = d.find("fontScale"); it != d.end() && it->is_number()) {
    // Only these steps are kept, and the exact step is stored instead of the value read. 1.1
    // passes, 1.15 leaves the scale at 1.
    for (double s : {0.8, 0.9, 1.0, 1.1, 1.25, 1.5})
      if (std::abs(it->get<double>() - s) < 1e-9) scale = s;
  }
  // Runs of spaces are collapsed before the cut to 40 code points, so they don't use up the
  // allowance.
  std::string extra = data::singleSpaced(text(d, "extraLine").value_or(""));
  return {
      {"preset", preset},
      {"custom", readGeometry(d.value("custom", json()))},
      {"showShop", flag(d, "showShop", false)},
      {"showName", flag(d, "showName", true)},
      {"nameLines", whole(d, "nameLines", 1, 2, 2)},
      {"showCode", flag(d, "showCode", false)},
      {"showPrice", flag(d, "showPrice", true)},
      {"currency", flag(d, "currency", true)},
      {"boldPrice", flag(d, "boldPrice", true)},
      {"showBarcode", flag(d, "showBarcode", true)},
      {"barcode", choice(d, "barcode", {"auto", "code128"})},
      {"showBarcodeText", flag(d, "showBarcodeText", true)},
      {"showVariant", flag(d, "showVariant", true)},
      {"showDate", flag(d, "showDate", false)},
      {"showWarranty", flag(d, "showWarranty", false)},
      {"warrantyPosition", choice(d, "warrantyPosition", {"side", "under"})},
      {"extraLine", data::firstCodePoints(extra, 40)},
      {"align", choice(d, "align", {"center", "left", "right"})},
      {"fontScale", scale},
      {"rotate", flag(d, "rotate", false)},
      {"mirror", flag(d, "mirror", false)},
  };
}

// An item without an id or a name is rejected, while a bad copy count only becomes 1. The purchase
// key is left out when it isn't a string.
std::optional<json> readJobItem(const json& in) {
  if (!in.is_object()) return std::nullopt;
  auto id = text(in, "id");
  auto name = text(in, "name");
  if (!id || id->empty() || !name || name->empty()) return std::nullopt;
  json item = {{"id", *id}, {"name", data::firstCodePoints(*name, 40)}, {"copies", whole(in, "copies", 1, 9999, 1)}};
  if (auto purchase = text(in, "purchase")) item["purchase"] = *purchase;
  return item;
}

std::optional<json> readJob(const json& in) {
  if (!in.is_object()) return std::nullopt;
  auto items = in.find("items");
  if (items == in.end() || !items->is_array()) return std::nullopt;
  json kept = json::array();
  for (const json& raw : *items) {
    // The limit counts accepted items, so rejected ones don't take up places.
    if (kept.size() == kMaxJobItems) break;
    if (auto item = readJobItem(raw)) kept.push_back(std::move(*item));
  }
  if (kept.empty()) return std::nullopt;
  return json{{"at", whole(in, "at", 0, 9007199254740991, 0)},
              {"size", data::firstCodePoints(text(in, "size").value_or(""), 60)},
              {"total", whole(in, "total", 0, 10000000, 0)},
              {"items", std::move(kept)}};
}

// Expects an object, since value() throws on other types; both callers substitute an empty object
// first. Keys that aren't read here disappear, which is how unknown data is shed on every read and
// store.
json readSettingsObject(const json& in) {
  json templates = json::array();
  std::set<std::string> ids;
  if (auto it = in.find("templates"); it != in.end() && it->is_array()) {
    for (const json& t : *it) {
      if (templates.size() == kMaxTemplates) break;
      if (!t.is_object()) continue;
      auto id = text(t, "id");
      auto name = text(t, "name");
      if (!id || id->empty() || !name) continue;
      std::string trimmed = data::firstCodePoints(data::trimSpace(*name), 40);
      // The id is recorded only after the name has passed, so a nameless template can't block a
      // later one with the same id. Among duplicates the first one wins.
      if (trimmed.empty() || !ids.insert(*id).second) continue;
      templates.push_back({{"id", *id}, {"name", trimmed}, {"design", readDesign(t.value("design", json()))}});
    }
  }
  json defaultTemplate = nullptr;
  // Has to follow the template loop: a default is kept only if it points to a template that was
  // itself kept.
  if (auto d = text(in, "defaultTemplate"); d && ids.contains(*d)) defaultTemplate = *d;

  json history = json::array();
  if (auto it = in.find("history"); it != in.end() && it->is_array()) {
    for (const json& raw : *it) {
      if (history.size() == kMaxJobs) break;
      if (auto job = readJob(raw)) history.push_back(std::move(*job));
    }
  }
  json lastPrintedAt = nullptr;
  if (auto it = in.find("lastPrintedAt"); it != in.end() && it->is_number()) {
    // -1 lies outside the accepted range, so it marks an unusable time, and 0 stays a valid one.
    const std::int64_t at = whole(in, "lastPrintedAt", 0, 9007199254740991, -1);
    if (at >= 0) lastPrintedAt = at;
  }
  json printer = nullptr;
  if (auto p = text(in, "printer")) {
    std::string_view trimmed = data::trimSpace(*p);
    if (!trimmed.empty() && trimmed.size() <= kMaxPrinter) printer = std::string(trimmed);
  }
  return {{"design", readDesign(in.value("design", json()))},
          {"templates", std::move(templates)},
          {"defaultTemplate", std::move(defaultTemplate)},
          {"history", std::move(history)},
          {"lastPrintedAt", std::move(lastPrintedAt)},
          {"printer", std::move(printer)}};
}

}  // namespace

json defaultDesign() { return readDesign(json::object()); }

json readLabelSettings(std::string_view stored) {
  // With exceptions turned off, broken text parses to a discarded value, which is not an object
  // and so reads as the defaults.
  json parsed = json::parse(stored, nullptr, false);
  return readSettingsObject(parsed.is_object() ? parsed : json::object());
}

// The settings are normalised before they are dumped, so the stored text has the same shape that
// readLabelSettings returns.
std::string storeLabelSettings(const json& settings) {
  json read = readSettingsObject(settings.is_object() ? settings : json::object());
  std::string out = read.dump();
  // Entries go from the end of the history, one at a time, with a new dump after each to measure
  // the size. The front of the list survives longest, as it does under the job limit.
  while (out.size() > kMaxStored && !read["history"].empty()) {
    read["history"].erase(read["history"].size() - 1);
    out = read.dump();
  }
  return out;
}

Geometry geometryOf(const json& design) {
  const std::string preset = design.value("preset", "r50x30");
  if (preset == "custom") {
    // Reading the geometry again fills in every key. That matters because indexing a const JSON
    // object with a missing key is undefined.
    const json g = readGeometry(design.value("custom", json()));
    Geometry out;
    out.kind = g["kind"];
    out.labelW = g["labelW"];
    out.labelH = g["labelH"];
    out.columns = g["columns"];
    // A roll has no page, so its row count is forced to 1 and its page size to 0, whatever the
    // stored custom geometry says.
    out.rows = out.kind == "roll" ? 1 : g["rows"].get<int>();
    out.gapX = g["gapX"];
    out.gapY = g["gapY"];
    out.marginLeft = g["marginLeft"];
    out.marginTop = g["marginTop"];
    out.pageW = out.kind == "roll" ? 0 : g["pageW"].get<double>();
    out.pageH = out.kind == "roll" ? 0 : g["pageH"].get<double>();
    return out;
  }
  const Preset* p = findPreset(preset);
  return p ? p->geometry : presets()[0].geometry;
}

namespace {

std::string millimetres(double v) {
  // Two decimals at most, without trailing zeros: 63.5, 38.1, 50.
  std::string s = std::to_string(round2(v));
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

json presetList() {
  json out = json::array();
  for (const Preset& p : presets()) out.push_back({{"id", p.id}, {"name", p.name}});
  return out;
}

std::string sizeName(const json& design) {
  const std::string preset = design.value("preset", "r50x30");
  if (preset == "custom") {
    // Goes through geometryOf so the name shows the size in use: a labelW of 5 is below the
    // minimum and shows as the default width.
    const Geometry g = geometryOf(design);
    return "Custom " + millimetres(g.labelW) + " x " + millimetres(g.labelH) + " mm";
  }
  const Preset* p = findPreset(preset);
  return p ? p->name : presets()[0].name;
}

}  // namespace vorn::areas::labels
