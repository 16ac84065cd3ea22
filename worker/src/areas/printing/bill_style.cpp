/*
 * Turns a template id, a colour and the raw bill options into the sizes, paddings and rule colours
 * a bill page is drawn with, and escapes the text put on it. The template lookups read one
 * constant table, and deriveStyle starts from the entry found there, scales the base sizes and
 * then applies the options on top. The accent is settled beforehand by billAccent, because
 * deriveStyle stores the colour as it is given. Unknown template ids, font steps and alignments
 * fall back to a default instead of failing.
 */
#include "areas/printing/bill_style.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace vorn::areas::printing {

using nlohmann::json;

namespace {

// Each entry starts from the defaults of TemplateStyle and names only what differs, so changing a
// default there changes every template that does not set that field. "classic" has to stay first,
// because templateStyle falls back to index 0. The array size is fixed at sixteen: with fewer
// entries the rest would be default styles that all carry the id "classic".
std::array<TemplateStyle, 16> makeTemplates() {
  auto with = [](std::string_view id, auto change) {
    TemplateStyle s;
    s.id = id;
    change(s);
    return s;
  };
  return {
      with("classic", [](TemplateStyle& s) { s.header = "rule"; }),
      with("template1", [](TemplateStyle& s) { s.header = "band", s.title = "accent"; }),
      with("template2", [](TemplateStyle& s) { s.title = "ruled", s.numberInk = "black"; }),
      with("template4",
           [](TemplateStyle& s) {
             s.title = "left", s.table = "tinted", s.totals = "tinted", s.notes = "tinted", s.bank = "center",
             s.party = "blue", s.gutter = 6, s.numberInk = "soft";
           }),
      with("template5",
           [](TemplateStyle& s) {
             s.title = "light", s.table = "lines", s.totals = "lines", s.notes = "bar", s.bank = "bar", s.gutter = 4,
             s.numberInk = "black";
           }),
      with("template6",
           [](TemplateStyle& s) { s.table = "bare", s.totals = "lines", s.notes = "plain", s.numberInk = "black"; }),
      with("template7",
           [](TemplateStyle& s) { s.title = "light", s.table = "split", s.totals = "fill", s.notes = "plain", s.gutter = 6; }),
      with("template8", [](TemplateStyle& s) { s.title = "left", s.gutter = 3; }),
      with("template9", [](TemplateStyle& s) { s.table = "accent", s.balance = "tint"; }),
      with("template10",
           [](TemplateStyle& s) {
             s.title = "pill", s.table = "under", s.balance = "tint", s.notes = "accent", s.party = "slate";
           }),
      with("compact", [](TemplateStyle& s) { s.header = "rule", s.table = "outline", s.scale = 0.88; }),
      with("template11",
           [](TemplateStyle& s) {
             s.header = "band", s.companyFactor = 1.3, s.title = "ruled", s.table = "under", s.totals = "fill",
             s.balance = "tint", s.notes = "accent", s.party = "slate";
           }),
      with("template12",
           [](TemplateStyle& s) {
             s.header = "accentRule", s.title = "light", s.table = "accent", s.totals = "lines", s.notes = "plain",
             s.bank = "center", s.gutter = 10, s.scale = 0.96;
           }),
      with("template13",
           [](TemplateStyle& s) {
             s.header = "rule", s.title = "left", s.table = "outline", s.totals = "tinted", s.notes = "bar",
             s.party = "slate", s.partyGrid = true;
           }),
      with("template14",
           [](TemplateStyle& s) {
             s.table = "bare", s.totals = "lines", s.notes = "plain", s.bank = "center", s.gutter = 40, s.scale = 0.85,
             s.numberInk = "black", s.numberWidth = 17, s.serialWidth = 9;
           }),
      with("template15",
           [](TemplateStyle& s) {
             s.frame = "band", s.title = "band", s.table = "under", s.balance = "tint", s.notes = "accent",
             s.party = "slate", s.scale = 1.1;
           }),
  };
}

const std::array<TemplateStyle, 16>& templates() {
  // Built once on first use; the language makes that initialisation thread-safe. The table lives
  // until the program ends, so references into it stay valid.
  static const std::array<TemplateStyle, 16> all = makeTemplates();
  return all;
}

// The cast matters: a negative char, such as a byte of a UTF-8 letter, is outside the range
// isxdigit accepts.
bool hexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// "#rgb" or "#rrggbb" as "#rrggbb" in lower case; empty for anything else.
std::string colourOf(const std::string& text) {
  // Only the lengths 4 and 7 pass, so in the loop below a size of 4 means the short form and each
  // digit is written twice: "#3Af" becomes "#33aaff".
  if ((text.size() != 4 && text.size() != 7) || text[0] != '#') return "";
  if (!std::all_of(text.begin() + 1, text.end(), hexDigit)) return "";
  std::string out = "#";
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    out += c;
    if (text.size() == 4) out += c;
  }
  return out;
}

