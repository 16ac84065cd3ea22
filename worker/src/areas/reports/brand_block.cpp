// The shop's brand block on report pages and workbooks: its name, contact lines, logo and the
// accent colour the shop chose for its bills.
#include <algorithm>
#include <cctype>

#include "areas/reports/services.hpp"
#include "areas/settings/services.hpp"
#include "data/collation.hpp"

namespace vorn::areas::reports {

namespace {

using nlohmann::json;

// Must stay in lower case, because accentColour compares it with a lowered theme colour.
constexpr std::string_view kDefaultAccent = "#3989c6";

bool hexColour(std::string_view text) {
  // Four characters is the short form, as in "#abc", and seven the long one, as in "#12ab34".
  // Testing the size first also keeps front() from being called on empty text.
  if (text.size() != 4 && text.size() != 7) return false;
  if (text.front() != '#') return false;
  return std::all_of(text.begin() + 1, text.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A missing field, a null and a value of another type all read as empty text.
std::string textField(const json& organization, const char* name) {
  const auto found = organization.find(name);
  return found != organization.end() && found->is_string() ? found->get<std::string>() : "";
}

}  // namespace

// The order decides: black and white beats everything, then a valid theme colour other than the
// default, then the named accent. A theme equal to the default counts as not chosen, so "#3989C6"
// with "red" gives "#DC2626". A name not listed here gives the default.
std::string accentColour(bool blackWhite, std::string_view invoiceTheme, std::string_view accent) {
  if (blackWhite) return "#000000";
  if (hexColour(invoiceTheme) && lower(invoiceTheme) != kDefaultAccent)
    return std::string(invoiceTheme);
  const std::string named = lower(accent);
  if (named == "red") return "#DC2626";
  if (named == "green") return "#12883E";
  if (named == "black") return "#111827";
  if (named == "lime") return "#111111";
  return std::string(kDefaultAccent);
}

std::optional<BrandBlock> brandBlock(const json& organization) {
  if (!organization.is_object()) return std::nullopt;
  BrandBlock brand;
  brand.name = data::trimText(textField(organization, "name"));
  // Without a name there is no brand at all, even when contact details are filled in.
  if (brand.name.empty()) return std::nullopt;
  for (const char* field : {"address", "phone", "email", "website"}) {
    const std::string text = textField(organization, field);
    std::size_t from = 0;
    // Splits the field at line breaks and drops blank lines. For "1 Main\n\nKandy", 13 characters
    // long, the pieces are 0 to 6, an empty one at 7, and 8 to 13; from then becomes 14 and the
    // loop ends. Empty text makes one pass and adds nothing.
    while (from <= text.size()) {
      const std::size_t end = std::min(text.find('\n', from), text.size());
      std::string line = data::trimText(std::string_view(text).substr(from, end - from));
      if (!line.empty()) brand.lines.push_back(std::move(line));
      from = end + 1;
    }
  }
  brand.logo = data::trimText(textField(organization, "logoPath"));
  // Comparing with true makes a missing or null switch count as off instead of throwing.
  brand.accent =
      accentColour(organization.value("billBlackWhite", json()) == true,
                   textField(organization, "invoiceTheme"), textField(organization, "accent"));
  return brand;
}

std::optional<BrandBlock> shopBrand(data::OperationContext& ctx) {
  return brandBlock(settings::organizationView(ctx.db(), ctx.orgId()));
}

// The name comes first, then the contact lines. Without a brand the list is empty, so the workbook
// gets no heading rows for it.
std::vector<std::string> brandLines(const std::optional<BrandBlock>& brand) {
  if (!brand) return {};
  std::vector<std::string> lines = {brand->name};
  lines.insert(lines.end(), brand->lines.begin(), brand->lines.end());
  return lines;
}

}  // namespace vorn::areas::reports
