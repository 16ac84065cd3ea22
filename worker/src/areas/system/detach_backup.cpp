// detachBackup (command, no topics, no permission): detaches the image attached by
// attachBackup, if any.
//
//   args:   {}
//   answer: null
#include "areas/system/backup_image.hpp"
#include "areas/system/system_operations.hpp"

namespace vorn::areas::system {

data::Operation detachBackupOperation() {
  return {"detachBackup", data::OperationKind::kCommand, {}, false, "",
          "Detaches the backup attached for comparison",
          data::AsyncRun([](data::OperationContext& ctx,
                            nlohmann::json) -> boost::asio::awaitable<nlohmann::json> {
            detachImage(ctx.db());
            co_return nullptr;
          })};
}

}  // namespace vorn::areas::system