// Multiplier for a named font step. A missing, non-text or unknown step gives the fallback, so a
// stray option leaves the size as it was.
double stepFactor(const json& step, double fallback) {
  if (!step.is_string()) return fallback;
  const std::string s = step.get<std::string>();
  if (s == "xs") return 0.8;
  if (s == "s") return 0.9;
  if (s == "m") return 1;
  if (s == "l") return 1.1;
  if (s == "xl") return 1.2;
  if (s == "xxl") return 1.3;
  return fallback;
}

// An option meant as a share from 0 to 1. Numbers outside are clamped, so 1.7 counts as 1, while a
// missing or non-number value gives the fallback.
double unitValue(const json& options, const char* key, double fallback) {
  auto it = options.find(key);
  if (it == options.end() || !it->is_number()) return fallback;
  return std::clamp(it->get<double>(), 0.0, 1.0);
}

}  // namespace

// Returns the stored text itself only on an exact, case-sensitive match.
std::string templateIdOf(const std::string& stored) {
  for (const TemplateStyle& t : templates())
    if (t.id == stored) return stored;
  return "classic";
}

const TemplateStyle& templateStyle(const std::string& id) {
  for (const TemplateStyle& t : templates())
    if (t.id == id) return t;
  return templates()[0];
}

std::string billAccent(bool blackWhite, const std::string& invoiceTheme, const std::string& appAccent) {
  if (blackWhite) return "#000000";
  const std::string theme = colourOf(invoiceTheme);
  // The default blue counts as no choice of its own: with "#3989c6" stored and the app accent
  // "red", the bill prints in #dc2626. Comparing after colourOf makes upper-case spellings match
  // too.
  if (!theme.empty() && theme != "#3989c6") return theme;
  if (appAccent == "red") return "#dc2626";
  if (appAccent == "green") return "#12883e";
  if (appAccent == "black") return "#111827";
  if (appAccent == "lime") return "#111111";
  return "#3989c6";
}

// An unreadable colour is replaced by the default blue. With keep 0.5, #3989c6 gives 255 - 198 ×
// 0.5 = 156, then 196 and 227, so #9cc4e3. A keep from 0 to 1 holds each channel within two hex
// digits, which is all the eight-character buffer has room for.
std::string mixWithWhite(const std::string& colour, double keep) {
  const std::string c = colourOf(colour).empty() ? "#3989c6" : colourOf(colour);
  char out[8];
  int channels[3];
  for (int i = 0; i < 3; ++i) {
    const int v = std::stoi(c.substr(1 + 2 * i, 2), nullptr, 16);
    channels[i] = static_cast<int>(std::lround(255 - (255 - v) * keep));
  }
  std::snprintf(out, sizeof out, "#%02x%02x%02x", channels[0], channels[1], channels[2]);
  return out;
}

