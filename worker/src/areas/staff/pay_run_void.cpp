// payRunVoid: voids a pay run in one transaction. The run keeps its figures and gets its void
// time; its salary expense goes; each commission it paid gets the run's amount back off its
// paid amount and its earlier paid time again, unless another live run of the same worker
// over the same days also lists it (a period paid twice). The advance it took is open again
// by itself: open advances count only live runs.
#include "areas/expenses/services.hpp"
#include "areas/staff/operations.generated.hpp"
#include "areas/staff/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

namespace {

struct Restore {
  std::string id;
  data::Money amount = 0;
  std::optional<std::int64_t> paidAtBefore;
};

// The commissions a run's details list, read leniently: details that do not parse list none,
// and an entry without an id or a whole amount above 0 is passed over.
std::vector<Restore> listedCommissions(const std::string& detailsText) {
  std::vector<Restore> out;
  const json details = json::parse(detailsText, nullptr, false);
  if (!details.is_object() || !details.contains("commissions") || !details["commissions"].is_array()) return out;
  for (const json& c : details["commissions"]) {
    if (!c.is_object() || !c.contains("id") || !c["id"].is_string()) continue;
    if (!c.contains("amount") || !c["amount"].is_number_integer() || c["amount"].get<std::int64_t>() <= 0) continue;
    Restore r{c["id"].get<std::string>(), c["amount"].get<std::int64_t>(), std::nullopt};
    if (c.contains("paidAtBefore") && c["paidAtBefore"].is_number_integer())
      r.paidAtBefore = c["paidAtBefore"].get<std::int64_t>();
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace

json payRunVoid(Ctx& ctx, const PayRunVoidArgs& args) {
  auto& db = ctx.db();
  auto run = db.get("SELECT worker_id, period_from, period_to, details, expense_id, voided_at FROM pay_run "
                    "WHERE id = ?1 AND org_id = ?2",
                    args.id, ctx.orgId());
  if (!run) throw data::DomainError("payroll.run_not_found", "This pay no longer exists.");
  if (!run->isNull(5)) return nullptr;
  const std::string workerId = run->get<std::string>(0);

  // Which commissions go back, decided before anything is written: not one another live run
  // of the worker over these days also paid, and not one that no longer exists.
  std::vector<Restore> restores;
  auto others = db.prepare("SELECT details FROM pay_run WHERE worker_id = ?1 AND id <> ?2 AND voided_at IS NULL "
                           "AND period_from <= ?4 AND period_to >= ?3");
  const std::vector<data::Row> otherRuns =
      others.all(workerId, args.id, run->get<std::string>(1), run->get<std::string>(2));
  for (Restore& r : listedCommissions(run->get<std::string>(3))) {
    bool heldElsewhere = false;
    for (const data::Row& other : otherRuns) {
      for (const Restore& o : listedCommissions(other.get<std::string>(0))) heldElsewhere |= o.id == r.id;
    }
    if (heldElsewhere) continue;
    if (!db.get("SELECT 1 FROM commission WHERE id = ?1 AND org_id = ?2", r.id, ctx.orgId())) continue;
    restores.push_back(std::move(r));
  }

  db.run("UPDATE pay_run SET voided_at = ?2 WHERE id = ?1", args.id, ctx.now());
  if (!run->isNull(4)) expenses::removeSalaryExpense(ctx, run->get<std::string>(4));
  for (const Restore& r : restores) {
    addCommissionPaid(ctx, r.id, -r.amount, r.paidAtBefore);
  }
  return nullptr;
}

}  // namespace vorn::areas::staff
