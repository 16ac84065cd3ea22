// recurringQueued: the queued runs by due date, each showing when its template runs out
// while that is near and nobody chose to let it.
#include <map>

#include "areas/recurring/operations.generated.hpp"
#include "areas/recurring/templates.hpp"

namespace vorn::areas::recurring {

using nlohmann::json;

// Reads the organisation's queued runs with one query and turns them into JSON rows in due date
// order. What belongs to the template, its total and its closing date, is worked out at the
// template's first run and taken from a map for its later ones. Both are judged against one date,
// read at the start.
json recurringQueued(Ctx& ctx, const RecurringQueuedArgs&) {
  const std::string today = todayOf(ctx);
  std::map<std::string, std::pair<json, json>> perTemplate;  // expiring on, total
  json rows = json::array();
  for (const data::Row& row : ctx.db().all(
           "SELECT r.id, t.id, r.due_date, p.name, t.unit, t.expiry_ack, t.status FROM recurring_run r "
           "JOIN recurring_invoice t ON t.id = r.recurring_id JOIN party p ON p.id = t.party_id "
           "WHERE t.org_id = ?1 AND r.status = 'queued' ORDER BY r.due_date, r.id",
           ctx.orgId())) {
    const std::string templateId = row.get<std::string>(1);
    auto found = perTemplate.find(templateId);
    if (found == perTemplate.end()) {
      const Template tpl = readTemplate(ctx, templateId);
      json expiring = nullptr;
      // Null for a stopped template, and for one whose last date is past or more than 30 days off.
      // endingSoon is false without a last date, so the dereference has a value.
      if (tpl.status == "active" && endingSoon(tpl.schedule, today)) expiring = *lastDate(tpl.schedule);
      const std::optional<data::Money> total = templateTotal(ctx, tpl.input, today);
      // A total that can't be had goes out as JSON null, not as zero.
      found = perTemplate.emplace(templateId, std::make_pair(expiring, total ? json(*total) : json())).first;
    }
    rows.push_back({{"runId", row.get<std::string>(0)},
                    {"templateId", templateId},
                    {"dueDate", row.get<std::string>(2)},
                    {"partyName", row.get<std::string>(3)},
                    {"unit", row.get<std::string>(4)},
                    {"total", found->second.second},
                    {"expiringOn", found->second.first},
                    {"expiryAcked", row.get<bool>(5)}});
  }
  return rows;
}

}  // namespace vorn::areas::recurring
