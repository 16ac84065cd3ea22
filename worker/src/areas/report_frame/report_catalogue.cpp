// The report catalogue, read once from the file the report pages read
// (web/src/pages/reports/reportCatalogue.json, embedded at build).
#include <algorithm>

#include "areas/report_frame/services.hpp"
#include "data/messages.hpp"

namespace vorn::areas::report_frame {

std::string_view reportCatalogueJson();  // the embedded reportCatalogue.json

using nlohmann::json;

// The list is built on first use and not changed afterwards, so pointers into it stay valid.
// Fields read with at() are required and their absence throws; those read with value() have a
// default.
const std::vector<CatalogueEntry>& reportCatalogue() {
  static const std::vector<CatalogueEntry> entries = [] {
    std::vector<CatalogueEntry> out;
    const json file = json::parse(reportCatalogueJson());
    for (const json& r : file.at("reports")) {
      CatalogueEntry e;
      e.id = r.at("id").get<int>();
      e.key = r.at("key").get<std::string>();
      e.group = r.at("group").get<std::string>();
      e.route = r.at("route").get<std::string>();
      e.labelKey = r.at("labelKey").get<std::string>();
      e.landscape = r.value("landscape", false);
      e.favourite = r.value("favourite", false);
      e.needs = r.value("requires", std::string());
      e.filters = r.value("filters", std::vector<std::string>());
      e.partyKind = r.value("partyKind", std::string());
      out.push_back(std::move(e));
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return out;
  }();
  return entries;
}

// Returns null for an unknown id. The caller doesn't own the entry.
const CatalogueEntry* catalogueEntry(int id) {
  for (const CatalogueEntry& e : reportCatalogue())
    if (e.id == id) return &e;
  return nullptr;
}

// Trailing slashes are removed first, so /reports/inactive-customers/ finds the same entry as
// without the slash. A lone slash is kept as it is.
const CatalogueEntry* catalogueEntryByRoute(std::string_view route) {
  while (route.size() > 1 && route.back() == '/') route.remove_suffix(1);
  for (const CatalogueEntry& e : reportCatalogue())
    if (e.route == route) return &e;
  return nullptr;
}

// Walks down the ui object one dotted part at a time. A missing part, or an end that isn't text,
// gives back the key itself, so a gap shows up as the key on screen.
std::string uiText(std::string_view dottedKey) {
  static const json catalogue = json::parse(data::catalogueJson());
  const json* at = &catalogue.at("ui");
  std::size_t start = 0;
  while (start <= dottedKey.size()) {
    // With no dot left, find returns npos and min turns it into the end of the key. The last part
    // is then read, and start moves past the size, which ends the loop.
    const std::size_t dot = std::min(dottedKey.find('.', start), dottedKey.size());
    const std::string part(dottedKey.substr(start, dot - start));
    if (!at->is_object() || !at->contains(part)) return std::string(dottedKey);
    at = &(*at)[part];
    start = dot + 1;
  }
  return at->is_string() ? at->get<std::string>() : std::string(dottedKey);
}

// An unknown id is shown as its number.
std::string reportName(int id) {
  const CatalogueEntry* entry = catalogueEntry(id);
  if (entry == nullptr) return std::to_string(id);
  return uiText(entry->labelKey);
}

}  // namespace vorn::areas::report_frame
