// A client's statement on a copy of the shared benchmark shop (a plain program, not a test):
// one client is given VORN_BENCH_STATEMENT_ENTRIES entries (50,000 unless asked; invoices and
// their receipts on every day of the years before the shop's last day). Then, each beside
// raw SQLite reading the same:
//   - partyStatement's first page (50 entries, as the tab asks) of all time and of the last
//     month, and a page from the middle of all time: beside the same sums (opening, totals,
//     the balance brought forward) and the same page of entries read in plain SQL;
//   - the statement of all time as files (partyStatementFile: every entry, as the page and
//     the spreadsheet): beside every entry read in order with the running balance summed;
//     with the longest step it holds the worker's thread between letting the queue run.
// Each figure is the median of its runs, wall time with the process's CPU time over the same
// span.
//
//   party_statement_bench   (the shop of VORN_BENCH_DOCUMENTS, else the default size)
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "areas/parties/operations.generated.hpp"
#include "areas/reports/services.hpp"
#include "bench_kit.hpp"
#include "bench_shop.hpp"
#include "data/database.hpp"
#include "data/time_range.hpp"

using namespace vorn;
using namespace vorn::bench;
using nlohmann::json;
namespace asio = boost::asio;

namespace {

constexpr int kPage = 50;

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

// The client's entries in plain SQL: the invoices and receipts of a range, in statement order.
const char* const kRawEntries =
    "SELECT issue_date, 0, created_at, id, number, total, 0 FROM document WHERE org_id = ?1 "
    "AND party_id = 'stmt' AND status = 'issued' AND deleted_at IS NULL AND type = 'invoice' "
    "AND issue_date BETWEEN ?2 AND ?3 AND (issue_date, 0, created_at, id) > (?4, ?5, ?6, ?7) "
    "UNION ALL SELECT paid_on, 1, created_at, id, voucher_no, 0, amount FROM payment "
    "WHERE org_id = ?1 AND party_id = 'stmt' AND reversed_at IS NULL AND kind = 'receipt' "
    "AND paid_on BETWEEN ?2 AND ?3 AND (paid_on, 1, created_at, id) > (?4, ?5, ?6, ?7) "
    "ORDER BY 1, 2, 3, 4 LIMIT ?8";

// The client's entries as (date, src, created, id, change) for the sums.
const char* const kRawChanges =
    "(SELECT issue_date AS date, 0 AS src, created_at AS created, id, total AS change FROM document "
    "WHERE org_id = ?1 AND party_id = 'stmt' AND status = 'issued' AND deleted_at IS NULL "
    "AND type = 'invoice' UNION ALL SELECT paid_on, 1, created_at, id, -amount FROM payment "
    "WHERE org_id = ?1 AND party_id = 'stmt' AND reversed_at IS NULL AND kind = 'receipt')";

struct RawPage {
  std::int64_t closing = 0;
  std::int64_t lastBalance = 0;
  std::size_t listed = 0;
};

// The reference of a page: the sums before the range, in it and up to the page's start, then
// the page's entries with their balances.
RawPage rawPage(data::Database& db, const std::string& orgId, const std::string& from,
                const std::string& to, const json& after, int limit) {
  const bool hasAfter = after.is_object();
  const std::string afterDate = hasAfter ? after["date"].get<std::string>() : "";
  const std::int64_t afterSrc = hasAfter ? after["source"].get<std::int64_t>() : -1;
  const std::int64_t afterCreated = hasAfter ? after["created"].get<std::int64_t>() : 0;
  const std::string afterId = hasAfter ? after["id"].get<std::string>() : "";
  const auto sums = db.get(
      std::string("SELECT COALESCE(SUM(CASE WHEN date < ?2 THEN change END), 0), "
                  "COALESCE(SUM(CASE WHEN date BETWEEN ?2 AND ?3 THEN change END), 0), "
                  "COALESCE(SUM(CASE WHEN date BETWEEN ?2 AND ?3 AND (date, src, created, id) <= "
                  "(?4, ?5, ?6, ?7) THEN change END), 0) FROM ") +
          kRawChanges,
      orgId, from, to, afterDate, afterSrc, afterCreated, afterId);
  const std::int64_t opening = 100000 + sums->get<std::int64_t>(0);
  RawPage page;
  page.closing = opening + sums->get<std::int64_t>(1);
  std::int64_t running = opening + sums->get<std::int64_t>(2);
  for (const data::Row& row :
       db.all(kRawEntries, orgId, from, to, afterDate, afterSrc, afterCreated, afterId, limit + 1)) {
    running += row.get<std::int64_t>(5) - row.get<std::int64_t>(6);
    if (++page.listed <= static_cast<std::size_t>(limit)) page.lastBalance = running;
  }
  page.listed = std::min<std::size_t>(page.listed, limit);
  return page;
}

json pageArgs(const std::optional<std::string>& from, const std::optional<std::string>& to,
              const json& after) {
  json args = {{"kind", "client"}, {"id", "stmt"}, {"limit", kPage}};
  json range = json::object();
  if (from) range["from"] = *from;
  if (to) range["to"] = *to;
  args["range"] = range;
  if (!after.is_null()) args["after"] = after;
  return args;
}

areas::parties::PartyStatementArgs statementArgs(const json& args) {
  return data::shapeRead<areas::parties::PartyStatementArgs>(args);
}

struct FileRun {
  json answer;
  double longestStepMs = 0;
  int steps = 0;
};

// partyStatementFile run to its end on an io_context of its own, with a probe that runs
// whenever the file lets the queue run: the longest gap between the probe's turns is the
// longest the worker's queue would wait.
FileRun runFile(BenchContext& ctx) {
  FileRun run;
  asio::io_context ioc;
  bool done = false;
  auto future = asio::co_spawn(
      ioc,
      [&]() -> asio::awaitable<json> {
        // A named argument: GCC 12 destroys a braced temporary handed to a coroutine twice.
        areas::parties::PartyStatementFileArgs args{"client", "stmt", std::nullopt};
        json value = co_await areas::parties::partyStatementFile(ctx, args);
        done = true;
        co_return value;
      },
      asio::use_future);
  asio::co_spawn(
      ioc,
      [&]() -> asio::awaitable<void> {
        auto last = Clock::now();
        while (!done) {
          co_await asio::post(ioc, asio::use_awaitable);
          const auto now = Clock::now();
          run.longestStepMs =
              std::max(run.longestStepMs, std::chrono::duration<double, std::milli>(now - last).count());
          ++run.steps;
          last = now;
        }
      },
      asio::detached);
  ioc.run();
  run.answer = future.get();
  return run;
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
  int failed = 0;
  {
    std::unique_ptr<data::Database> db = openAsWorker(file);
    addClient(*db, shop.orgId, entries);
    db->exec("ANALYZE");
    BenchContext ctx(*db, shop.orgId);
    const data::TimeRange month = data::rangeOf(data::RangeKind::Monthly, kLastDay);

    // A cursor from the middle of all time, where the page's balance brought forward sums
    // half the entries.
    json middle;
    {
      json after;
      for (int read = 0; read < entries / 2; read += 500) {
        json args = pageArgs(std::nullopt, std::nullopt, after);
        args["limit"] = 500;
        const json page = areas::parties::partyStatement(ctx, statementArgs(args));
        if (page["rows"].empty()) break;
        after = page["rows"].back()["cursor"];
      }
      middle = after;
    }

    struct Case {
      const char* label;
      std::optional<std::string> from;
      std::optional<std::string> to;
      json after;
    };
    const Case cases[] = {{"partyStatement first page, all time", std::nullopt, std::nullopt, nullptr},
                          {"partyStatement first page, the last month", month.from, month.to, nullptr},
                          {"partyStatement page from the middle, all time", std::nullopt, std::nullopt, middle}};
    for (const Case& c : cases) {
      const auto args = statementArgs(pageArgs(c.from, c.to, c.after));
      json answer;
      const Sample measured = median(7, [&] { answer = areas::parties::partyStatement(ctx, args); });
      RawPage raw;
      const Sample reference = median(7, [&] {
        raw = rawPage(*db, shop.orgId, c.from.value_or(""), c.to.value_or("9999-12-31"), c.after, kPage);
      });
      const json& rows = answer["rows"];
      if (answer["statement"]["closing"].get<std::int64_t>() != raw.closing || rows.size() != raw.listed ||
          (raw.listed > 0 && rows.back()["balance"].get<std::int64_t>() != raw.lastBalance)) {
        std::fprintf(stderr, "%s: closing %s and %zu rows, the reference %lld and %zu rows\n", c.label,
                     answer["statement"]["closing"].dump().c_str(), rows.size(),
                     static_cast<long long>(raw.closing), raw.listed);
        failed = 1;
      }
      print(c.label, measured, reference);
    }

    // Every entry: the files, beside every entry read in order with the balance summed.
    FileRun run;
    const Sample measured = median(3, [&] { run = runFile(ctx); });
    RawPage raw;
    const Sample reference = median(3, [&] { raw = rawPage(*db, shop.orgId, "", "9999-12-31", nullptr, entries + 1); });
    const std::string html = run.answer["html"];
    if (html.find(areas::reports::reportMoney(raw.closing)) == std::string::npos) {
      std::fprintf(stderr, "the file's balance is not the reference's %lld\n", static_cast<long long>(raw.closing));
      failed = 1;
    }
    print("partyStatementFile, all time (page and spreadsheet)", measured, reference);
    std::printf("  %zu entries; %.1f MB of page and %.1f MB of spreadsheet; the longest step %.1f ms of %d\n",
                raw.listed, static_cast<double>(html.size()) / 1e6,
                static_cast<double>(run.answer["excel"].get<std::string>().size()) / 1e6, run.longestStepMs,
                run.steps);
  }
  std::filesystem::remove_all(folder);
  return failed;
}
