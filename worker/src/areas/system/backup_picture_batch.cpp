// backupPictureBatch (command, topic backup): the bytes of up to 50 pictures of the
// attached backup, for the host to write into this PC's picture folder. Owner only.
//
//   args:   {names: [<plain file name>, ...]}
//   answer: [{name, bytes: <binary>}, ...] for the names the backup holds, in the order asked
//   errors: "permission.denied", "backup.not_attached", "backup.too_many",
//           "backup.bad_picture_name"
#include <regex>

#include "areas/system/backup_image.hpp"
#include "areas/system/operations.generated.hpp"
#include "areas/system/restore_set.hpp"
#include "areas/system/shop_rules.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::system {

using nlohmann::json;

nlohmann::json backupPictureBatch(Ctx& ctx, const BackupPictureBatchArgs& args) {
  requireShopOwner(ctx);
  data::Database& db = ctx.db();
  requireAttached(db);
  const std::vector<std::string> names = args.names.value_or(std::vector<std::string>());
  if (names.size() > 50) throw data::DomainError("backup.too_many", "Too many pictures in one batch");
  static const std::regex plain("^[A-Za-z0-9][A-Za-z0-9._-]{0,120}$");
  for (const std::string& name : names) {
    if (!std::regex_match(name, plain)) {
      throw data::DomainError("backup.bad_picture_name", "A picture name is not a plain file name");
    }
  }
  json pictures = json::array();
  if (!hasTable(db, "vpos_image", "bk")) return pictures;
  for (const std::string& name : names) {
    auto row = db.get("SELECT data FROM bk.vpos_image WHERE name = ?1", name);
    if (!row) continue;
    pictures.push_back({{"name", name}, {"bytes", json::binary(row->get<std::vector<std::uint8_t>>(0))}});
  }
  return pictures;
}

}  // namespace vorn::areas::system
