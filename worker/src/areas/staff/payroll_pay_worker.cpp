// payrollPayWorker: pays a worker for one of their periods. Every check runs before the first
// write; then, in the command's one transaction, the owed commissions are marked paid, the
// salary part is written as a "Salary" expense and the pay run is recorded with every figure,
// the commissions it paid (with their earlier paid time, for a void) and the expense.
#include "areas/expenses/services.hpp"
#include "areas/staff/operations.generated.hpp"
#include "areas/staff/payroll_records.hpp"
#include "areas/staff/services.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::staff {

using data::DomainError;
using nlohmann::json;

json payrollPayWorker(Ctx& ctx, const PayrollPayWorkerArgs& args) {
  const WorkerRecord worker = requireWorker(ctx, args.workerId);
  data::parseIsoDate(args.paidOn);
  const data::DateSpan period = requireOwnPayPeriod(worker, args.period.from, args.period.to);
  auto& db = ctx.db();
  if (db.get("SELECT 1 FROM pay_run WHERE worker_id = ?1 AND voided_at IS NULL AND period_from <= ?3 AND "
             "period_to >= ?2 LIMIT 1",
             worker.id, period.from, period.to)) {
    throw DomainError("payroll.already_paid", "This worker is already paid for this period.");
  }
  if (args.methodId &&
      !db.get("SELECT 1 FROM payment_method WHERE id = ?1 AND org_id = ?2", *args.methodId, ctx.orgId())) {
    throw DomainError("payment.method_not_found", "This payment mode no longer exists.");
  }
  const PayFigures pay = computePay(payInputFor(ctx, worker, period, payrollDays(ctx)));
  if (pay.gross <= 0) throw DomainError("payroll.nothing_to_pay", "There is nothing to pay for this period.");

  // The checks are done: from here on, writes.
  json commissions = json::array();
  if (pay.commission > 0 && worker.staffId) {
    for (const RunCommission& c : payCommissionsOwed(ctx, *worker.staffId, period.to, ctx.now())) {
      commissions.push_back({{"id", c.id},
                             {"documentId", c.documentId},
                             {"lineId", c.lineId ? json(*c.lineId) : json()},
                             {"amount", c.amount},
                             {"paidAtBefore", c.paidAtBefore ? json(*c.paidAtBefore) : json()}});
    }
  }
  const data::Money salary = pay.gross - pay.commission;
  std::optional<std::string> expenseId;
  if (salary > 0) {
    expenseId = expenses::writeSalaryExpense(
                    ctx, {args.paidOn, salary,
                          "Salary " + worker.name + " " + period.from + " to " + period.to})
                    .id;
  }
  const json details = {{"days",
                         {{"monthDays", pay.monthDays},
                          {"workDays", pay.workDays},
                          {"present", pay.present},
                          {"half", pay.half},
                          {"leave", pay.leave},
                          {"absent", pay.absent},
                          {"paidLeaveUsed", pay.paidLeaveUsed}}},
                        {"commissions", commissions},
                        {"salaryExpense", std::max<data::Money>(salary, 0)}};
  const std::string id = data::newId();
  db.run("INSERT INTO pay_run (id, org_id, worker_id, period_from, period_to, base, deduction, ot, bonus, commission, "
         "gross, advance_deducted, advance_carried, net, details, paid_on, method_id, expense_id, created_at) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)",
         id, ctx.orgId(), worker.id, period.from, period.to, pay.base, pay.deduction, pay.ot, pay.bonus,
         pay.commission, pay.gross, pay.advanceDeducted, pay.advanceCarried, pay.net, details.dump(), args.paidOn,
         args.methodId, expenseId, ctx.now());
  return id;
}

}  // namespace vorn::areas::staff
