/*
 * Turns recurring schedules into queued runs, and queued runs into issued or skipped invoices.
 * queueDue picks the active templates whose mark lies before today, and queueTemplate walks their
 * dates, adds a run row for each missing one and stores how far it got, which is where the next
 * walk starts. Queueing makes no invoice: that waits for generateRun, while skipRun closes a run
 * without one, and both refuse a run that is no longer queued. The run rows are the shared record
 * of which dates are dealt with.
 */
#include "areas/recurring/templates.hpp"

#include <limits>

#include "areas/documents/services.hpp"
#include "areas/editor/services.hpp"
#include "areas/payments/services.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::recurring {

using data::DomainError;
using nlohmann::json;

namespace {

// templateOf reads these columns by position, so a change to their order must be made there too.
constexpr const char* kTemplateColumns =
    "SELECT id, party_id, template, unit, day, start_date, end_kind, end_date, end_count, status, expiry_ack, "
    "queued_through FROM recurring_invoice ";

Template templateOf(const data::Row& row) {
  Template tpl;
  tpl.id = row.get<std::string>(0);
  tpl.partyId = row.get<std::string>(1);
  // Text that does not parse gives a discarded value here, not an exception. That, and anything
  // else that is no object, becomes an empty object, so one bad row does not stop a whole list.
  tpl.input = json::parse(row.get<std::string>(2), nullptr, false);
  if (!tpl.input.is_object()) tpl.input = json::object();
  tpl.schedule.unit = row.get<std::string>(3);
  tpl.schedule.day = row.get<std::int64_t>(4);
  tpl.schedule.start = row.get<std::string>(5);
  tpl.schedule.endKind = row.get<std::string>(6);
  tpl.schedule.endDate = row.get<std::optional<std::string>>(7);
  tpl.schedule.endCount = row.get<std::optional<std::int64_t>>(8);
  tpl.status = row.get<std::string>(9);
  tpl.expiryAck = row.get<bool>(10);
  tpl.queuedThrough = row.get<std::optional<std::string>>(11);
  return tpl;
}

DomainError runMissing() {
  return DomainError("recurring.not_found", "This queued invoice no longer exists");
}

DomainError runDone() {
  return DomainError("recurring.run_done", "This invoice was already generated or skipped.");
}

// The run's template id when it is still queued.
std::string queuedRun(data::OperationContext& ctx, const std::string& runId) {
  // The join ties the run to the shop, so another shop's run is reported missing just like one
  // that does not exist.
  auto run = ctx.db().get(
      "SELECT r.recurring_id, r.status FROM recurring_run r JOIN recurring_invoice t ON t.id = r.recurring_id "
      "WHERE r.id = ?1 AND t.org_id = ?2",
      runId, ctx.orgId());
  if (!run) throw runMissing();
  if (run->get<std::string>(1) != "queued") throw runDone();
  return run->get<std::string>(0);
}

}  // namespace

std::string todayOf(data::OperationContext& ctx) { return data::todayIso(data::FixedClock(ctx.now())); }

Template readTemplate(data::OperationContext& ctx, const std::string& id) {
  auto row = ctx.db().get(std::string(kTemplateColumns) + "WHERE id = ?1 AND org_id = ?2", id, ctx.orgId());
  if (!row) throw DomainError("recurring.not_found", "This recurring invoice no longer exists.");
  return templateOf(*row);
}

std::vector<Template> activeTemplates(data::OperationContext& ctx) {
  std::vector<Template> out;
  for (const data::Row& row : ctx.db().all(std::string(kTemplateColumns) +
                                               "WHERE org_id = ?1 AND status = 'active' ORDER BY created_at, id",
                                           ctx.orgId())) {
    out.push_back(templateOf(row));
  }
  return out;
}

std::vector<Template> templatesNamed(data::OperationContext& ctx, const std::vector<std::string>& ids) {
  std::vector<Template> out;
  for (const std::string& id : ids) {
    auto row = ctx.db().get(std::string(kTemplateColumns) + "WHERE id = ?1 AND org_id = ?2", id, ctx.orgId());
    if (row) out.push_back(templateOf(*row));
  }
  return out;
}

