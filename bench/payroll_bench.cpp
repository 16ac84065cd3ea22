// The Pay tab on a copy of the shared benchmark shop (a plain program, not a test): 200
// workers (monthly, daily and daily paid weekly, with overtime, bonuses and allowances) are
// given a year of attendance up to the shop's last day, advances and bonuses, and a paid
// month each; then payrollPay for the last day's period, and for the period before it (paid),
// is read beside raw SQLite reading the same rows: every worker, its attendance of the period,
// its pay items and its pay runs. Then payrollPayWorker pays one worker at a time for the last
// day's period (one transaction each), beside raw SQLite writing the same rows in one
// transaction (the run, its expense and expense line, the numbering), and payslip makes a
// run's A4 page and 80 mm roll page, beside raw SQLite reading the run, its worker and the
// shop's settings. Each figure is the median of its runs, wall time with the process's CPU
// time over the same span.
//
//   payroll_bench   (the shop of VORN_BENCH_DOCUMENTS, else the default size)
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "areas/staff/operations.generated.hpp"
#include "bench_kit.hpp"
#include "bench_shop.hpp"
#include "data/database.hpp"
#include "data/time_range.hpp"

using namespace vorn;
using namespace vorn::bench;
using nlohmann::json;

namespace {

constexpr int kWorkers = 200;
constexpr int kDays = 365;
const char* const kStatuses[] = {"present", "present", "present", "present", "present", "present",
                                 "present", "absent",  "half",    "leave",   "present", "present"};

void addPayrollWorkers(data::Database& db, const std::string& orgId) {
  db.run("BEGIN");
  const std::string first = data::addDays(kLastDay, -(kDays - 1));
  for (int w = 0; w < kWorkers; ++w) {
    const std::string id = "wk" + std::to_string(w);
    const bool daily = w % 3 != 0;
    db.run("INSERT INTO worker (id, org_id, name, pay_type, rate, paid_leave_days, ot_rate, ot_on, bonus_on, "
           "commission_on, monthly_allowance, pay_period, started_on, created_at, updated_at) "
           "VALUES (?1, ?2, ?3, ?4, ?5, 1, 25000, 1, 1, 0, 500000, ?6, ?7, 0, 0)",
           id, orgId, "Bench worker " + std::to_string(w), daily ? "daily" : "monthly",
           daily ? 150000 + w : 4500000 + w, daily && w % 2 == 0 ? "weekly" : "monthly", first);
    for (int d = 0; d < kDays; ++d) {
      db.run("INSERT INTO attendance (org_id, worker_id, day, status, ot_minutes, created_at, updated_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, 0, 0)",
             orgId, id, data::addDays(first, d), kStatuses[(d + w) % 12], (d * 7 + w) % 5 == 0 ? 90 : 0);
    }
    for (int m = 0; m < 12; ++m) {
      db.run("INSERT INTO pay_item (id, org_id, worker_id, kind, amount, given_on, created_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0)",
             id + "-i" + std::to_string(m), orgId, id, m % 2 ? "bonus" : "advance", 20000 + m,
             data::addDays(first, m * 30 + 3));
    }
    // Last month's period paid, as paying writes it (figures that add up).
    const data::TimeRange before = data::rangeOf(data::RangeKind::Monthly, data::addDays(kLastDay, -31));
    db.run("INSERT INTO pay_run (id, org_id, worker_id, period_from, period_to, base, deduction, ot, bonus, "
           "commission, gross, advance_deducted, advance_carried, net, paid_on, created_at) "
           "VALUES (?1, ?2, ?3, ?4, ?5, 3000000, 0, 0, 0, 0, 3000000, 20000, 0, 2980000, ?5, 0)",
           id + "-r", orgId, id, *before.from, *before.to);
  }
  db.run("COMMIT");
}

// The reference: the rows the Pay tab reads, for the month (or week) of every worker.
std::int64_t rawRows(data::Database& db, const std::string& orgId, const std::string& on, int back) {
  std::int64_t sum = 0;
  for (const data::Row& w : db.all("SELECT id, pay_period FROM worker WHERE org_id = ?1 ORDER BY fold_name(name), id",
                                   orgId)) {
    data::TimeRange range = data::rangeOf(
        w.get<std::string>(1) == "weekly" ? data::RangeKind::Weekly : data::RangeKind::Monthly, on);
    for (int b = 0; b < back; ++b) range = data::shiftRange(range, -1);
    const std::string id = w.get<std::string>(0);
    for (const data::Row& a : db.all("SELECT day, status, ot_minutes FROM attendance WHERE worker_id = ?1 AND "
                                     "day >= ?2 AND day <= ?3",
                                     id, *range.from, *range.to)) {
      sum += a.get<std::int64_t>(2);
    }
    sum += db.get("SELECT coalesce(sum(amount), 0) FROM pay_item WHERE worker_id = ?1 AND voided_at IS NULL", id)
               ->get<std::int64_t>(0);
    for (const data::Row& r : db.all("SELECT * FROM pay_run WHERE worker_id = ?1 AND voided_at IS NULL AND "
                                     "period_from <= ?3 AND period_to >= ?2",
                                     id, *range.from, *range.to)) {
      sum += r.get<std::int64_t>("net");
    }
  }
  return sum;
}

}  // namespace

