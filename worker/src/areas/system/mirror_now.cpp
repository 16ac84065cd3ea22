#include "areas/system/operations.generated.hpp"

namespace vorn::areas::system {

boost::asio::awaitable<nlohmann::json> mirrorNow(Ctx& ctx, Args args) {
  // Only the value true forces a copy.
  bool force = args.is_object() && args.value("force", nlohmann::json()) == true;
  co_return co_await ctx.mirrorNow(force);
}

}  // namespace vorn::areas::system
