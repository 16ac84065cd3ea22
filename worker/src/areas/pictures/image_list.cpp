// imageList: the pictures of one tab of the pictures page with the documents that show
// them. "signature" is the shop's signature alone; "invoice" and "pos" walk the ordinary
// and the till documents, newest first, and keep each picture's first sighting order.
#include <algorithm>

#include "areas/pictures/operations.generated.hpp"
#include "areas/pictures/picture_columns.hpp"

namespace vorn::areas::pictures {

using nlohmann::json;

json imageList(Ctx& ctx, const ImageListArgs& args) {
  const std::string& tab = args.tab;
  json rows = json::array();
  if (tab == "signature") {
    auto org = ctx.db().get("SELECT signature_path FROM organization WHERE id = ?1", ctx.orgId());
    auto uri = org ? org->get<std::optional<std::string>>(0) : std::nullopt;
    if (uri && !uri->empty()) rows.push_back({{"uri", *uri}, {"documents", json::array()}});
    return rows;
  }
  std::vector<std::string> order;
  std::map<std::string, json> byUri;
  for (const data::Row& doc : ctx.db().all(
           "SELECT id, type, number, images FROM document WHERE org_id = ?1 AND images IS NOT NULL "
           "AND is_pos = ?2 ORDER BY created_at DESC, id DESC",
           ctx.orgId(), tab == "pos" ? 1 : 0)) {
    const auto id = doc.get<std::string>(0);
    const auto number = doc.get<std::optional<std::string>>(2);
    const json shown = {{"id", id}, {"type", doc.get<std::string>(1)}, {"number", number ? json(*number) : json(nullptr)}};
    for (const std::string& uri : pictureList(doc.get<std::string>(3))) {
      if (uri.empty()) continue;
      auto [at, created] = byUri.try_emplace(uri, json::array());
      if (created) order.push_back(uri);
      // A list naming one picture twice still shows its document once.
      if (std::none_of(at->second.begin(), at->second.end(), [&](const json& d) { return d["id"] == id; })) {
        at->second.push_back(shown);
      }
    }
  }
  for (const std::string& uri : order) rows.push_back({{"uri", uri}, {"documents", std::move(byUri[uri])}});
  return rows;
}

}  // namespace vorn::areas::pictures
