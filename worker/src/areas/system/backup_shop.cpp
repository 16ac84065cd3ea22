// backupShop (query, topic backup): the shop ids of the attached backup and of this PC,
// so that a whole restore can refuse another shop's backup.
//
//   args:   {}
//   answer: {backup: <the backup's shop id or null>, now: <this PC's shop id or null>}
//   errors: "backup.not_attached"
#include "areas/system/backup_image.hpp"
#include "areas/system/operations.generated.hpp"
#include "areas/system/restore_set.hpp"

namespace vorn::areas::system {

using nlohmann::json;

nlohmann::json backupShop(Ctx& ctx, const BackupShopArgs&) {
  data::Database& db = ctx.db();
  requireAttached(db);
  auto shopOf = [&](const std::string& schema) -> json {
    if (!hasTable(db, "sync_state", schema)) return nullptr;
    auto row = db.get("SELECT shop_id FROM " + schema + ".sync_state WHERE id = 1");
    if (!row || row->isNull(0)) return nullptr;
    return row->get<std::string>(0);
  };
  return {{"backup", shopOf("bk")}, {"now", shopOf("main")}};
}

}  // namespace vorn::areas::system
