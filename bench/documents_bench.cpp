// The documents' hot paths: computeDocumentTotals of a 200-line document with three taxes
// (run on every keystroke in the editor and for every document a report recomputes);
// through the worker, message in to reply out, on one copy of the shared benchmark shop
// (bench_shop.hpp: a million documents, their parties, stock and money): the issue of a
// 10-line invoice with its receipt and the till's checkout of the same cart (beside raw
// SQLite writing the same rows), a voucher over 50 open invoices, and updateDraft of a
// 200-line document with and without the index of stock movements by document line.
//
// The worker holds its file exclusively, so the raw writes run before any worker opens
// the copy, and the worker without the line index (its documents area attached without
// making it) runs last.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sqlite3.h>

#include "areas/documents/document_totals.hpp"
#include "areas/documents/numbering.hpp"
#include "areas/inventory/costing.hpp"
#include "areas/all_areas.hpp"
#include "bench_kit.hpp"
#include "bench_shop.hpp"
#include "data/kept_table.hpp"
#include "data/collation.hpp"
#include "data/database.hpp"
#include "data/ids.hpp"
#include "data/worker.hpp"

namespace {

using nlohmann::json;
using namespace vorn::data;
using namespace vorn::areas::documents;

constexpr int kLines = 200;

// The shop's own taxes (bench_shop.hpp): ids and rates as the generator writes them.
json taxes() {
  return json::array({{{"id", "vat"}, {"rateBp", 1500}, {"inclusive", false}, {"withholding", false}},
                      {{"id", "gst"}, {"rateBp", 800}, {"inclusive", true}, {"withholding", false}},
                      {{"id", "wht"}, {"rateBp", 200}, {"inclusive", false}, {"withholding", true}}});
}

json lines(bool withProducts) {
  json list = json::array();
  for (int i = 0; i < kLines; ++i) {
    json line = {{"description", "Item " + std::to_string(i)},
                 {"qty", 1000 + (i % 7) * 250},
                 {"rate", 1999 + i * 37},
                 {"taxIds", {"vat", "gst", "wht"}}};
    if (withProducts) line["productId"] = "p" + std::to_string(i % 20);
    list.push_back(std::move(line));
  }
  return list;
}

void BM_ComputeTotals200Lines3Taxes(benchmark::State& state) {
  const TotalsInput input = totalsInputFromJson({{"lines", lines(false)},
                                                 {"taxes", taxes()},
                                                 {"discountLevel", "overall"},
                                                 {"overallDiscount", {{"kind", "percent"}, {"bp", 350}}},
                                                 {"shipping", 500},
                                                 {"adjustment", -3}});
  for (auto _ : state) benchmark::DoNotOptimize(computeDocumentTotals(input));
}
BENCHMARK(BM_ComputeTotals200Lines3Taxes);

// A product's position after its newest cost row, as the ledger keeps it.
struct Position {
  std::int64_t onHand = 0;
  std::int64_t avgCost = 0;
  std::int64_t value = 0;
};
Position positionOf(Database& db, const std::string& product) {
  auto row = db.get("SELECT on_hand, avg_cost, value FROM stock_cost WHERE product_id = ?1 "
                    "ORDER BY occurred_on DESC, created_at DESC, movement_id DESC LIMIT 1",
                    product);
  if (!row) return {};
  return {row->get<std::int64_t>(0), row->get<std::int64_t>(1), row->get<std::int64_t>(2)};
}

// Now, in milliseconds, as the worker stamps what it writes: rows written raw take their
// place in the ledger where the worker's own would.
std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A movement with its cost row as the ledger writes them (the figures from the shop's own
// average book, continuing from `before`), its product's dirty mark spent as the ledger's
// refresh spends it. Answers the product's position after it.
Position writeMovement(Database& db, const std::string& orgId, const std::string& product, const char* kind,
                       std::int64_t qty, std::int64_t unitCost, const char* on,
                       const std::optional<std::string>& document, const std::optional<std::string>& line,
                       const Position& before) {
  vorn::areas::inventory::ReplayMovement move;
  move.qty = qty;
  if (qty > 0) move.unitCost = unitCost;
  vorn::areas::inventory::ReplayStart start;
  start.onHand = before.onHand;
  start.avgCost = before.avgCost;
  start.value = before.value;
  const vorn::areas::inventory::ReplayStep step =
      vorn::areas::inventory::replay({move}, vorn::areas::inventory::CostMethod::kAverage, start).front();
  const std::string id = vorn::data::newId();
  const std::int64_t at = nowMs();
  db.run("INSERT INTO stock_movement (id, org_id, product_id, document_id, document_line_id, kind, qty, unit_cost, "
         "occurred_on, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
         id, orgId, product, document, line, kind, qty, qty > 0 ? std::optional<std::int64_t>(unitCost) : std::nullopt,
         on, at);
  db.run("INSERT INTO stock_cost (movement_id, org_id, product_id, occurred_on, created_at, kind, qty, document_id, "
         "document_line_id, value_change, cogs, on_hand, avg_cost, value) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
         "?10, ?11, ?12, ?13, ?14)",
         id, orgId, product, on, at, kind, qty, document, line, step.valueChange,
         std::string_view(kind) == "sale" ? -step.valueChange : 0, step.onHand, step.avgCost, step.value);
  db.run("DELETE FROM stock_cost_dirty WHERE product_id = ?1", product);
  return {step.onHand, step.avgCost, step.value};
}

// Units added to each of the ten products before any run.
constexpr std::int64_t kTopUp = 1000000 * 1000;

// The one working copy every benchmark of this file writes to, and ten products with stock
// enough for every invoice the benchmarks issue.
struct BenchCopy {
  BenchCopy() {
    folder = std::filesystem::temp_directory_path() / ("vorn-documents-bench-" + std::to_string(::getpid()));
    const vorn::bench::ShopFacts shop = vorn::bench::ensureShop({});
    orgId = shop.orgId;
    file = vorn::bench::workingCopy(shop, folder);
    auto db = Database::open(file.string(), SQLITE_OPEN_READWRITE);
    for (const Row& row : db->all("SELECT product_id FROM stock_movement WHERE voided_at IS NULL "
                                  "GROUP BY product_id ORDER BY sum(qty) DESC LIMIT 10")) {
      stocked.push_back(row.get<std::string>(0));
    }
    // Every run sells one of each, and a product sold below 0 replays its history from the
    // last point it had stock at every later sale: a delivery dated after the history, before
    // the sales, keeps all of them in stock, so that each sale costs what a sale costs.
    db->transaction([&] {
      for (const std::string& product : stocked) {
        const Position before = positionOf(*db, product);
        writeMovement(*db, orgId, product, "purchase", kTopUp, before.avgCost, "2026-01-01", std::nullopt,
                      std::nullopt, before);
      }
    });
  }
  ~BenchCopy() { std::filesystem::remove_all(folder); }
  std::filesystem::path folder;
  std::filesystem::path file;
  std::string orgId;
  std::vector<std::string> stocked;
};

BenchCopy& benchCopy() {
  static BenchCopy copy;
  return copy;
}

// With VORN_BENCH_TRACE set, every statement of the worker's connection that takes longer
// than that many microseconds is written to standard error with its time: where a run's
// time goes, statement by statement.
int traceStatement(unsigned, void* threshold, void* statement, void* nanoseconds) {
  const auto took = *static_cast<std::int64_t*>(nanoseconds);
  if (took / 1000 < *static_cast<std::int64_t*>(threshold)) return 0;
  char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
  std::fprintf(stderr, "%9.3f ms  %s\n", static_cast<double>(took) / 1e6, sql ? sql : "?");
  sqlite3_free(sql);
  return 0;
}

// With VORN_BENCH_COUNT set, the statements each run of the sale benchmarks makes are
// counted (the worker's and the raw connection's alike) and shown as a counter.
std::atomic<std::int64_t> statements{0};
int countStatement(unsigned, void*, void*, void*) {
  statements.fetch_add(1, std::memory_order_relaxed);
  return 0;
}
bool counting() { return std::getenv("VORN_BENCH_COUNT") != nullptr; }
void countStatements(Database& db) {
  if (counting()) sqlite3_trace_v2(db.raw(), SQLITE_TRACE_PROFILE, &countStatement, nullptr);
}
std::int64_t statementCount() { return statements.load(); }
void reportStatements(benchmark::State& state, std::int64_t before) {
  if (!counting() || state.iterations() == 0) return;
  state.counters["statements"] =
      static_cast<double>(statementCount() - before) / static_cast<double>(state.iterations());
}

Area traceArea() {
  Area area;
  area.name = "bench_trace";
  area.onAttach = [](Database& db) {
    static std::int64_t threshold = 0;
    if (const char* given = std::getenv("VORN_BENCH_TRACE")) threshold = std::atoll(given);
    if (counting()) {
      countStatements(db);
    } else {
      sqlite3_trace_v2(db.raw(), SQLITE_TRACE_PROFILE, &traceStatement, &threshold);
    }
  };
  return area;
}

// The worker on the copy, with or without the index of stock lines.
vorn::bench::WorkerDriver* startWorker(const std::filesystem::path& file, bool lineIndex) {
  WorkerOptions options;
  options.databasePath = file;
  options.areas = vorn::areas::allAreas();
  if (std::getenv("VORN_BENCH_TRACE") || counting()) options.areas.push_back(traceArea());
  if (!lineIndex) {
    Database::open(file.string(), SQLITE_OPEN_READWRITE)
        ->exec("DROP INDEX IF EXISTS stock_movement_document_line_idx");
    for (Area& area : options.areas) {
      if (area.name == "documents") area.onAttach = nullptr;
    }
  }
  return new vorn::bench::WorkerDriver(std::move(options));
}

// One worker at a time on the copy (it locks the file): the one asked for, made when the
// other kind is open. Copying and opening a shop of this size takes far longer than the
// runs, so a worker serves every run the library makes.
std::unique_ptr<vorn::bench::WorkerDriver>& openWorker() {
  benchCopy();  // made first, so that it outlives the worker at exit
  static std::unique_ptr<vorn::bench::WorkerDriver> worker;
  return worker;
}
vorn::bench::WorkerDriver& benchWorker(bool lineIndex) {
  static bool withIndex = true;
  auto& worker = openWorker();
  if (!worker || withIndex != lineIndex) {
    worker.reset();
    worker.reset(startWorker(benchCopy().file, lineIndex));
    withIndex = lineIndex;
  }
  return *worker;
}

json draftInput(const std::string& partyId, json lines) {
  return {{"type", "invoice"},
          {"partyId", partyId},
          {"issueDate", "2026-01-02"},
          {"discountLevel", "overall"},
          {"lines", std::move(lines)}};
}

// Ten stocked products, one of each at 1,000 with the shop's 15 % tax: a total of 11,500.
json issueLines() {
  json list = json::array();
  for (const std::string& product : benchCopy().stocked) {
    list.push_back({{"productId", product}, {"description", product}, {"qty", 1000}, {"rate", 1000}, {"taxIds", {"vat"}}});
  }
  return list;
}
constexpr std::int64_t kIssueTotal = 11500;

// The rows an issued 10-line invoice with its receipt leaves (the document, its lines and
// their taxes, a stock movement and its cost row per line as the ledger writes them, the
// receipt, the next number), written by plain statements in one transaction.
void BM_RawIssueRows10LinesWithReceipt(benchmark::State& state) {
  openWorker().reset();
  BenchCopy& copy = benchCopy();
  auto db = Database::open(copy.file.string(), SQLITE_OPEN_READWRITE);
  countStatements(*db);
  const std::string party = vorn::bench::clientId(3);
  std::vector<Position> positions;
  for (const std::string& product : copy.stocked) positions.push_back(positionOf(*db, product));
  static std::int64_t n = 0;  // the library calls this function more than once
  // The numbers the worker would take next, found once: the invoice's sequence and the
  // receipt's voucher number, each taken in turn.
  std::int64_t seq = db->get("SELECT next_seq FROM document_sequence WHERE org_id = ?1 AND doc_type = 'invoice'",
                             copy.orgId)
                         ->get<std::int64_t>(0);
  const std::string voucher = nextVoucherNumber(*db, copy.orgId, "in");
  const std::size_t digitsAt = voucher.find_last_not_of("0123456789") + 1;
  std::int64_t voucherSeq = std::stoll(voucher.substr(digitsAt));
  const std::int64_t statementsBefore = statementCount();
  for (auto _ : state) {
    ++n;
    db->transaction([&] {
      const std::string doc = "raw-doc-" + std::to_string(n);
      const std::int64_t at = nowMs();
      db->run("INSERT INTO document (id, org_id, type, status, number, seq, party_id, issue_date, subtotal, "
              "discount_total, taxable_total, inclusive_tax_total, exclusive_tax_total, withholding_total, shipping, "
              "adjustment, total, discount_level, is_pos, created_at, updated_at) VALUES (?1, ?2, 'invoice', "
              "'issued', ?3, ?6, ?4, '2026-01-02', 10000, 0, 10000, 0, 1500, 0, 0, 0, 11500, 'overall', 1, ?5, ?5)",
              doc, copy.orgId, "INV" + std::to_string(seq), party, at, seq);
      ++seq;
      for (int i = 0; i < 10; ++i) {
        const std::string line = doc + "-" + std::to_string(i);
        const std::string& product = copy.stocked[i];
        db->run("INSERT INTO document_line (id, document_id, line_no, product_id, description, qty, rate, amount, "
                "discount, taxable, tax, net, service, service_cost) VALUES (?1, ?2, ?3, ?4, ?4, 1000, 1000, 1000, "
                "0, 1000, 150, 1150, 0, 0)",
                line, doc, i + 1, product);
        db->run("INSERT INTO document_line_tax (line_id, tax_id, amount, rate_bp) VALUES (?1, 'vat', 150, NULL)", line);
        positions[i] = writeMovement(*db, copy.orgId, product, "sale", -1000, 0, "2026-01-02", doc, line, positions[i]);
      }
      db->run("INSERT INTO payment (id, org_id, document_id, party_id, direction, kind, amount, paid_on, voucher_no, "
              "created_at) VALUES (?1, ?2, ?3, ?4, 'in', 'receipt', 11500, '2026-01-02', ?5, ?6)",
              doc + "-p", copy.orgId, doc, party, voucher.substr(0, digitsAt) + std::to_string(voucherSeq++), at);
      db->run("UPDATE document_sequence SET next_seq = next_seq + 1 WHERE org_id = ?1 AND doc_type = 'invoice'",
              copy.orgId);
    });
  }
  reportStatements(state, statementsBefore);
}
BENCHMARK(BM_RawIssueRows10LinesWithReceipt)->Unit(benchmark::kMillisecond)->UseRealTime();

// The party list's figures made from nothing, as the first attach of a shop without them
// makes them (an older file, an import): every party's balance, unpaid count and document
// count from the whole ledger. Each run drops the table and attaches a fresh connection.
void BM_PartyFiguresFirstBuild(benchmark::State& state) {
  openWorker().reset();
  const std::filesystem::path file = benchCopy().file;
  Area parties;
  for (Area& area : vorn::areas::allAreas()) {
    if (area.name == "parties") parties = area;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto db = Database::open(file.string(), SQLITE_OPEN_READWRITE);
    registerNameRules(db->raw());
    db->exec("DROP TABLE IF EXISTS party_figures; DROP TABLE IF EXISTS party_figures_dirty; "
             "DROP TABLE IF EXISTS party_figures_meta;");
    state.ResumeTiming();
    parties.onAttach(*db);
    vorn::data::fillKeptTables(*db);
    state.PauseTiming();
    if (!db->get("SELECT 1 FROM party_figures LIMIT 1")) state.SkipWithError("no figures were made");
    db.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PartyFiguresFirstBuild)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// editorIssue of a saved 10-line draft with one receipt of its whole total: re-pricing,
// the number, ten stock movements through the ledger with their cost rows, the receipt
// with its voucher number. The draft is saved outside the timing.
void BM_DocIssue10LinesWithReceiptThroughWorker(benchmark::State& state) {
  vorn::bench::WorkerDriver& worker = benchWorker(true);
  const json input = draftInput(vorn::bench::clientId(4), issueLines());
  for (auto _ : state) {
    state.PauseTiming();
    const json id = worker.command("createDraft", {{"input", input}});
    state.ResumeTiming();
    worker.command("editorIssue", {{"documentId", id},
                                   {"direction", "in"},
                                   {"payments", {{{"amount", kIssueTotal}, {"paidOn", "2026-01-02"}}}}});
  }
}
BENCHMARK(BM_DocIssue10LinesWithReceiptThroughWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same issue without the receipt: what the voucher numbering and the receipt add to
// the figure above.
void BM_DocIssue10LinesThroughWorker(benchmark::State& state) {
  vorn::bench::WorkerDriver& worker = benchWorker(true);
  const json input = draftInput(vorn::bench::clientId(4), issueLines());
  for (auto _ : state) {
    state.PauseTiming();
    const json id = worker.command("createDraft", {{"input", input}});
    state.ResumeTiming();
    worker.command("docIssue", {{"id", id}});
  }
}
BENCHMARK(BM_DocIssue10LinesThroughWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

// The till's checkout of a 10-line cart paid in full, message in to reply out: the draft
// created, re-priced and issued (number, ten stock movements with their cost rows) and the
// receipt with its voucher number, in one transaction. The raw rows above are its reference.
// The CPU column counts the worker's thread too.
void BM_PosCheckout10LinesPaidThroughWorker(benchmark::State& state) {
  vorn::bench::WorkerDriver& worker = benchWorker(true);
  const json sale = {{"draft", {{"type", "invoice"}, {"discountLevel", "overall"}, {"lines", issueLines()}}},
                     {"paid", true},
                     {"total", kIssueTotal},
                     {"partyId", vorn::bench::clientId(4)},
                     {"issueDate", "2026-01-02"},
                     {"tendered", kIssueTotal}};
  const std::int64_t before = statementCount();
  for (auto _ : state) worker.command("posCheckout", sale);
  reportStatements(state, before);
}
BENCHMARK(BM_PosCheckout10LinesPaidThroughWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// One voucher of 50 shared out over 50 open invoices of one client, 1 each: the allocation
// reads every invoice's balance and writes a receipt row per invoice.
void BM_PaymentRecordOver50OpenInvoicesThroughWorker(benchmark::State& state) {
  vorn::bench::WorkerDriver& worker = benchWorker(true);
  static json allocations = [&] {
    json list = json::array();
    for (int i = 0; i < 50; ++i) {
      const json id = worker.command(
          "createDraft", {{"input", draftInput(vorn::bench::clientId(5),
                                              {{{"description", "Service"}, {"qty", 1000}, {"rate", 10000000},
                                                {"taxIds", json::array()}}})}});
      worker.command("docIssue", {{"id", id}});
      list.push_back({{"documentId", id}, {"amount", 1}});
    }
    return list;
  }();
  for (auto _ : state) {
    worker.command("paymentRecord",
                   {{"partyId", vorn::bench::clientId(5)},
                    {"direction", "in"},
                    {"input", {{"amount", 50}, {"paidOn", "2026-01-03"}, {"allocations", allocations}}}});
  }
}
BENCHMARK(BM_PaymentRecordOver50OpenInvoicesThroughWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

void updateDraft200Lines(benchmark::State& state, bool lineIndex) {
  vorn::bench::WorkerDriver& worker = benchWorker(lineIndex);
  json input = draftInput(vorn::bench::clientId(1), lines(true));
  const json id = worker.command("createDraft", {{"input", input}});
  int round = 0;
  for (auto _ : state) {
    input["adjustment"] = ++round % 50;  // a real change each time
    worker.command("updateDraft", {{"id", id}, {"input", input}});
  }
}
void BM_UpdateDraft200LinesThroughWorker(benchmark::State& state) { updateDraft200Lines(state, true); }
// The CPU column counts every thread of the process, the worker's included, so it stays
// readable when other work shares the machine; the real time includes the wait for the disk.
BENCHMARK(BM_UpdateDraft200LinesThroughWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
// The same save where the stock movements have no index by document line: each of the 200
// lines deleted is checked against the movements that may name it.
void BM_UpdateDraft200LinesWithoutLineIndex(benchmark::State& state) { updateDraft200Lines(state, false); }
BENCHMARK(BM_UpdateDraft200LinesWithoutLineIndex)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
