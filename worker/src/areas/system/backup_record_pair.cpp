// backupRecordPair (query, topic backup): one record as the backup holds it and as it is
// now, field by field, with the counts of the rows it owns.
//
//   args:   {kind, id}
//   answer: {backup: {fields: [{label, value}], children: [{table, count}]}, now: <the same or null>}
//   errors: "permission.denied" (while the shop uses staff accounts, for all but the owner),
//           "backup.not_attached", "restore.not_found"
#include "areas/system/operations.generated.hpp"
#include "areas/system/restore_set.hpp"
#include "areas/system/shop_rules.hpp"

namespace vorn::areas::system {

nlohmann::json backupRecordPair(Ctx& ctx, const BackupRecordPairArgs& args) {
  requireShopOwner(ctx);
  requireAttached(ctx.db());
  return recordPair(ctx.db(), args.kind, args.id);
}

}  // namespace vorn::areas::system
