// recurringQueueDue: a run for every date up to today that has none, on the PC that queues.
// A shop's first queueing after years may add hundreds of thousands of runs: it goes a few
// templates at a time, each step its own transaction, and lets what waits in the worker's
// queue run between steps.
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "areas/recurring/operations.generated.hpp"
#include "areas/recurring/templates.hpp"

namespace vorn::areas::recurring {

namespace {
// A step ends after the template that takes it past this many new runs, or after this many
// templates: a template queued for the first time walks its dates from the start, and the
// page's queries must get in between.
constexpr std::int64_t kRunsPerStep = 500;
constexpr std::size_t kTemplatesPerStep = 25;
}  // namespace

boost::asio::awaitable<nlohmann::json> recurringQueueDue(Ctx& ctx, RecurringQueueDueArgs) {
  std::int64_t added = 0;
  if (!ctx.db().transaction([&] { return queuesHere(ctx); })) co_return nlohmann::json{{"added", 0}};
  const std::vector<std::string> ids = ctx.db().transaction([&] {
    std::vector<std::string> out;
    // Only the templates whose marks leave a date to queue by today: a queueing that adds
    // nothing reads no runs at all.
    for (const data::Row& row : ctx.db().all("SELECT t.id FROM recurring_invoice t WHERE t.org_id = ?1 AND t.status = "
                                             "'active' AND " + mayBeDueSql("?2") + " ORDER BY t.created_at, t.id",
                                             ctx.orgId(), todayOf(ctx))) {
      out.push_back(row.get<std::string>(0));
    }
    return out;
  });
  std::size_t next = 0;
  while (next < ids.size()) {
    added += ctx.db().transaction([&] {
      const std::string today = todayOf(ctx);
      std::int64_t step = 0;
      const std::size_t stepEnd = next + kTemplatesPerStep;
      while (next < ids.size() && next < stepEnd && step < kRunsPerStep) {
        // A template deleted or stopped since the list was read is passed over.
        const std::vector<Template> still = templatesNamed(ctx, {ids[next++]});
        if (!still.empty() && still.front().status == "active") step += queueTemplate(ctx, still.front(), today);
      }
      return step;
    });
    co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
  }
  co_return nlohmann::json{{"added", added}};
}

}  // namespace vorn::areas::recurring
