// recurringGenerate: the queued run's invoice, issued. A PC that is not the shop's main one
// cannot know what the main one generated since it last synced, so it refuses; the check of
// the run and the invoice it makes are one transaction with nothing awaited between.
#include "areas/recurring/operations.generated.hpp"
#include "areas/recurring/templates.hpp"

namespace vorn::areas::recurring {

boost::asio::awaitable<nlohmann::json> recurringGenerate(Ctx& ctx, RecurringGenerateArgs args) {
  requireMainDevice(ctx);
  const std::string invoiceId = generateRun(ctx, args.runId);
  co_return nlohmann::json{{"invoiceId", invoiceId}};
}

}  // namespace vorn::areas::recurring
