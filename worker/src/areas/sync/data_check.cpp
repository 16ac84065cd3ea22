// dataCheck (long command): this PC's record counts beside the shop's, or the code of the
// failure that kept the shop's from coming.
#include "areas/sync/controller.hpp"
#include "areas/sync/operations.generated.hpp"
#include "areas/sync/store.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::sync {

using nlohmann::json;
namespace asio = boost::asio;

asio::awaitable<json> dataCheck(Ctx& ctx, DataCheckArgs) {
  Controller& c = controllerOf(ctx);
  json answer = {{"local", localCounts(ctx.db())}, {"online", nullptr}, {"error", nullptr}};
  std::string code;
  try {
    const json online = co_await c.transport->counts(ctx);
    json counts = json::object();
    if (online.contains("counts") && online["counts"].is_object()) {
      for (auto it = online["counts"].begin(); it != online["counts"].end(); ++it) {
        if (it.value().is_number()) counts[it.key()] = it.value();
      }
    }
    answer["online"] = counts;
  } catch (const data::DomainError& error) {
    code = error.code();
  } catch (const std::exception&) {
    code = "server";
  }
  if (!code.empty()) answer["error"] = code;
  co_return answer;
}

}  // namespace vorn::areas::sync
