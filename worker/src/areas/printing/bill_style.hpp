// The look of a bill page: the sixteen templates as data over one base style, the bill
// colour rule, the bill options and the sizes derived from them. Pure functions over
// constant tables, safe on any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vorn::areas::printing {

struct TemplateStyle {
  std::string_view id = "classic";
  std::string_view frame = "page";   // page, band
  std::string_view header = "plain";  // plain, rule, accentRule, band
  std::string_view title = "center";  // center, accent, ruled, left, light, pill, band
  std::string_view table = "fill";    // fill, split, outline, tinted, accent, under, lines, bare
  std::string_view totals = "ruled";  // ruled, tinted, lines, fill
  std::string_view balance = "rule";  // rule, tint
  std::string_view notes = "ruled";   // ruled, bar, tinted, accent, plain
  std::string_view bank = "box";      // box, center, bar
  std::string_view party = "none";    // none, blue, slate
  double gutter = 0;
  std::string_view numberInk = "accent";  // accent, soft, black
  double scale = 1;
  double companyFactor = 1;
  bool partyGrid = false;
  double numberWidth = 13;  // per cent
  double serialWidth = 7.5;
};

// The stored id when it names a template, else "classic".
std::string templateIdOf(const std::string& stored);
const TemplateStyle& templateStyle(const std::string& id);

// The bill colour (#rrggbb, lower case) from the organization's fields.
std::string billAccent(bool blackWhite, const std::string& invoiceTheme, const std::string& appAccent);

// A colour mixed with white: each channel 255 − (255 − c) × keep.
std::string mixWithWhite(const std::string& colour, double keep);

// Sizes in points and the looks the renderer prints with.
struct ElementFont {
  double size = 0;
  bool bold = false, italic = false, underline = false;
};
struct DerivedStyle {
  TemplateStyle tpl;
  std::string accent;
  double scale = 1;  // template scale × font step
  ElementFont company, companyInfo, title, party, number, date, tableHead, tableBody, totals, notes, bank, signature;
  double infoLine = 12.5, bodyLine = 12.5;
  double padTop = 18, padSide = 18, padBottom = 18;
  std::string cellRule = "#c8c8c8";
  std::string logoAlign = "left";
  std::string companyAlign = "custom";
  double companyOffset = 0;
};
DerivedStyle deriveStyle(const std::string& templateId, const std::string& accent, const nlohmann::json& options);

// The one escaping of every text and attribute value a bill page prints: &, <, > and ".
std::string escapeHtml(std::string_view text);
// The same with line breaks written as <br>.
std::string escapeLines(std::string_view text);

}  // namespace vorn::areas::printing
