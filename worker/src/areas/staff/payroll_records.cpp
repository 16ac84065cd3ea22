/*
 * Reads workers, attendance, pay items and pay runs from the database and shapes them for the
 * payroll operations. A worker row becomes a WorkerRecord; payInputFor joins it with the period's
 * marks, bonuses, open advances and owed commission into the input for computePay, and payLines
 * turns the resulting figures into a payslip. The require functions throw a DomainError, so
 * callers run them before writing. Days are ISO texts compared as strings, which works only while
 * each has the full year-month-day form. Voided pay items and runs are left out of the sums and of
 * the paid period test.
 */
#include "areas/staff/payroll_records.hpp"
#include "areas/staff/services.hpp"

#include <algorithm>

#include "areas/reports/services.hpp"
#include "areas/settings/services.hpp"
#include "data/collation.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::staff {

using data::DomainError;
using data::Money;
using nlohmann::json;

namespace {

// workerOf reads these by position, so a column added, removed or moved here needs the same change
// in its indexes.
constexpr const char* kWorkerColumns =
    "id, name, phone, staff_id, pay_type, rate, paid_leave_days, ot_rate, ot_on, bonus_on, commission_on, "
    "monthly_allowance, pay_period, started_on, left_on, archived_at, created_at, updated_at, version";

std::optional<std::string> optionalText(const data::Row& row, int index) {
  return row.isNull(index) ? std::nullopt : std::optional<std::string>(row.get<std::string>(index));
}

// Expects a row selected with kWorkerColumns. The on/off columns are stored as integers, where
// anything but 0 is on.
WorkerRecord workerOf(const data::Row& row) {
  WorkerRecord w;
  w.id = row.get<std::string>(0);
  w.name = row.get<std::string>(1);
  w.phone = optionalText(row, 2);
  w.staffId = optionalText(row, 3);
  w.payType = row.get<std::string>(4);
  w.rate = row.get<std::int64_t>(5);
  w.paidLeaveDays = row.get<std::int64_t>(6);
  w.otRate = row.get<std::int64_t>(7);
  w.otOn = row.get<std::int64_t>(8) != 0;
  w.bonusOn = row.get<std::int64_t>(9) != 0;
  w.commissionOn = row.get<std::int64_t>(10) != 0;
  w.monthlyAllowance = row.get<std::int64_t>(11);
  w.payPeriod = row.get<std::string>(12);
  w.startedOn = optionalText(row, 13);
  w.leftOn = optionalText(row, 14);
  if (!row.isNull(15)) w.archivedAt = row.get<std::int64_t>(15);
  w.createdAt = row.get<std::int64_t>(16);
  w.updatedAt = row.get<std::int64_t>(17);
  w.version = row.get<std::int64_t>(18);
  return w;
}

// A worker's live advances less what live pay runs deducted (?1 the worker); may be below 0.
constexpr const char* kOpenAdvances =
    "(SELECT coalesce(sum(amount), 0) FROM pay_item WHERE worker_id = ?1 AND kind = 'advance' AND voided_at IS "
    "NULL) - (SELECT coalesce(sum(advance_deducted), 0) FROM pay_run WHERE worker_id = ?1 AND voided_at IS NULL)";

json optionalJson(const std::optional<std::string>& value) { return value ? json(*value) : json(); }

// Starts at 0 while dates count months from 1, hence the month - 1 in periodTitle.
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// A minus amount as the pay lines show it: 0 stays 0.
std::string minusMoney(Money value) { return reports::reportMoney(value == 0 ? 0 : -value); }

}  // namespace

// Names a whole calendar month and writes any other span as two dates. 2024-02-01 to 2024-02-29
// equals the month around its first day and becomes "February 2024"; 2024-02-05 to 2024-02-11 does
// not, so both dates are shown.
std::string periodTitle(const data::DateSpan& period) {
  const data::DateSpan month = payPeriodOf("monthly", period.from);
  if (month == period) {
    const data::IsoDate d = data::parseIsoDate(period.from);
    return std::string(kMonthNames[d.month - 1]) + " " + std::to_string(d.year);
  }
  return reports::reportDate(period.from) + " to " + reports::reportDate(period.to);
}

