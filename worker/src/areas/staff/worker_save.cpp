// workerSave: adds a worker, or changes the fields the page gives and keeps the rest. The name
// and the staff link are checked against the workers still on the list, as the unique indexes
// of the table hold them.
#include "areas/staff/operations.generated.hpp"
#include "areas/staff/payroll_records.hpp"
#include "data/collation.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::staff {

using data::DomainError;
using nlohmann::json;

namespace {

// Trims before testing, so text of nothing but blanks counts the same as no text at all and is
// never stored as an empty string.
std::optional<std::string> blankAsNull(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string text = data::trimText(*value);
  if (text.empty()) return std::nullopt;
  return text;
}

// A "??" field: absent keeps `stored`, null or blank clears it.
std::optional<std::string> givenOrStored(const std::optional<std::optional<std::string>>& given,
                                   const std::optional<std::string>& stored) {
  // The outer optional says whether the field was sent, the inner one whether it holds text.
  // Testing only the inner one would turn "leave it alone" into "clear it".
  return given ? blankAsNull(*given) : stored;
}

// Tests the merged record rather than the input, so one changed field is held against the stored
// ones: switching a weekly-paid daily worker to payType "monthly" alone is refused, because the
// stored payPeriod "weekly" no longer fits.
void checkFields(const WorkerRecord& w) {
  if (w.payType != "monthly" && w.payType != "daily") {
    throw DomainError("payroll.pay_type_invalid", "Choose monthly salary or daily pay.");
  }
  if ((w.payPeriod != "monthly" && w.payPeriod != "weekly") || (w.payPeriod == "weekly" && w.payType != "daily")) {
    throw DomainError("payroll.period_invalid",
                      "Pay a worker for their own period: the calendar month, or Monday to Sunday for daily pay "
                      "paid weekly. A monthly salary is paid by the month.");
  }
  for (data::Money amount : {w.rate, w.otRate, w.monthlyAllowance}) {
    if (amount < 0) throw DomainError("payroll.rate_invalid", "Enter an amount of 0 or more.");
    data::assertMoney(amount);
  }
  if (w.paidLeaveDays < 0 || w.paidLeaveDays > 31) {
    throw DomainError("payroll.leave_invalid", "Enter paid leave days from 0 to 31.");
  }
  const auto refuseDates = [] {
    throw DomainError("payroll.dates_invalid", "The last day must be on or after the first day.");
  };
  // A day that does not parse is refused with the same key as days in the wrong order. An absent
  // day is skipped, as both are optional.
  for (const auto& day : {w.startedOn, w.leftOn}) {
    if (!day) continue;
    try {
      data::parseIsoDate(*day);
    } catch (const DomainError&) {
      refuseDates();
    }
  }
  // Both texts have parsed as ISO dates by now, so comparing them as strings follows the calendar:
  // "2025-01-09" sorts before "2025-01-10". Equal days pass, for someone who worked a single day.
  if (w.startedOn && w.leftOn && *w.leftOn < *w.startedOn) refuseDates();
}

}  // namespace

// Builds the whole record first, from defaults or the stored row, lays the given fields over it,
// and writes only after every check has passed. Answers the worker's id, which for a new worker is
// made here.
json workerSave(Ctx& ctx, const WorkerSaveArgs& args) {
  const WorkerInput& in = args.input;
  const bool creating = !args.id;
  WorkerRecord w;
  if (creating) {
    w.id = data::newId();
    w.payType = "monthly";
    w.payPeriod = "monthly";
    w.createdAt = ctx.now();
  } else {
    w = requireWorker(ctx, *args.id);
  }
  // Kept before the input is laid over the record, so the link test below can tell a changed link
  // from one sent again unchanged.
  const std::optional<std::string> storedStaff = w.staffId;
  // A new worker with no name is refused here. In a change an absent name keeps the stored one,
  // but a blank one is refused rather than clearing it.
  if (creating || in.name) {
    const auto name = blankAsNull(in.name);
    if (!name) throw DomainError("payroll.name_required", "Enter a name.");
    w.name = *name;
  }
  w.phone = givenOrStored(in.phone, w.phone);
  w.staffId = givenOrStored(in.staffId, w.staffId);
  if (in.payType) w.payType = *in.payType;
  if (in.rate) w.rate = *in.rate;
  if (in.paidLeaveDays) w.paidLeaveDays = *in.paidLeaveDays;
  if (in.otRate) w.otRate = *in.otRate;
  if (in.otOn) w.otOn = *in.otOn;
  if (in.bonusOn) w.bonusOn = *in.bonusOn;
  if (in.commissionOn) w.commissionOn = *in.commissionOn;
  if (in.monthlyAllowance) w.monthlyAllowance = *in.monthlyAllowance;
  if (in.payPeriod) w.payPeriod = *in.payPeriod;
  w.startedOn = givenOrStored(in.startedOn, w.startedOn);
  w.leftOn = givenOrStored(in.leftOn, w.leftOn);
  checkFields(w);

  // An archived worker can be edited while someone else uses the same name or staff link;
  // workerRestore makes both tests before the worker is listed again.
  const bool listed = !w.archivedAt;
  if (listed) requireFreeWorkerName(ctx, w.name, w.id);
  // An unchanged link is not looked up again, so a worker's phone or rate can still be saved after
  // the linked staff row has gone.
  if (w.staffId && (creating || w.staffId != storedStaff)) {
    if (!ctx.db().get("SELECT 1 FROM staff WHERE id = ?1 AND org_id = ?2", *w.staffId, ctx.orgId())) {
      throw DomainError("staff.not_found", "This staff member no longer exists.");
    }
    if (listed) requireFreeStaffLink(ctx, *w.staffId, w.id);
  }

  if (creating) {
    ctx.db().run(
        "INSERT INTO worker (id, org_id, name, phone, staff_id, pay_type, rate, paid_leave_days, ot_rate, ot_on, "
        "bonus_on, commission_on, monthly_allowance, pay_period, started_on, left_on, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?17)",
        w.id, ctx.orgId(), w.name, w.phone, w.staffId, w.payType, w.rate, w.paidLeaveDays, w.otRate, w.otOn,
        w.bonusOn, w.commissionOn, w.monthlyAllowance, w.payPeriod, w.startedOn, w.leftOn, ctx.now());
  } else {
    ctx.db().run(
        "UPDATE worker SET name = ?2, phone = ?3, staff_id = ?4, pay_type = ?5, rate = ?6, paid_leave_days = ?7, "
        "ot_rate = ?8, ot_on = ?9, bonus_on = ?10, commission_on = ?11, monthly_allowance = ?12, pay_period = ?13, "
        "started_on = ?14, left_on = ?15, updated_at = ?16, version = version + 1 WHERE id = ?1",
        w.id, w.name, w.phone, w.staffId, w.payType, w.rate, w.paidLeaveDays, w.otRate, w.otOn, w.bonusOn,
        w.commissionOn, w.monthlyAllowance, w.payPeriod, w.startedOn, w.leftOn, ctx.now());
  }
  return w.id;
}

}  // namespace vorn::areas::staff