void storeSchedule(data::OperationContext& ctx, const std::string& id, const ScheduleRule& schedule) {
  // Only the end that matches the kind is stored: a rule switched from a count to an end date
  // clears end_count even if endCount is still filled. The acknowledgement drops to 0 even when
  // the same schedule is stored again.
  ctx.db().run(
      "UPDATE recurring_invoice SET unit = ?2, day = ?3, start_date = ?4, end_kind = ?5, end_date = ?6, "
      "end_count = ?7, expiry_ack = 0, updated_at = ?8, version = version + 1 WHERE id = ?1",
      id, schedule.unit, schedule.day, schedule.start, schedule.endKind,
      schedule.endKind == "date" ? schedule.endDate : std::nullopt,
      schedule.endKind == "count" ? schedule.endCount : std::nullopt, ctx.now());
}

bool queuesHere(data::OperationContext& ctx) { return documents::deviceSeries(ctx.db()).empty(); }

void requireMainDevice(data::OperationContext& ctx) {
  if (!queuesHere(ctx)) {
    throw DomainError("recurring.sync_needed",
                      "Connect to the shop and sync first. This device is not the shop's main one.");
  }
}

std::set<std::string> runDatesOf(data::OperationContext& ctx, const std::string& id) {
  std::set<std::string> dates;
  for (const data::Row& row : ctx.db().all("SELECT due_date FROM recurring_run WHERE recurring_id = ?1", id)) {
    dates.insert(row.get<std::string>(0));
  }
  return dates;
}

std::int64_t queueTemplate(data::OperationContext& ctx, const Template& tpl, const std::string& today,
                           const std::function<bool()>& goOn, bool* whole) {
  bool stopped = false;
  // The dates up to the mark have their runs: only the runs after it are read, and the walk
  // starts there (a count end still counts every run the template has).
  const std::string after = tpl.queuedThrough.value_or("");
  std::set<std::string> existing;
  for (const data::Row& row : ctx.db().all(
           "SELECT due_date FROM recurring_run WHERE recurring_id = ?1 AND due_date > ?2", tpl.id, after)) {
    existing.insert(row.get<std::string>(0));
  }
  // Runs of any status use up a count: an end after 12 invoices with 5 runs, 2 of them skipped,
  // leaves 7. A missing count is taken as 0 and queues nothing. A date end needs no limit here, as
  // the walk stops at that date.
  std::int64_t left = std::numeric_limits<std::int64_t>::max();
  if (tpl.schedule.endKind == "count") {
    const std::int64_t runs =
        ctx.db().get("SELECT count(*) FROM recurring_run WHERE recurring_id = ?1", tpl.id)->get<std::int64_t>(0);
    left = tpl.schedule.endCount.value_or(0) - runs;
  }
  std::int64_t added = 0;
  if (left > 0) {
    data::Statement insert = ctx.db().prepare(
        "INSERT INTO recurring_run (id, recurring_id, due_date, status, created_at) VALUES (?1, ?2, ?3, 'queued', ?4) "
        "ON CONFLICT (recurring_id, due_date) DO NOTHING");
    walkDates(
        tpl.schedule, today,
        [&](const std::string& date) {
          // Passed over without lowering `left`, because the count of runs above already includes
          // this one.
          if (existing.contains(date)) return true;
          insert.run(data::newId(), tpl.id, date, ctx.now());
          ++added;
          // Checked before goOn is asked, so a template that has just used up its count is
          // finished, not interrupted, and its mark still moves.
          if (--left <= 0) return false;
          // A false answer after the last due date is still a stop; the next call then finds those
          // runs in `existing`, adds none and only moves the mark.
          stopped = goOn && !goOn();
          return !stopped;
        },
        after);
  }
  if (whole) *whole = !stopped;
  if (stopped) return added;  // the mark moves once the walk has reached today
  // Nothing falls due before the next date; a template with nothing left is done for good
  // (until its schedule or its runs change, which clears the mark).
  std::string through = "2999-12-31";
  // With today the 15th and the next date the 20th, the mark becomes the 19th. mayBeDueSql asks
  // for a mark earlier than today, so the template turns up again on the 20th and not before.
  if (left > 0) {
    if (const std::optional<std::string> next = firstDateAfter(tpl.schedule, today)) through = dayBefore(*next);
  }
  if (tpl.queuedThrough != through) {
    ctx.db().run("UPDATE recurring_invoice SET queued_through = ?2 WHERE id = ?1", tpl.id, through);
  }
  return added;
}