int main() {
  const ShopFacts shop = ensureShop(shopSizeAsked());
  std::printf("shop file: %s, %.1f MB; %d workers with %d days of attendance each\n", shop.file.c_str(),
              static_cast<double>(shop.bytes) / 1e6, kWorkers, kDays);
  const auto folder = std::filesystem::temp_directory_path() / ("vorn-payroll-bench-" + std::to_string(::getpid()));
  const auto file = workingCopy(shop, folder);
  {
    std::unique_ptr<data::Database> db = openAsWorker(file);
    addPayrollWorkers(*db, shop.orgId);
    BenchContext ctx(*db, shop.orgId);
    for (int back : {0, 1}) {
      areas::staff::PayrollPayArgs args;
      args.on = kLastDay;
      args.back = back;
      json answer;
      const Sample measured = median(5, [&] { answer = areas::staff::payrollPay(ctx, args); });
      std::int64_t sum = 0;
      const Sample reference = median(5, [&] { sum = rawRows(*db, shop.orgId, kLastDay, back); });
      if (answer.size() != static_cast<std::size_t>(kWorkers) || sum == 0) {
        std::fprintf(stderr, "payrollPay answered %zu rows\n", answer.size());
        return 1;
      }
      print(back == 0 ? "payrollPay, this period (200 workers)" : "payrollPay, last period (paid)", measured,
            reference);
      profile(*db, back == 0 ? "payrollPay, this period" : "payrollPay, last period",
              [&] { areas::staff::payrollPay(ctx, args); });
    }

    // Paying: each run pays the next worker, so every pay is a first pay of the period.
    int next = 0;
    std::string lastRun;
    const Sample paying = median(9, [&] {
      const int w = next++;
      areas::staff::PayrollPayWorkerArgs args;
      args.workerId = "wk" + std::to_string(w);
      // As addPayrollWorkers made them: every third monthly, the other even ones weekly.
      const bool weekly = w % 3 != 0 && w % 2 == 0;
      const data::TimeRange own = data::rangeOf(weekly ? data::RangeKind::Weekly : data::RangeKind::Monthly, kLastDay);
      args.period.from = *own.from;
      args.period.to = *own.to;
      args.paidOn = kLastDay;
      db->run("BEGIN");
      lastRun = areas::staff::payrollPayWorker(ctx, args).get<std::string>();
      db->run("COMMIT");
    });
    int raw = 0;
    const Sample writing = median(9, [&] {
      const std::string id = "raw" + std::to_string(raw++);
      db->run("BEGIN");
      db->run("INSERT INTO expense_category (id, org_id, name) SELECT 'bench-salary', ?1, 'Salary' WHERE NOT EXISTS "
              "(SELECT 1 FROM expense_category WHERE id = 'bench-salary')",
              shop.orgId);
      db->run("INSERT INTO expense (id, org_id, number, expense_date, note, total, created_at, updated_at) "
              "VALUES (?1, ?2, ?3, ?4, 'Salary', 2980000, 0, 0)",
              id, shop.orgId, "BENCH-" + id, kLastDay);
      db->run("INSERT INTO expense_line (id, expense_id, category_id, amount) VALUES (?1, ?1, 'bench-salary', 2980000)", id);
      db->run("INSERT INTO pay_run (id, org_id, worker_id, period_from, period_to, base, deduction, ot, bonus, "
              "commission, gross, advance_deducted, advance_carried, net, details, paid_on, expense_id, created_at) "
              "VALUES (?1, ?2, 'wk199', '1990-01-01', '1990-01-31', 3000000, 0, 0, 0, 0, 3000000, 20000, 0, 2980000, "
              "'{}', ?3, ?1, 0)",
              id, shop.orgId, kLastDay);
      db->run("COMMIT");
    });
    print("payrollPayWorker (one worker, its own period)", paying, writing);

    for (const char* paper : {"A4", "T80"}) {
      areas::staff::PayslipArgs args;
      args.id = lastRun;
      args.paper = paper;
      json answer;
      const Sample measured = median(9, [&] { answer = areas::staff::payslip(ctx, args); });
      std::int64_t sum = 0;
      const Sample reference = median(9, [&] {
        sum = db->get("SELECT net FROM pay_run WHERE id = ?1", lastRun)->get<std::int64_t>(0);
        sum += db->get("SELECT length(w.name) FROM worker w JOIN pay_run r ON r.worker_id = w.id WHERE r.id = ?1",
                       lastRun)->get<std::int64_t>(0);
        sum += db->get("SELECT length(settings), length(name) FROM organization WHERE id = ?1", shop.orgId)
                   ->get<std::int64_t>(0);
      });
      if (!answer.is_object() || answer["html"].get<std::string>().empty()) {
        std::fprintf(stderr, "payslip answered nothing\n");
        return 1;
      }
      print(std::string("payslip, ").append(paper).c_str(), measured, reference);
    }
  }
  std::filesystem::remove_all(folder);
  return 0;
}