// Looks only within the caller's organisation, so an id from another one gives nothing. Archived
// workers are found too; callers that must refuse them test archivedAt themselves.
std::optional<WorkerRecord> findWorker(data::OperationContext& ctx, const std::string& id) {
  auto row = ctx.db().get(std::string("SELECT ") + kWorkerColumns + " FROM worker WHERE id = ?1 AND org_id = ?2", id,
                          ctx.orgId());
  if (!row) return std::nullopt;
  return workerOf(*row);
}

WorkerRecord requireWorker(data::OperationContext& ctx, const std::string& id) {
  auto worker = findWorker(ctx, id);
  if (!worker) throw DomainError("payroll.not_found", "This worker no longer exists.");
  return *worker;
}

// Archived workers come last, as the IS NOT NULL test sorts 0 before 1. Within each group the
// folded name decides, and the id keeps equal names in a steady order.
std::vector<WorkerRecord> allWorkers(data::OperationContext& ctx) {
  std::vector<WorkerRecord> out;
  for (const data::Row& row : ctx.db().all(std::string("SELECT ") + kWorkerColumns +
                                               " FROM worker WHERE org_id = ?1 "
                                               "ORDER BY archived_at IS NOT NULL, fold_name(name), id",
                                           ctx.orgId())) {
    out.push_back(workerOf(row));
  }
  return out;
}

// Only daily pay mentions weekly payment, since a monthly salary is paid by the month.
std::string payText(const WorkerRecord& worker) {
  const std::string amount = reports::reportMoney(worker.rate, true);
  if (worker.payType == "daily") {
    const std::string pay = "Daily pay " + amount;
    return worker.payPeriod == "weekly" ? pay + ", paid weekly" : pay;
  }
  return "Monthly salary " + amount;
}

// Optional fields are sent as null rather than left out, so the page finds the same keys for each
// worker.
json workerJson(const WorkerRecord& w) {
  // Filled in place: the Pay tab makes one for every worker, and an initializer list would
  // make each member a pair first.
  json::object_t o;
  o.emplace("id", w.id);
  o.emplace("name", w.name);
  o.emplace("phone", optionalJson(w.phone));
  o.emplace("staffId", optionalJson(w.staffId));
  o.emplace("payType", w.payType);
  o.emplace("rate", w.rate);
  o.emplace("paidLeaveDays", w.paidLeaveDays);
  o.emplace("otRate", w.otRate);
  o.emplace("otOn", w.otOn);
  o.emplace("bonusOn", w.bonusOn);
  o.emplace("commissionOn", w.commissionOn);
  o.emplace("monthlyAllowance", w.monthlyAllowance);
  o.emplace("payPeriod", w.payPeriod);
  o.emplace("startedOn", optionalJson(w.startedOn));
  o.emplace("leftOn", optionalJson(w.leftOn));
  o.emplace("archivedAt", w.archivedAt ? json(*w.archivedAt) : json());
  o.emplace("createdAt", w.createdAt);
  o.emplace("updatedAt", w.updatedAt);
  o.emplace("version", w.version);
  o.emplace("payText", payText(w));
  return json(std::move(o));
}

// The calendar day a timestamp falls on, taken from todayIso with its clock fixed at that moment,
// so it follows the same day boundary as "today" does.
std::string localDay(std::int64_t ms) { return data::todayIso(data::FixedClock(ms)); }

// The last day of employment, itself included. A leaving date wins over the archive day: left on
// 31 March and archived on 5 April ends on 31 March. Nothing returned means the employment is
// still open.
std::optional<std::string> employmentEnd(const WorkerRecord& worker) {
  if (worker.leftOn) return worker.leftOn;
  if (worker.archivedAt) return localDay(*worker.archivedAt);
  return std::nullopt;
}