// `day` is pasted in as SQL, so it must be a placeholder such as ?2, not a date. Comparing as text
// works because YYYY-MM-DD sorts in date order.
std::string mayBeDueSql(const std::string& day) { return "(t.queued_through IS NULL OR t.queued_through < " + day + ")"; }

std::int64_t queueDue(data::OperationContext& ctx, const std::optional<std::string>& id) {
  if (!queuesHere(ctx)) return 0;
  const std::string today = todayOf(ctx);
  std::int64_t added = 0;
  if (id) {
    const Template tpl = readTemplate(ctx, *id);
    return tpl.status == "active" ? queueTemplate(ctx, tpl, today) : 0;
  }
  for (const data::Row& row : ctx.db().all("SELECT t.id FROM recurring_invoice t WHERE t.org_id = ?1 AND t.status = "
                                           "'active' AND " + mayBeDueSql("?2") + " ORDER BY t.created_at, t.id",
                                           ctx.orgId(), today)) {
    added += queueTemplate(ctx, readTemplate(ctx, row.get<std::string>(0)), today);
  }
  return added;
}

// Unlike queueTemplate, this walks from the schedule's start and ignores the mark, so it finds
// gaps: with runs for the first and third dates, the second is the answer.
std::optional<std::string> nextDate(const Template& tpl, const std::set<std::string>& runDates) {
  if (tpl.schedule.endKind == "count" && std::int64_t(runDates.size()) >= tpl.schedule.endCount.value_or(0)) {
    return std::nullopt;
  }
  std::optional<std::string> next;
  walkDates(tpl.schedule, "2999-12-31", [&](const std::string& date) {
    if (runDates.contains(date)) return true;
    next = date;
    return false;
  });
  return next;
}

json templateInput(const json& input) {
  json kept = input.is_object() ? input : json::object();
  // Both the total and the generated invoice pass through here, so a date left in a stored input
  // does not reach them.
  for (const char* key : {"type", "issueDate", "dueDate", "isPos", "sourceDocumentId", "plannedNumber"}) {
    kept.erase(key);
  }
  return kept;
}

std::optional<data::Money> templateTotal(data::OperationContext& ctx, const json& input, const std::string& today) {
  json draft = templateInput(input);
  draft["type"] = "invoice";
  draft["issueDate"] = today;
  try {
    return documents::draftTotal(ctx, documents::draftInputOf(draft));
  } catch (const DomainError&) {
    return std::nullopt;
  }
}

std::string generateRun(data::OperationContext& ctx, const std::string& runId) {
  // The check that the run is still queued and the invoice it makes are one transaction:
  // a second request for the same run finds it generated.
  return ctx.db().transaction(
      [&] {
        const std::string templateId = queuedRun(ctx, runId);
        // The template's status is not looked at, so a run queued before its template was stopped
        // can still be generated.
        const Template tpl = readTemplate(ctx, templateId);
        json draft = templateInput(tpl.input);
        draft["type"] = "invoice";
        draft["issueDate"] = todayOf(ctx);
        // A new invoice draft is opened only for its due date. When that has none, this draft
        // carries none either, as templateInput took out the template's own.
        const json start = editor::newDocumentDraft(ctx, "invoice");
        if (start.contains("dueDate") && start["dueDate"].is_string()) draft["dueDate"] = start["dueDate"];
        const std::string invoiceId = documents::createDraftDocument(ctx, documents::draftInputOf(draft));
        payments::issueAndRecordPayments(ctx, invoiceId, std::nullopt, std::nullopt, {});
        ctx.db().run("UPDATE recurring_run SET status = 'generated', invoice_id = ?2 WHERE id = ?1 AND status = 'queued'",
                     runId, invoiceId);
        return invoiceId;
      },
      data::TxMode::kImmediate);
}

void skipRun(data::OperationContext& ctx, const std::string& runId) {
  ctx.db().transaction(
      [&] {
        // Called for its checks alone. The skipped row stays, so its date is not queued again and
        // still uses up one invoice of a count end.
        queuedRun(ctx, runId);
        ctx.db().run("UPDATE recurring_run SET status = 'skipped' WHERE id = ?1 AND status = 'queued'", runId);
      },
      data::TxMode::kImmediate);
}

}  // namespace vorn::areas::recurring
