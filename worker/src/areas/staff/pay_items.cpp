// payItemAdd and payItemVoid: advances, bonuses and allowances given between pay days. They
// are a ledger: an item is never changed, only voided once. An advance may be given on any
// day (the next pay takes it); a bonus or an allowance belongs to the period it is dated in,
// so neither is added nor voided once that period is paid.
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

void refusePaidPeriod() {
  throw DomainError("payroll.period_paid", "This period is already paid. Void the pay to change it.");
}

}  // namespace

json payItemAdd(Ctx& ctx, const PayItemAddArgs& args) {
  const WorkerRecord worker = requireWorker(ctx, args.workerId);
  if (args.kind != "advance" && args.kind != "bonus" && args.kind != "allowance") {
    throw DomainError("payroll.kind_invalid", "Choose an advance, a bonus or an allowance.");
  }
  if (args.amount <= 0) throw DomainError("payroll.amount_invalid", "Enter an amount above 0.");
  data::assertMoney(args.amount);
  data::parseIsoDate(args.on);
  if (worker.archivedAt) throw DomainError("payroll.worker_archived", "This worker is archived. Restore them first.");
  if (args.kind != "advance" && inPaidPeriod(ctx, worker.id, args.on)) refusePaidPeriod();
  if (args.methodId &&
      !ctx.db().get("SELECT 1 FROM payment_method WHERE id = ?1 AND org_id = ?2", *args.methodId, ctx.orgId())) {
    throw DomainError("payment.method_not_found", "This payment mode no longer exists.");
  }
  std::optional<std::string> note;
  if (args.note) {
    std::string trimmed = data::trimText(*args.note);
    if (!trimmed.empty()) note = std::move(trimmed);
  }
  const std::string id = data::newId();
  ctx.db().run(
      "INSERT INTO pay_item (id, org_id, worker_id, kind, amount, given_on, method_id, note, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      id, ctx.orgId(), worker.id, args.kind, args.amount, args.on, args.methodId, note, ctx.now());
  return id;
}

json payItemVoid(Ctx& ctx, const PayItemVoidArgs& args) {
  auto item = ctx.db().get("SELECT worker_id, kind, amount, given_on, voided_at FROM pay_item WHERE id = ?1 AND org_id = ?2",
                           args.id, ctx.orgId());
  if (!item) throw DomainError("payroll.item_not_found", "This entry no longer exists.");
  if (!item->isNull(4)) return nullptr;
  const std::string workerId = item->get<std::string>(0);
  const std::string kind = item->get<std::string>(1);
  if (kind == "advance") {
    if (openAdvances(ctx, workerId) < item->get<std::int64_t>(2)) {
      throw DomainError("payroll.advance_used", "A pay already took this advance. Void that pay first.");
    }
  } else if (inPaidPeriod(ctx, workerId, item->get<std::string>(3))) {
    refusePaidPeriod();
  }
  ctx.db().run("UPDATE pay_item SET voided_at = ?2 WHERE id = ?1", args.id, ctx.now());
  return nullptr;
}

}  // namespace vorn::areas::staff
