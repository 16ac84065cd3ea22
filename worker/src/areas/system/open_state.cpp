#include "areas/system/system_operations.hpp"
#include "data/migrations.hpp"

namespace vorn::areas::system {

data::Operation openStateOperation() {
  return {"openState", data::OperationKind::kQuery, {}, false, "",
          "How the database was opened: the mirror copy it came from and its migration",
          data::SyncRun([](data::OperationContext& ctx, const nlohmann::json&) {
            std::optional<std::int64_t> from = ctx.recoveredFrom();
            return nlohmann::json{
                {"recoveredFrom", from ? nlohmann::json(*from) : nlohmann::json(nullptr)},
                {"migration", data::migrationNumber(ctx.db().raw()).value_or(0)}};
          })};
}

}  // namespace vorn::areas::system
