// payrollPay and payrollPreview: the Pay tab and the pay dialog. Both compute the pay from the
// same reading (payInputFor) through the same function (computePay) as paying does.
#include <algorithm>
#include <tuple>

#include "areas/payment_methods/services.hpp"
#include "areas/settings/services.hpp"
#include "areas/staff/operations.generated.hpp"
#include "areas/staff/payroll_records.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::staff {

using data::DomainError;
using nlohmann::json;

namespace {

// Turns the payslip document into the page's JSON. Of a row's extra data only the tone is passed
// on, and the key is absent when the row has none.
json payLinesJson(const data::ReportDoc& doc) {
  json columns = json::array();
  for (const data::ReportColumn& c : doc.columns) columns.push_back({{"key", c.key}, {"label", c.label}, {"align", c.align}});
  json rows = json::array();
  for (const data::ReportRow& r : doc.rows) {
    json row = {{"kind", r.kind}, {"cells", r.cells}};
    if (r.extra.is_object() && r.extra.contains("tone")) row["tone"] = r.extra["tone"];
    rows.push_back(std::move(row));
  }
  return {{"title", doc.title}, {"subtitle", doc.subtitle}, {"landscape", doc.landscape},
          {"columns", columns}, {"rows", rows},         {"footer", doc.footer}};
}

// Pay run rows read with kPayRunColumns: paid_on, then created_at, then id, all descending.
bool newestPaidFirst(const data::Row& a, const data::Row& b) {
  // The indexes are places in kPayRunColumns, the same ones payRunJson reads. ISO dates sort as
  // text, and the id settles runs made in the same millisecond.
  const auto key = [](const data::Row& r) {
    return std::make_tuple(r.get<std::string>(14), r.get<std::int64_t>(18), r.get<std::string>(0));
  };
  return key(a) > key(b);
}

}  // namespace

// Gives one entry per worker for the period that lies args.back steps before the one holding
// args.on. A worker with a live run over that period gets the stored run and a null pay; one
// without gets figures computed now.
json payrollPay(Ctx& ctx, const PayrollPayArgs& args) {
  data::parseIsoDate(args.on);
  const PayrollDays days = payrollDays(ctx);
  // Prepared once and run for each worker. Two spans overlap when each starts no later than the
  // other ends, so runs of a different length are found too.
  auto runsOf = ctx.db().prepare(std::string("SELECT ") + kPayRunColumns +
                                 " FROM pay_run WHERE worker_id = ?1 AND voided_at IS NULL AND period_from <= ?3 "
                                 "AND period_to >= ?2");
  json out = json::array();
  for (const WorkerRecord& worker : allWorkers(ctx)) {
    data::DateSpan period = payPeriodOf(worker.payPeriod, args.on);
    // Periods are stepped per worker because their lengths differ: two steps back is two weeks for
    // one worker and two months for another.
    for (std::int64_t step = 0; step < args.back; ++step) period = previousPayPeriod(worker.payPeriod, period);
    json runs = json::array();
    json shown;
    // Newest paid first; a worker has one or two runs over a period, so they are sorted
    // here rather than by a sorter opened for every worker.
    std::vector<data::Row> found = runsOf.all(worker.id, period.from, period.to);
    if (found.size() > 1) std::sort(found.begin(), found.end(), newestPaidFirst);
    for (const data::Row& row : found) {
      json run = payRunJson(row);
      // Only a run with exactly these dates goes into runs. A run for 1 to 31 March seen from the
      // week of 4 to 10 March merely overlaps: it can be shown, so the week is not offered as
      // unpaid, but is not listed.
      if (run["periodFrom"] == period.from && run["periodTo"] == period.to) {
        // Copied here because the next line moves run away.
        if (runs.empty()) shown = run;
        runs.push_back(std::move(run));
      } else if (shown.is_null()) {
        shown = std::move(run);
      }
    }
    // An exact run is shown before any merely overlapping one.
    if (!runs.empty()) shown = runs[0];
    json pay;
    if (shown.is_null()) {
      // Employment is asked about only when there is no run, so a period that was paid stays
      // visible whatever the worker's dates say now.
      if (!employedIn(worker, period)) continue;
      const PayFigures computed = computePay(payInputFor(ctx, worker, period, days));
      // An archived worker stays on the tab only while something is left to pay; an active one is
      // listed even at 0.
      if (worker.archivedAt && computed.gross <= 0) continue;
      pay = payJson(computed);
    }
    json::object_t o;
    o.emplace("worker", workerJson(worker));
    o.emplace("period", json{{"from", period.from}, {"to", period.to}});
    o.emplace("run", std::move(shown));
    o.emplace("runs", std::move(runs));
    o.emplace("pay", std::move(pay));
    out.push_back(json(std::move(o)));
  }
  return out;
}

// Computes what payrollPayWorker would pay for the same worker and period, with the dialog's
// choices added. It does not refuse a period already paid or a gross of 0; payrollPayWorker does
// that.
json payrollPreview(Ctx& ctx, const PayrollPreviewArgs& args) {
  const WorkerRecord worker = requireWorker(ctx, args.workerId);
  const data::DateSpan period = requireOwnPayPeriod(worker, args.period.from, args.period.to);
  const PayFigures pay = computePay(payInputFor(ctx, worker, period, payrollDays(ctx)));
  json methods = json::array();
  for (const data::Row& row : ctx.db().all("SELECT id, name FROM payment_method WHERE org_id = ?1 AND archived_at IS "
                                           "NULL ORDER BY name COLLATE vorn_name, id",
                                           ctx.orgId())) {
    methods.push_back({{"id", row.get<std::string>(0)}, {"name", row.get<std::string>(1)}});
  }
  // With no preselected method, defaultMethodId goes out as null.
  const std::optional<std::string> preselected = payment_methods::preselectedPaymentMethod(ctx);
  const json shop = settings::readSettings(ctx.db(), ctx.orgId());
  return {{"pay", payJson(pay)},
          {"lines", payLinesJson(payLines(worker, period, pay))},
          {"methods", methods},
          {"defaultMethodId", preselected ? json(*preselected) : json()},
          {"paymentModeEnabled", shop["paymentModeEnabled"]}};
}

}  // namespace vorn::areas::staff
