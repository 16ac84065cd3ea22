#include "areas/system/system_operations.hpp"

namespace vorn::areas::system {

data::Operation mirrorNowOperation() {
  return {"mirrorNow", data::OperationKind::kCommand, {}, false, "",
          "Takes the safety copy now: when data changed, or always with force",
          data::AsyncRun([](data::OperationContext& ctx,
                            nlohmann::json args) -> boost::asio::awaitable<nlohmann::json> {
            // Only the value true forces a copy.
            bool force = args.is_object() && args.value("force", nlohmann::json()) == true;
            co_return co_await ctx.mirrorNow(force);
          })};
}

}  // namespace vorn::areas::system