DerivedStyle deriveStyle(const std::string& templateId, const std::string& accent, const json& rawOptions) {
  // Options that are not an object, null included, become an empty object, because value() throws
  // on anything else.
  const json options = rawOptions.is_object() ? rawOptions : json::object();
  DerivedStyle d;
  d.tpl = templateStyle(templateIdOf(templateId));
  d.accent = accent;
  // Template scale and font step multiply: "compact" with step "l" gives 0.88 × 1.1 = 0.968, so
  // table text of 9 points becomes 8.712.
  d.scale = d.tpl.scale * stepFactor(options.value("fontStep", json()), 1);
  const double s = d.scale;
  const double titleFactor = d.tpl.title == "pill" || d.tpl.title == "accent" ? 1.1 : d.tpl.title == "band" ? 0.9 : 1;
  d.company.size = 17 * s * d.tpl.companyFactor;
  d.companyInfo.size = 8.5 * s;
  d.title.size = 22 * s * titleFactor;
  d.party.size = 9 * s;
  d.number.size = 17 * s;
  d.date.size = 12 * s;
  d.tableHead.size = d.tableBody.size = d.totals.size = d.notes.size = d.bank.size = d.signature.size = 9 * s;
  d.infoLine = 12.5 * s;
  d.bodyLine = 12.5 * s;
  const json fonts = options.value("fonts", json::object());
  // Pairs each option name with the member it changes. The base sizes must be set before the loop
  // below, which multiplies them in place.
  const std::pair<const char*, ElementFont*> elements[] = {
      {"company", &d.company},     {"companyInfo", &d.companyInfo}, {"title", &d.title},
      {"party", &d.party},         {"number", &d.number},           {"date", &d.date},
      {"tableHead", &d.tableHead}, {"tableBody", &d.tableBody},     {"totals", &d.totals},
      {"notes", &d.notes},         {"bank", &d.bank},               {"signature", &d.signature}};
  if (fonts.is_object())
    for (const auto& [name, font] : elements) {
      auto it = fonts.find(name);
      if (it == fonts.end() || !it->is_object()) continue;
      // The element's own step comes on top of the overall scale: at scale 1, "xl" turns 9 points
      // into 10.8.
      font->size *= stepFactor(it->value("size", json()), 1);
      font->bold = it->value("bold", false) == true;
      font->italic = it->value("italic", false) == true;
      font->underline = it->value("underline", false) == true;
    }
  // From 18 without extra space up to 78; a topSpace of 0.5 gives 48.
  d.padTop = 18 + 60 * unitValue(options, "topSpace", 0);
  d.padSide = 18 + d.tpl.gutter;
  d.padBottom = 18;
  const double tone = unitValue(options, "borderTone", 200.0 / 255.0);
  const std::string defaultRule = d.tpl.table == "accent" ? "#eeeeee" : "#c8c8c8";
  // The default tone, 200 of 255, keeps the template's own rule colour, which is lighter for
  // "accent" tables. Any other tone replaces it with a grey: 0.5 gives 127.5, rounded to 128, so
  // #808080. The small tolerance absorbs rounding in a stored fraction.
  if (std::abs(tone - 200.0 / 255.0) < 1e-9) {
    d.cellRule = defaultRule;
  } else {
    char grey[8];
    const int g = static_cast<int>(std::lround(tone * 255));
    std::snprintf(grey, sizeof grey, "#%02x%02x%02x", g, g, g);
    d.cellRule = grey;
  }
  const std::string logo = options.value("logoAlign", std::string("left"));
  d.logoAlign = logo == "center" || logo == "right" ? logo : "left";
  const std::string company = options.value("companyAlign", std::string("custom"));
  d.companyAlign = company == "right" || company == "center" ? company : "custom";
  d.companyOffset = unitValue(options, "companyOffset", 0);
  return d;
}

std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // A single pass, so the ampersands of the entities it writes are not escaped again. The
  // apostrophe passes through unchanged, so attribute values have to stand in double quotes.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string escapeLines(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  // Each line is escaped before the break is added, otherwise the <br> itself would be escaped. A
  // closing line break yields a closing <br>, and empty text yields empty text.
  while (true) {
    std::size_t end = text.find('\n', start);
    out += escapeHtml(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    out += "<br>";
    start = end + 1;
  }
  return out;
}

}  // namespace vorn::areas::printing
