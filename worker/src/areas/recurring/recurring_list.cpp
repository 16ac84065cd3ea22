// recurringList: the templates of one status, newest first, each with its next date, how
// many invoices it made and the total it would make today.
#include "areas/recurring/operations.generated.hpp"
#include "areas/recurring/templates.hpp"

namespace vorn::areas::recurring {

using nlohmann::json;

json recurringList(Ctx& ctx, const RecurringListArgs& args) {
  const std::string today = todayOf(ctx);
  json rows = json::array();
  // The count takes in generated runs alone, not queued or skipped ones. The inner join leaves out
  // a template whose party row is missing, and the id settles the order of templates with the same
  // creation time.
  for (const data::Row& row : ctx.db().all(
           "SELECT t.id, t.party_id, p.name, t.template, t.unit, t.day, t.start_date, t.end_kind, t.end_date, "
           "t.end_count, t.status, (SELECT count(*) FROM recurring_run r WHERE r.recurring_id = t.id "
           "AND r.status = 'generated') FROM recurring_invoice t JOIN party p ON p.id = t.party_id "
           "WHERE t.org_id = ?1 AND t.status = ?2 ORDER BY t.created_at DESC, t.id DESC",
           ctx.orgId(), args.status)) {
    // Only the id, input and schedule are filled in, for the calls below; the party and status go
    // straight from the row into the answer.
    Template tpl;
    tpl.id = row.get<std::string>(0);
    // With exceptions turned off, text that is not valid JSON gives a discarded value here, so the
    // parse of one bad template does not throw and end the whole list.
    tpl.input = json::parse(row.get<std::string>(3), nullptr, false);
    tpl.schedule.unit = row.get<std::string>(4);
    tpl.schedule.day = row.get<std::int64_t>(5);
    tpl.schedule.start = row.get<std::string>(6);
    tpl.schedule.endKind = row.get<std::string>(7);
    tpl.schedule.endDate = row.get<std::optional<std::string>>(8);
    tpl.schedule.endCount = row.get<std::optional<std::int64_t>>(9);
    const std::optional<std::string> next = nextDate(tpl, runDatesOf(ctx, tpl.id));
    const std::optional<data::Money> total = templateTotal(ctx, tpl.input, today);
    // A missing next date or total is answered as null, so the keys are present in every row.
    rows.push_back({{"id", tpl.id},
                    {"partyId", row.get<std::string>(1)},
                    {"partyName", row.get<std::string>(2)},
                    {"status", row.get<std::string>(10)},
                    {"schedule", tpl.schedule.toJson()},
                    {"nextDate", next ? json(*next) : json()},
                    {"generated", row.get<std::int64_t>(11)},
                    {"total", total ? json(*total) : json()}});
  }
  return rows;
}

}  // namespace vorn::areas::recurring