// Both ends count as employed. Without a start date there is no lower limit, so earlier days can
// be marked; employedIn is stricter and falls back on the creation day.
bool employedOn(const WorkerRecord& worker, const std::string& day) {
  if (worker.startedOn && *worker.startedOn > day) return false;
  const auto end = employmentEnd(worker);
  return !end || *end >= day;
}

// Works out the worker's period around the from date and demands that both ends match. For monthly
// pay, 2024-03-01 to 2024-03-30 is refused because the period ends on the 31st, and a start on the
// 2nd is refused because it begins on the 1st.
data::DateSpan requireOwnPayPeriod(const WorkerRecord& worker, const std::string& from,
                                   const std::string& to) {
  const data::DateSpan period{from, to};
  // Both dates are checked as dates before the period is derived from the first.
  data::parseIsoDate(period.from);
  data::parseIsoDate(period.to);
  if (payPeriodOf(worker.payPeriod, period.from) != period) {
    throw DomainError("payroll.period_invalid",
                      "Pay a worker for their own period: the calendar month, or Monday to Sunday for daily pay "
                      "paid weekly. A monthly salary is paid by the month.");
  }
  return period;
}

// True when employment and period share at least one day: a start on 31 March still counts for
// March. Without a start date the creation day stands in, which keeps a new worker off periods
// that ended before they were added.
bool employedIn(const WorkerRecord& worker, const data::DateSpan& period) {
  const std::string start = worker.startedOn ? *worker.startedOn : localDay(worker.createdAt);
  const auto end = employmentEnd(worker);
  return start <= period.to && (!end || *end >= period.from);
}

// True when a live run covers the day, its first and last days included. Voiding the run opens its
// days again.
bool inPaidPeriod(data::OperationContext& ctx, const std::string& workerId, const std::string& day) {
  return ctx.db()
      .get("SELECT 1 FROM pay_run WHERE worker_id = ?1 AND voided_at IS NULL AND period_from <= ?2 AND "
           "period_to >= ?2 LIMIT 1",
           workerId, day)
      .has_value();
}

// Advances of 500 with 200 deducted by live runs leave 300. If an advance is voided after a run
// deducted it, the difference can fall below 0, and the floor keeps that from being counted as a
// negative advance.
Money openAdvances(data::OperationContext& ctx, const std::string& workerId) {
  // A SELECT of plain expressions with no FROM gives exactly one row, and coalesce turns empty
  // sums into 0, so a worker without advances reads as 0.
  const Money open = ctx.db().get(std::string("SELECT ") + kOpenAdvances, workerId)->get<std::int64_t>(0);
  return std::max<Money>(open, 0);
}

// Collects the settings' lists into sets, which drops repeats and gives callers a direct contains
// test.
PayrollDays payrollDays(data::OperationContext& ctx) {
  const json settings = settings::readSettings(ctx.db(), ctx.orgId());
  PayrollDays days;
  for (const json& day : settings["payrollOffWeekdays"]) days.offWeekdays.insert(day.get<int>());
  for (const json& day : settings["payrollHolidays"]) days.holidays.insert(day.get<std::string>());
  return days;
}

// Compares folded names here, so two names that differ only in what foldName evens out count as
// the same. Archived workers do not hold their name, and the worker with the id self is skipped so
// that saving it unchanged passes.
void requireFreeWorkerName(data::OperationContext& ctx, const std::string& name, const std::string& self) {
  const std::string key = data::foldName(name);
  for (const data::Row& row : ctx.db().all(
           "SELECT id, name FROM worker WHERE org_id = ?1 AND archived_at IS NULL AND id <> ?2", ctx.orgId(), self)) {
    if (data::foldName(row.get<std::string>(1)) == key) {
      throw DomainError("payroll.name_taken", "A worker with this name already exists.");
    }
  }
}

