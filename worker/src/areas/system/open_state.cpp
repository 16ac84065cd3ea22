/*
 * Answers two facts as JSON: recoveredFrom, null when there is none, and the database's migration
 * number, 0 when none is found.
 */
#include "areas/system/operations.generated.hpp"
#include "data/migrations.hpp"

namespace vorn::areas::system {

nlohmann::json openState(Ctx& ctx, const OpenStateArgs&) {
  std::optional<std::int64_t> from = ctx.recoveredFrom();
  return nlohmann::json{
      {"recoveredFrom", from ? nlohmann::json(*from) : nlohmann::json(nullptr)},
      {"migration", data::migrationNumber(ctx.db().raw()).value_or(0)}};
}

}  // namespace vorn::areas::system
