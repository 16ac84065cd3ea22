// imageRemove: takes one picture off the shop's signature, or off every document that
// shows it (ordinary and till documents alike), in one transaction, and tells whether any
// picture column still holds it, so that the page may delete the file.
#include "areas/pictures/operations.generated.hpp"
#include "areas/pictures/picture_columns.hpp"

namespace vorn::areas::pictures {

using nlohmann::json;

namespace {

bool stillUsed(data::Database& db, const std::string& uri) {
  for (const PictureColumn& source : kPictureColumns) {
    const std::string column = "\"" + std::string(source.column) + "\"";
    const std::string table = "\"" + std::string(source.table) + "\"";
    if (!source.list) {
      if (db.get("SELECT 1 FROM " + table + " WHERE " + column + " = ?1 LIMIT 1", uri)) return true;
      continue;
    }
    // A cheap text filter first; each candidate is then read element by element.
    for (const data::Row& row :
         db.all("SELECT " + column + " FROM " + table + " WHERE instr(" + column + ", ?1) > 0", uri)) {
      for (const std::string& element : pictureList(row.get<std::string>(0), source.key)) {
        if (element == uri) return true;
      }
    }
  }
  return false;
}

}  // namespace

json imageRemove(Ctx& ctx, const ImageRemoveArgs& args) {
  const std::string& uri = args.uri;
  data::Database& db = ctx.db();
  if (args.tab == "signature") {
    db.run("UPDATE organization SET signature_path = NULL, updated_at = ?3 WHERE id = ?1 AND signature_path = ?2",
           ctx.orgId(), uri, ctx.now());
  } else {
    for (const data::Row& doc : db.all("SELECT id, images FROM document WHERE org_id = ?1 AND images IS NOT NULL "
                                       "AND instr(images, ?2) > 0",
                                       ctx.orgId(), uri)) {
      std::vector<std::string> kept = pictureList(doc.get<std::string>(1));
      const std::size_t before = kept.size();
      std::erase(kept, uri);
      if (kept.size() == before) continue;
      const std::optional<std::string> stored =
          kept.empty() ? std::nullopt : std::optional<std::string>(json(kept).dump());
      db.run("UPDATE document SET images = ?2, updated_at = ?3, version = version + 1 WHERE id = ?1",
             doc.get<std::string>(0), stored, ctx.now());
    }
  }
  return {{"fileUnused", !stillUsed(db, uri)}};
}

}  // namespace vorn::areas::pictures
