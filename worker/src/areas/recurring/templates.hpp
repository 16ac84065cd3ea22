// The recurring area's records: templates read and checked, runs queued, generated and
// skipped. Worker thread only, inside the caller's transaction.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "areas/recurring/schedule.hpp"
#include "data/money.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::recurring {

struct Template {
  std::string id;
  std::string partyId;
  nlohmann::json input;  // the invoice's draft input, without dates, number or source
  ScheduleRule schedule;
  std::string status;  // "active" or "stopped"
  bool expiryAck = false;
  // Every schedule date up to this day has its run, or none is left to queue; none while
  // not known (never queued, or the schedule or its runs changed since).
  std::optional<std::string> queuedThrough;
};

// The shop's template, or "recurring.not_found".
Template readTemplate(data::OperationContext& ctx, const std::string& id);
// Every active template of the shop, oldest first.
std::vector<Template> activeTemplates(data::OperationContext& ctx);
// The shop's templates of these ids that still exist.
std::vector<Template> templatesNamed(data::OperationContext& ctx, const std::vector<std::string>& ids);
// Stores the schedule and its acknowledgement (status untouched).
void storeSchedule(data::OperationContext& ctx, const std::string& id, const ScheduleRule& schedule);

// Whether this PC queues runs: one that does not sync, or the shop's main one.
bool queuesHere(data::OperationContext& ctx);
// "recurring.sync_needed" on a PC that is not the shop's main one: it cannot know what the
// main one generated since it last synced.
void requireMainDevice(data::OperationContext& ctx);

// Queues a run for every date of the template's schedule up to today that has none (a count
// end adds no more than it has left), walking on from where the template was queued through,
// and keeps the new mark. Answers how many were added. With `goOn`, asked after each run
// added, the walk stops as soon as it answers false and the mark stays where it was, so that
// queueing the template again goes on from there; `whole` (when given) is then false.
std::int64_t queueTemplate(data::OperationContext& ctx, const Template& tpl, const std::string& today,
                           const std::function<bool()>& goOn = nullptr, bool* whole = nullptr);
// The condition, on recurring_invoice `t`, of a template that may have a date to queue by
// the day bound as `day`: its mark is unknown or earlier than that day.
std::string mayBeDueSql(const std::string& day);
// The same for every active template (or only `id`), on a PC that queues; elsewhere 0.
std::int64_t queueDue(data::OperationContext& ctx, const std::optional<std::string>& id = std::nullopt);

// The first schedule date that has no run; none once a count end has all its runs.
std::optional<std::string> nextDate(const Template& tpl, const std::set<std::string>& runDates);
// The due dates of a template's runs, whatever their status.
std::set<std::string> runDatesOf(data::OperationContext& ctx, const std::string& id);

// The invoice total the template would make today, or none while it no longer checks
// (a product or tax removed since).
std::optional<data::Money> templateTotal(data::OperationContext& ctx, const nlohmann::json& input,
                                         const std::string& today);
// The template's input with what belongs to one invoice alone taken out.
nlohmann::json templateInput(const nlohmann::json& input);

// Issues the queued run's invoice and marks the run generated, in one transaction: a run
// that is no longer queued is "recurring.run_done", a missing one "recurring.not_found".
std::string generateRun(data::OperationContext& ctx, const std::string& runId);
// Marks a queued run skipped, in one transaction; "recurring.run_done" when it is not.
void skipRun(data::OperationContext& ctx, const std::string& runId);

std::string todayOf(data::OperationContext& ctx);

}  // namespace vorn::areas::recurring
