// detachBackup (command, no topics, no permission): detaches the image attached by
// attachBackup, if any.
//
//   args:   {}
//   answer: null
#include "areas/system/backup_image.hpp"
#include "areas/system/operations.generated.hpp"

namespace vorn::areas::system {

boost::asio::awaitable<nlohmann::json> detachBackup(Ctx& ctx, DetachBackupArgs) {
  detachImage(ctx.db());
  co_return nullptr;
}

}  // namespace vorn::areas::system
