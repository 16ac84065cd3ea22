// The payroll's rows as its operations read them: workers, their employment, paid periods,
// open advances, the shop's off days and holidays, and the pay input of a period, read once
// so that every pay (the Pay tab, the preview, paying, the payslip) is computed from the same
// reading. Runs on the data worker thread, inside the caller's transaction when it has one.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "areas/staff/payroll_rules.hpp"
#include "data/operation_context.hpp"
#include "data/report_sheet.hpp"

namespace vorn::areas::staff {

struct WorkerRecord {
  std::string id;
  std::string name;
  std::optional<std::string> phone;
  std::optional<std::string> staffId;
  std::string payType;
  data::Money rate = 0;
  std::int64_t paidLeaveDays = 0;
  data::Money otRate = 0;
  bool otOn = false;
  bool bonusOn = false;
  bool commissionOn = false;
  data::Money monthlyAllowance = 0;
  std::string payPeriod;
  std::optional<std::string> startedOn;
  std::optional<std::string> leftOn;
  std::optional<std::int64_t> archivedAt;
  std::int64_t createdAt = 0;
  std::int64_t updatedAt = 0;
  std::int64_t version = 1;
};

// The worker of this organization, or none.
std::optional<WorkerRecord> findWorker(data::OperationContext& ctx, const std::string& id);
// The same, refused with "payroll.not_found" when missing.
WorkerRecord requireWorker(data::OperationContext& ctx, const std::string& id);
// Every worker of the organization: not archived first, then by folded name and id.
std::vector<WorkerRecord> allWorkers(data::OperationContext& ctx);
// The worker as operations answer it (the "Worker" shape, with its pay text).
nlohmann::json workerJson(const WorkerRecord& worker);

// "Monthly salary Rs 30,000.00", "Daily pay …", and for a daily worker paid weekly
// "…, paid weekly".
std::string payText(const WorkerRecord& worker);

// The local calendar day of an instant.
std::string localDay(std::int64_t ms);
// The end of employment: left_on, else the day it was archived, else none.
std::optional<std::string> employmentEnd(const WorkerRecord& worker);
bool employedOn(const WorkerRecord& worker, const std::string& day);
// A period given for a worker, its dates read; "payroll.period_invalid" unless it is the
// worker's own pay period (the calendar month, or Monday to Sunday for daily pay paid weekly).
data::DateSpan requireOwnPayPeriod(const WorkerRecord& worker, const std::string& from,
                                   const std::string& to);
// Employed for some of a period: the start (started_on, else the day the worker was added)
// not after its end, and no end of employment before its start.
bool employedIn(const WorkerRecord& worker, const data::DateSpan& period);

// "payroll.name_taken" when a worker on the lists (not archived), other than `self`, has the
// name (ignoring case and outer spaces); "payroll.staff_taken" when one is linked to the staff
// member.
void requireFreeWorkerName(data::OperationContext& ctx, const std::string& name, const std::string& self);
void requireFreeStaffLink(data::OperationContext& ctx, const std::string& staffId, const std::string& self);

// A live pay run of the worker covers the day.
bool inPaidPeriod(data::OperationContext& ctx, const std::string& workerId, const std::string& day);
// Live advances less what live pay runs deducted, at least 0.
data::Money openAdvances(data::OperationContext& ctx, const std::string& workerId);

// The shop's weekly off days and holidays from its settings.
struct PayrollDays {
  std::set<int> offWeekdays;
  std::set<std::string> holidays;
};
PayrollDays payrollDays(data::OperationContext& ctx);

// What the linked staff member is owed in commission on invoices up to `upTo`.
data::Money owedCommissionUpTo(data::OperationContext& ctx, const std::string& staffId, const std::string& upTo);

// The worker's pay input for a period: terms, attendance, bonuses and allowances of the
// period, owed commission and open advances.
PayInput payInputFor(data::OperationContext& ctx, const WorkerRecord& worker, const data::DateSpan& period,
                     const PayrollDays& days);

// A pay run row as operations answer it (the "PayRun" shape); its details parsed, anything
// unreadable as an empty object.
nlohmann::json payRunJson(const data::Row& row);
// The columns payRunJson reads, for a SELECT of pay_run.
inline constexpr const char* kPayRunColumns =
    "id, worker_id, period_from, period_to, base, deduction, ot, bonus, commission, gross, advance_deducted, "
    "advance_carried, net, details, paid_on, method_id, expense_id, voided_at, created_at";

// A pay period as the pages name it: "June 2023" for a calendar month, else "<from> to <to>"
// with the dates in the shop's date format.
std::string periodTitle(const data::DateSpan& period);

// What a pay slip says about a run beside its figures.
struct PaidNote {
  std::string paidOn;
  std::optional<std::string> methodName;
  bool voided = false;
};
// The pay lines of a worker's pay for a period, as a report document: the rows "Salary" to
// "Net" and the footer of working days (and, for a run, when and how it was paid).
data::ReportDoc payLines(const WorkerRecord& worker, const data::DateSpan& period, const PayFigures& pay,
                         const std::optional<PaidNote>& paid = std::nullopt);

}  // namespace vorn::areas::staff
