// backupCompare (query, topic backup): how the records of one kind stand between the
// attached backup and the data in use.
//
//   args:   {kind: <restore kind>}
//   answer: {onlyBackup, different, same, onlyNow}: counts
//   errors: "backup.not_attached"
#include "areas/system/operations.generated.hpp"
#include "areas/system/restore_set.hpp"

namespace vorn::areas::system {

nlohmann::json backupCompare(Ctx& ctx, const BackupCompareArgs& args) {
  requireAttached(ctx.db());
  return compareKind(ctx.db(), args.kind);
}

}  // namespace vorn::areas::system