// Commission is read by staff id, so two live workers with one link would both be offered the same
// owed commissions. An archived worker's link does not count.
void requireFreeStaffLink(data::OperationContext& ctx, const std::string& staffId, const std::string& self) {
  if (ctx.db().get("SELECT 1 FROM worker WHERE staff_id = ?1 AND archived_at IS NULL AND id <> ?2", staffId, self)) {
    throw DomainError("payroll.staff_taken", "Another worker is already linked to this staff member.");
  }
}

// What the staff member is owed in commission on invoices dated up to `to`: every earlier
// balance too, not only the period's.
Money owedCommissionUpTo(data::OperationContext& ctx, const std::string& staffId, const std::string& to) {
  Money owed = 0;
  // Only the end date limits this. A balance left from January is still in March's sum, and
  // payrollPayWorker settles up to the same end date.
  for (const OwedCommission& c : commissionsOwed(ctx, staffId, to)) owed += c.balance;
  return owed;
}

// The one reading behind the Pay tab, the preview and the payment itself, which keeps the three in
// agreement. It takes the worker's current terms, so a changed rate also alters any period not yet
// paid. Nothing is written.
PayInput payInputFor(data::OperationContext& ctx, const WorkerRecord& worker, const data::DateSpan& period,
                     const PayrollDays& days) {
  PayInput input;
  input.terms.payType = worker.payType;
  input.terms.rate = worker.rate;
  input.terms.paidLeaveDays = worker.paidLeaveDays;
  input.terms.otRate = worker.otRate;
  input.terms.otOn = worker.otOn;
  input.terms.bonusOn = worker.bonusOn;
  input.terms.commissionOn = worker.commissionOn;
  input.terms.monthlyAllowance = worker.monthlyAllowance;
  input.terms.employedFrom = worker.startedOn;
  // The archive day stands in for a missing leaving date here, as in the employment checks.
  input.terms.employedTo = employmentEnd(worker);
  input.from = period.from;
  input.to = period.to;
  input.offWeekdays = days.offWeekdays;
  input.holidays = days.holidays;
  // Only marked days come back; a day without a mark simply has no entry in input.days.
  for (const data::Row& row : ctx.db().all("SELECT day, status, ot_minutes FROM attendance WHERE worker_id = ?1 AND "
                                           "day >= ?2 AND day <= ?3 ORDER BY day",
                                           worker.id, period.from, period.to)) {
    input.days.push_back({row.get<std::string>(0), row.get<std::string>(1), row.get<std::int64_t>(2)});
  }
  // The period's bonuses and the open advances in one statement.
  const data::Row items = *ctx.db().get(
      std::string("SELECT (SELECT coalesce(sum(amount), 0) FROM pay_item WHERE worker_id = ?1 AND kind IN "
                  "('bonus', 'allowance') AND voided_at IS NULL AND given_on >= ?2 AND given_on <= ?3), ") +
          kOpenAdvances,
      worker.id, period.from, period.to);
  // Bonuses and allowances count only when given within the period, whereas advances are open ones
  // of any date. Both parts of the statement share ?1 as the worker, which lets kOpenAdvances be
  // joined on unchanged.
  input.bonus = items.get<std::int64_t>(0);
  // The same floor at 0 as in openAdvances.
  input.advances = std::max<Money>(items.get<std::int64_t>(1), 0);
  // Needs both the commission term and a staff link; otherwise the input's commission is left as
  // it was initialised.
  if (worker.commissionOn && worker.staffId) input.commission = owedCommissionUpTo(ctx, *worker.staffId, period.to);
  return input;
}

