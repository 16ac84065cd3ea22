// buildPartPick: products to add to a build as parts. A slot narrows the search to that slot's
// products that are not services (up to 2000 searched, then cut to the limit); `pick` keeps
// only what can be taken now: products that keep no stock, or have some on hand.
#include "areas/builds/build_part_options.hpp"
#include "areas/builds/operations.generated.hpp"

namespace vorn::areas::builds {

using nlohmann::json;

namespace {

constexpr std::int64_t kSlotSearchLimit = 2000;

std::string likePattern(const std::string& text) {
  std::string pattern = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '!') pattern += '!';
    pattern += c;
  }
  return pattern + "%";
}

std::string trimmedSearch(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

json buildPartPick(Ctx& ctx, const BuildPartPickArgs& args) {
  const bool costs = holdsPermission(ctx, "reports.view");
  const std::string search = trimmedSearch(args.text);
  const std::string like = likePattern(search);
  const std::int64_t scan = args.slot ? kSlotSearchLimit : (args.pick ? kSlotSearchLimit : args.limit);
  json out = json::array();
  for (const data::Row& row : ctx.db().all(
           "SELECT p.id FROM product p WHERE p.org_id = ?1 AND p.archived_at IS NULL AND (?2 = '' OR "
           "p.name LIKE ?3 ESCAPE '!' OR p.code LIKE ?3 ESCAPE '!' OR p.barcode LIKE ?3 ESCAPE '!') "
           "ORDER BY lower(p.name), p.id LIMIT ?4",
           ctx.orgId(), search, like, scan)) {
    if (static_cast<std::int64_t>(out.size()) >= args.limit) break;
    std::optional<json> option = partOption(ctx, row.get<std::string>(0), costs);
    if (!option) continue;
    if (args.slot && ((*option)["service"].get<bool>() || (*option)["slot"] != *args.slot)) continue;
    if (args.pick && (*option)["onHand"].is_number() && (*option)["onHand"].get<std::int64_t>() <= 0) continue;
    out.push_back(std::move(*option));
  }
  return out;
}

}  // namespace vorn::areas::builds
