// recurringSaveTemplate: the template's invoice saved; a new template starts stopped,
// weekly on today's weekday for a year, until its schedule is saved.
#include "areas/documents/services.hpp"
#include "areas/recurring/operations.generated.hpp"
#include "areas/recurring/templates.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::recurring {

using data::DomainError;
using nlohmann::json;

// Checks the input as if it were an invoice of today, then updates the template whose id is given
// or inserts a new one. The checks come before either write, so a refused save leaves the tables
// alone. The reply tells which of the two happened.
json recurringSaveTemplate(Ctx& ctx, const RecurringSaveTemplateArgs& args) {
  const std::string today = todayOf(ctx);
  const json input = templateInput(args.input);
  json draft = input;
  // Type and date go on a copy: the check needs them, the stored template text does not carry them
  // from here.
  draft["type"] = "invoice";
  draft["issueDate"] = today;
  const documents::DraftInput checked = documents::draftInputOf(draft);
  if (!checked.lines || checked.lines->empty()) throw DomainError("document.no_lines", "A document needs at least one line");
  auto party = ctx.db().get("SELECT kind FROM party WHERE id = ?1 AND org_id = ?2", checked.partyId, ctx.orgId());
  // A party of another organisation is refused just as a missing one or a supplier is.
  if (!party || party->get<std::string>(0) != "client") {
    throw DomainError("document.invalid_party", "A recurring invoice needs a client of the shop");
  }
  // The invoice it makes must check as a draft does (products, taxes, amounts).
  documents::draftTotal(ctx, checked);

  if (args.id) {
    // Throws for an unknown id; the update alone would match no row and still be answered as
    // saved.
    readTemplate(ctx, *args.id);
    ctx.db().run(
        "UPDATE recurring_invoice SET party_id = ?2, template = ?3, updated_at = ?4, version = version + 1 "
        "WHERE id = ?1",
        *args.id, checked.partyId, input.dump(), ctx.now());
    return {{"id", *args.id}, {"created", false}};
  }
  ScheduleRule schedule;
  schedule.unit = "week";
  // The start's own weekday makes today the first date of the schedule.
  schedule.day = weekdayOf(today);
  schedule.start = today;
  schedule.endKind = "date";
  schedule.endDate = yearsLater(today, 1);
  const std::string id = data::newId();
  ctx.db().run(
      "INSERT INTO recurring_invoice (id, org_id, party_id, template, unit, day, start_date, end_kind, end_date, "
      "end_count, status, expiry_ack, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, NULL, "
      "'stopped', 0, ?10, ?10)",
      id, ctx.orgId(), checked.partyId, input.dump(), schedule.unit, schedule.day, schedule.start, schedule.endKind,
      *schedule.endDate, ctx.now());
  return {{"id", id}, {"created", true}};
}

}  // namespace vorn::areas::recurring
