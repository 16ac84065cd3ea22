// backupRecords (query, topic backup): one page of a kind's group, from the backup (the
// records only in the data in use from there).
//
//   args:   {kind, group: "onlyBackup" | "different" | "same" | "onlyNow", search, after, limit}
//   answer: {rows: [{id, label, sub, date, cursor: [<order value>, <id>]}], more}
//   errors: "permission.denied" (while the shop uses staff accounts, for all but the owner),
//           "backup.not_attached", "restore.bad_group"
#include "areas/system/operations.generated.hpp"
#include "areas/system/restore_set.hpp"
#include "areas/system/shop_rules.hpp"

namespace vorn::areas::system {

nlohmann::json backupRecords(Ctx& ctx, const BackupRecordsArgs& args) {
  requireShopOwner(ctx);
  requireAttached(ctx.db());
  nlohmann::json asked = {{"kind", args.kind}, {"group", args.group}, {"after", args.after}, {"limit", args.limit}};
  if (args.search) asked["search"] = *args.search;
  return listGroup(ctx.db(), asked);
}

}  // namespace vorn::areas::system
