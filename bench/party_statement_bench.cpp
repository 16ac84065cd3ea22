// A client's statement on a copy of the shared benchmark shop (a plain program, not a test):
// one client is given VORN_BENCH_STATEMENT_ENTRIES entries (50,000 unless asked; invoices and
// their receipts on every day of the years before the shop's last day), then its statement of
// all time and of its last month (what the tab opens on after choosing "Monthly") is read
// through partyStatement, each beside raw SQLite reading the same entries in the same order
// with the running balance summed. Each figure is the median of its runs, wall time with the
// process's CPU time over the same span.
//
//   party_statement_bench   (the shop of VORN_BENCH_DOCUMENTS, else the default size)
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "areas/parties/operations.generated.hpp"
#include "bench_kit.hpp"
#include "bench_shop.hpp"
#include "data/database.hpp"
#include "data/time_range.hpp"

using namespace vorn;
using namespace vorn::bench;
using nlohmann::json;

namespace {

int entriesAsked() {
  const char* text = std::getenv("VORN_BENCH_STATEMENT_ENTRIES");
  return text ? std::max(2, std::atoi(text)) : 50000;
}

// Half invoices, half receipts on them, two a day running back from the shop's last day.
void addClient(data::Database& db, const std::string& orgId, int entries) {
  db.run("BEGIN");
  db.run("INSERT INTO party (id, org_id, kind, name, opening_balance, created_at, updated_at) "
         "VALUES ('stmt', ?1, 'client', 'Statement Bench Client', 100000, 0, 0)",
         orgId);
  for (int i = 0; i < entries / 2; ++i) {
    const std::string day = data::addDays(kLastDay, -(i / 2));
    const std::string doc = "stmt-d" + std::to_string(i);
    db.run("INSERT INTO document (id, org_id, type, number, status, party_id, issue_date, total, "
           "created_at, updated_at) VALUES (?1, ?2, 'invoice', ?3, 'issued', 'stmt', ?4, ?5, ?6, ?6)",
           doc, orgId, "SB-" + std::to_string(i), day, 10000 + i % 977, 1000 + i);
    db.run("INSERT INTO payment (id, org_id, document_id, party_id, direction, kind, amount, paid_on, "
           "voucher_no, created_at) VALUES (?1, ?2, ?3, 'stmt', 'in', 'receipt', ?4, ?5, ?6, ?7)",
           "stmt-p" + std::to_string(i), orgId, doc, 5000 + i % 311, day, "SV-" + std::to_string(i),
           1000 + i);
  }
  db.run("COMMIT");
}

// The reference: the same entries of the range in statement order, balances summed.
std::int64_t rawStatement(data::Database& db, const std::string& orgId, const std::string& from,
                          const std::string& to) {
  const auto opening = db.get(
      "SELECT (SELECT COALESCE(SUM(total), 0) FROM document WHERE org_id = ?1 AND party_id = 'stmt' "
      "AND status = 'issued' AND deleted_at IS NULL AND type = 'invoice' AND issue_date < ?2) - "
      "(SELECT COALESCE(SUM(amount), 0) FROM payment WHERE org_id = ?1 AND party_id = 'stmt' AND "
      "reversed_at IS NULL AND kind IN ('receipt', 'writeoff') AND paid_on < ?2)",
      orgId, from);
  std::int64_t running = 100000 + opening->get<std::int64_t>(0);
  for (const data::Row& row : db.all(
           "SELECT issue_date, 0, created_at, id, number, total, 0 FROM document WHERE org_id = ?1 "
           "AND party_id = 'stmt' AND status = 'issued' AND deleted_at IS NULL AND type = 'invoice' "
           "AND issue_date BETWEEN ?2 AND ?3 UNION ALL SELECT paid_on, 1, created_at, id, voucher_no, "
           "0, amount FROM payment WHERE org_id = ?1 AND party_id = 'stmt' AND reversed_at IS NULL "
           "AND kind IN ('receipt', 'writeoff') AND paid_on BETWEEN ?2 AND ?3 ORDER BY 1, 2, 3, 4",
           orgId, from, to)) {
    running += row.get<std::int64_t>(5) - row.get<std::int64_t>(6);
  }
  return running;
}

}  // namespace

int main() {
  const ShopFacts shop = ensureShop(shopSizeAsked());
  const int entries = entriesAsked();
  std::printf("shop file: %s, %.1f MB; statement of %d entries\n", shop.file.c_str(),
              static_cast<double>(shop.bytes) / 1e6, entries);
  const auto folder = std::filesystem::temp_directory_path() /
                      ("vorn-statement-bench-" + std::to_string(::getpid()));
  const auto file = workingCopy(shop, folder);
  {
    std::unique_ptr<data::Database> db = openAsWorker(file);
    addClient(*db, shop.orgId, entries);
    BenchContext ctx(*db, shop.orgId);
    const data::TimeRange month = data::rangeOf(data::RangeKind::Monthly, kLastDay);
    struct Case {
      const char* label;
      std::optional<std::string> from;
      std::optional<std::string> to;
    };
    const Case cases[] = {{"partyStatement, all time", std::nullopt, std::nullopt},
                          {"partyStatement, the last month", month.from, month.to}};
    for (const Case& c : cases) {
      areas::parties::PartyStatementArgs args{"client", "stmt",
                                              areas::parties::StatementRange{c.from, c.to}};
      json answer;
      const Sample measured = median(5, [&] { answer = areas::parties::partyStatement(ctx, args); });
      std::int64_t closing = 0;
      const Sample reference = median(5, [&] {
        closing = rawStatement(*db, shop.orgId, c.from.value_or(""), c.to.value_or("9999-12-31"));
      });
      if (answer["statement"]["closing"].get<std::int64_t>() != closing) {
        std::fprintf(stderr, "%s: closing %s, the reference %lld\n", c.label,
                     answer["statement"]["closing"].dump().c_str(), static_cast<long long>(closing));
        return 1;
      }
      std::printf("  (%zu entries listed)\n", answer["statement"]["entries"].size());
      print(c.label, measured, reference);
    }
  }
  std::filesystem::remove_all(folder);
  return 0;
}
