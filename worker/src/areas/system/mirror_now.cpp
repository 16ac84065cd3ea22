/*
 * Passes the caller's force flag to the context's mirrorNow and answers its JSON.
 */
#include "areas/system/operations.generated.hpp"

namespace vorn::areas::system {

boost::asio::awaitable<nlohmann::json> mirrorNow(Ctx& ctx, MirrorNowArgs args) {
  co_return co_await ctx.mirrorNow(args.force);
}

}  // namespace vorn::areas::system
