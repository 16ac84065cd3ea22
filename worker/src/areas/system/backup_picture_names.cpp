// backupPictureNames (query, topic backup): the pictures of the attached backup to write
// back into this PC's picture folder: "all" of them in name order, or those the data in
// use refers to (in the order of referencedPictures) that the backup holds.
//
//   args:   {kinds: "all" | [<kind>, ...]}
//   answer: [<name>, ...]
//   errors: "backup.not_attached"
#include <algorithm>
#include <set>

#include "areas/system/backup_image.hpp"
#include "areas/system/operations.generated.hpp"
#include "areas/system/restore_set.hpp"

namespace vorn::areas::system {

using nlohmann::json;

nlohmann::json backupPictureNames(Ctx& ctx, const BackupPictureNamesArgs& args) {
  data::Database& db = ctx.db();
  requireAttached(db);
  json names = json::array();
  if (!hasTable(db, "vpos_image", "bk")) return names;
  if (args.kinds == "all") {
    for (const data::Row& row : db.all("SELECT name FROM bk.vpos_image ORDER BY name")) {
      names.push_back(row.get<std::string>(0));
    }
    return names;
  }
  const std::vector<std::string> used = referencedPictures(db);
  for (std::size_t start = 0; start < used.size(); start += kIdSlice) {
    const std::size_t end = std::min(used.size(), start + kIdSlice);
    json slice = json::array();
    for (std::size_t i = start; i < end; ++i) slice.push_back(used[i]);
    std::set<std::string> present;
    for (const data::Row& row :
         db.all("SELECT name FROM bk.vpos_image WHERE name IN (SELECT value FROM json_each(?1))", slice.dump())) {
      present.insert(row.get<std::string>(0));
    }
    for (std::size_t i = start; i < end; ++i) {
      if (present.contains(used[i])) names.push_back(used[i]);
    }
  }
  return names;
}

}  // namespace vorn::areas::system
