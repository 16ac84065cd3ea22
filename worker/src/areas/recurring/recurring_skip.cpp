// recurringSkip: a queued run marked skipped, checked and written in one transaction.
#include "areas/recurring/operations.generated.hpp"
#include "areas/recurring/templates.hpp"

namespace vorn::areas::recurring {

boost::asio::awaitable<nlohmann::json> recurringSkip(Ctx& ctx, RecurringSkipArgs args) {
  requireMainDevice(ctx);
  skipRun(ctx, args.runId);
  co_return nullptr;
}

}  // namespace vorn::areas::recurring
