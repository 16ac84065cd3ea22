// recurringQueueDue: a run for every date up to today that has none, on the PC that queues.
// A shop's first queueing after years may add hundreds of thousands of runs: it goes in
// steps of a few milliseconds of work, each its own transaction, ending in the middle of a
// template when its time is up, and lets what waits in the worker's queue run between steps.
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>

#include "areas/recurring/operations.generated.hpp"
#include "areas/recurring/templates.hpp"

namespace vorn::areas::recurring {

namespace {
// How long one step works before it commits and lets the queue in: a page's query asked
// meanwhile waits no longer than this, its commit and a turn of the loop. Measured by the
// clock, not in runs, since a run costs more on a busy PC or a larger file.
constexpr std::chrono::milliseconds kStepTime{5};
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
      const auto stepEnd = std::chrono::steady_clock::now() + kStepTime;
      const std::function<bool()> goOn = [&] { return std::chrono::steady_clock::now() < stepEnd; };
      std::int64_t step = 0;
      // Every step goes forward: it takes up a template whatever the clock says.
      bool first = true;
      while (next < ids.size() && (first || goOn())) {
        first = false;
        // A template deleted or stopped since the list was read is passed over.
        const std::vector<Template> still = templatesNamed(ctx, {ids[next]});
        bool whole = true;
        if (!still.empty() && still.front().status == "active") {
          step += queueTemplate(ctx, still.front(), today, goOn, &whole);
        }
        if (whole) ++next;  // else the next step goes on with the same template
      }
      return step;
    });
    co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
  }
  co_return nlohmann::json{{"added", added}};
}

}  // namespace vorn::areas::recurring