// Expects a row selected with kPayRunColumns, as the fields are read by position. Figures come out
// as stored, not computed again.
json payRunJson(const data::Row& row) {
  // With exceptions off, text that does not parse gives a discarded value, which is not an object,
  // so broken details become {} and the run can still be shown.
  json details = json::parse(row.get<std::string>(13), nullptr, false);
  if (!details.is_object()) details = json::object();
  const auto optional = [&](int index) { return row.isNull(index) ? json() : json(row.get<std::string>(index)); };
  return {{"id", row.get<std::string>(0)},
          {"workerId", row.get<std::string>(1)},
          {"periodFrom", row.get<std::string>(2)},
          {"periodTo", row.get<std::string>(3)},
          {"base", row.get<std::int64_t>(4)},
          {"deduction", row.get<std::int64_t>(5)},
          {"ot", row.get<std::int64_t>(6)},
          {"bonus", row.get<std::int64_t>(7)},
          {"commission", row.get<std::int64_t>(8)},
          {"gross", row.get<std::int64_t>(9)},
          {"advanceDeducted", row.get<std::int64_t>(10)},
          {"advanceCarried", row.get<std::int64_t>(11)},
          {"net", row.get<std::int64_t>(12)},
          {"details", details},
          {"paidOn", row.get<std::string>(14)},
          {"methodId", optional(15)},
          {"expenseId", optional(16)},
          {"voidedAt", row.isNull(17) ? json() : json(row.get<std::int64_t>(17))},
          {"createdAt", row.get<std::int64_t>(18)}};
}

// Builds the payslip from figures already computed. Without paid it is a preview; with it, the
// footer also tells when and how the pay was made and whether it is void.
data::ReportDoc payLines(const WorkerRecord& worker, const data::DateSpan& period, const PayFigures& pay,
                         const std::optional<PaidNote>& paid) {
  data::ReportDoc doc;
  doc.title = worker.name + " - Payslip";
  doc.subtitle = periodTitle(period);
  doc.columns = {{"item", "Item", "left"}, {"amount", "Amount", "right"}};
  // An empty tone leaves extra unset, which payLinesJson then passes over.
  const auto line = [&](const char* label, std::string amount, const char* tone = "") {
    data::ReportRow row{"row", {label, std::move(amount)}};
    if (*tone) row.extra = {{"tone", tone}};
    doc.rows.push_back(std::move(row));
  };
  line("Salary", reports::reportMoney(pay.base), "in");
  // This line and the next three appear when the worker's terms call for them, even at 0, or when
  // the figure is above 0. A bonus of 200 is therefore shown with bonusOn off, and the lines still
  // account for the net.
  if (worker.payType == "monthly" || pay.deduction > 0) line("Absent / Leave deduction", minusMoney(pay.deduction));
  if (worker.otOn || pay.ot > 0) line("OT", reports::reportMoney(pay.ot));
  if (worker.bonusOn || pay.bonus > 0) line("Bonus / allowance", reports::reportMoney(pay.bonus));
  if ((worker.commissionOn && worker.staffId) || pay.commission > 0)
    line("Commission", reports::reportMoney(pay.commission));
  line("Advance deducted", minusMoney(pay.advanceDeducted));
  // The part of the advance this pay did not cover; it is for information and is left out when
  // nothing is carried.
  if (pay.advanceCarried > 0) line("Carried to next pay", reports::reportMoney(pay.advanceCarried));
  doc.rows.push_back({"total", {"Net", reports::reportMoney(pay.net)}});
  doc.footer.push_back("Working days " + std::to_string(pay.workDays) + ": present " + std::to_string(pay.present) +
                       ", half day " + std::to_string(pay.half) + ", leave " + std::to_string(pay.leave) +
                       ", absent " + std::to_string(pay.absent));
  if (paid) {
    const std::string on = "Paid on " + reports::reportDate(paid->paidOn);
    // The method is optional, so without a name the text ends after the date.
    doc.footer.push_back(paid->methodName ? on + " by " + *paid->methodName : on);
    if (paid->voided) doc.footer.push_back("This pay is void");
  }
  return doc;
}

}  // namespace vorn::areas::staff
