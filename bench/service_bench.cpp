// Service work on the shared benchmark shop (a plain program, not a test): saving a PC build
// of 50 parts and selling it (its draft invoice), completing a CCTV project of 200 sends (the
// site's movements voided and its invoice issued), finding warranty covers among 200,000
// (bench_shop.hpp's covered shop), and a 10-line till checkout of products with a warranty
// beside the same checkout of products without one. Each figure is the median and the
// slowest of its runs, beside a raw reference doing the same with plain SQL on the same file
// in the same run; every write runs in a transaction that is rolled back, so each run starts
// from the same shop. The rows each write changes are counted per table (SQLite's update
// hook) for the operation and for its reference, so the two can be seen to write the same.
//
//   VORN_BENCH_DOCUMENTS=n service_bench   (the shop's size, bench_shop.hpp)
//   VORN_BENCH_PROFILE=1 service_bench     (also each operation's costliest statements, from
//                                           SQLite's profile hook, in one extra run)
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "areas/builds/operations.generated.hpp"
#include "areas/cctv/operations.generated.hpp"
#include "areas/pos/operations.generated.hpp"
#include "areas/warranty/operations.generated.hpp"
#include "bench_kit.hpp"
#include "bench_shop.hpp"
#include "data/ids.hpp"

using namespace vorn;
using namespace vorn::areas;
using namespace vorn::bench;
using nlohmann::json;

namespace {

constexpr int kParts = 50;
constexpr int kSites = 20;   // items of the CCTV project
constexpr int kSends = 200;  // one unit of one item each
constexpr int kCovers = 200000;
constexpr int kRuns = 9;

struct Spread {
  Sample median;
  Sample worst;
};

Spread spread(const std::function<void()>& work) {
  std::vector<Sample> samples;
  for (int i = 0; i < kRuns; ++i) samples.push_back(timeOnce(work));
  std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.wall < b.wall; });
  return {samples[samples.size() / 2], samples.back()};
}

void report(const char* what, const Spread& measured, const Spread& reference, double aimMs) {
  const double ratio = measured.median.wall / reference.median.wall;
  std::printf("%-44s median %8.3f worst %8.3f ms   reference median %7.3f worst %7.3f ms   %5.1fx   aim %g ms, 3x: %s\n",
              what, measured.median.wall, measured.worst.wall, reference.median.wall, reference.worst.wall, ratio,
              aimMs, measured.median.wall <= aimMs && ratio <= 3.0 ? "met" : "NOT met");
  std::fflush(stdout);
}

// Rows changed per table and kind, from SQLite's update hook.
using RowCounts = std::map<std::string, int>;

void onUpdate(void* context, int kind, const char*, const char* table, sqlite3_int64) {
  const char* what = kind == SQLITE_INSERT ? "+" : kind == SQLITE_DELETE ? "-" : "~";
  ++(*static_cast<RowCounts*>(context))[std::string(what) + table];
}

std::string rowsWritten(data::Database& db, const std::function<void()>& work) {
  RowCounts counts;
  sqlite3_update_hook(db.raw(), &onUpdate, &counts);
  work();
  sqlite3_update_hook(db.raw(), nullptr, nullptr);
  std::string out;
  for (const auto& [table, n] : counts) out += " " + table + " " + std::to_string(n);
  return out;
}

template <class Args>
Args builds_args(const json& j) {
  Args args;
  builds::fill(j, args);
  return args;
}
template <class Args>
Args cctv_args(const json& j) {
  Args args;
  cctv::fill(j, args);
  return args;
}
template <class Args>
Args warranty_args(const json& j) {
  Args args;
  warranty::fill(j, args);
  return args;
}
template <class Args>
Args pos_args(const json& j) {
  Args args;
  pos::fill(j, args);
  return args;
}

std::int64_t saleRateOf(data::Database& db, const std::string& product) {
  return db.get("SELECT sale_rate FROM product WHERE id = ?1", product)->get<std::int64_t>(0);
}

// A build of kParts ordinary products, one of each, with VAT, at a final price 5 % under
// the parts' list so that pricing spreads a discount over them.
json buildInput(data::Database& db) {
  json parts = json::array();
  std::int64_t list = 0;
  for (int i = 0; i < kParts; ++i) {
    const std::string product = productId(1000 + i);
    const std::int64_t rate = saleRateOf(db, product);
    list += rate;
    parts.push_back({{"productId", product}, {"qty", 1000}, {"unitPrice", rate}, {"taxIds", {"vat"}}});
  }
  return {{"name", "Workstation"},
          {"partyId", clientId(1)},
          {"builtOn", "2026-01-10"},
          {"manualTotal", list - list / 20},
          {"parts", parts}};
}

// The raw reference of a save: the build's number taken, its row and a row per part.
void rawBuildSave(data::Database& db, const std::string& orgId, const json& input) {
  db.run("UPDATE document_sequence SET next_seq = next_seq + 1 WHERE org_id = ?1 AND doc_type = 'pc_build'", orgId);
  const std::string id = data::newId();
  db.run("INSERT INTO pc_build (id, org_id, seq, number, name, party_id, status, built_on, manual_total, "
         "discount_value, warranty_value, warranty_unit, show_part_prices, created_at, updated_at, version) "
         "VALUES (?1, ?2, 999999, 'PC-RAW', 'Workstation', ?3, 'draft', '2026-01-10', ?4, 0, 3, 'months', 1, 1, 1, 1)",
         id, orgId, clientId(1), input["manualTotal"].get<std::int64_t>());
  std::int64_t position = 0;
  for (const json& part : input["parts"]) {
    db.run("INSERT INTO pc_build_part (id, build_id, position, product_id, description, qty, rate, discount_value, "
           "taxes) VALUES (?1, ?2, ?3, ?4, ?5, 1000, ?6, 0, '{\"ids\":[\"vat\"]}')",
           data::newId(), id, ++position, part["productId"].get<std::string>(), part["productId"].get<std::string>(),
           part["unitPrice"].get<std::int64_t>());
  }
}

// The raw reference of a sale: the draft invoice's row, a line and a line tax per part, the
// rate and discount the pricing gave read from the build's parts.
void rawBuildSell(data::Database& db, const std::string& orgId, const std::string& buildId) {
  const std::string id = data::newId();
  db.run("INSERT INTO document (id, org_id, type, status, party_id, issue_date, discount_level, created_at, "
         "updated_at) VALUES (?1, ?2, 'invoice', 'draft', ?3, '2026-01-10', 'item', 1, 1)",
         id, orgId, clientId(1));
  std::int64_t lineNo = 0;
  for (const data::Row& part :
       db.all("SELECT id, product_id, description, qty, rate FROM pc_build_part WHERE build_id = ?1 ORDER BY position",
              buildId)) {
    const std::string line = data::newId();
    const std::int64_t rate = part.get<std::int64_t>(4);
    db.run("INSERT INTO document_line (id, document_id, line_no, product_id, description, unit, qty, rate, amount, "
           "discount, taxable, tax, net, build_id, build_part_id) VALUES (?1, ?2, ?3, ?4, ?5, 'Pcs', ?6, ?7, ?7, ?8, "
           "?7 - ?8, (?7 - ?8) * 15 / 100, ?7 - ?8, ?9, ?10)",
           line, id, ++lineNo, part.get<std::string>(1), part.get<std::string>(2), part.get<std::int64_t>(3), rate,
           rate / 20, buildId, part.get<std::string>(0));
    db.run("INSERT INTO document_line_tax (line_id, tax_id, amount) VALUES (?1, 'vat', ?2)", line, rate * 15 / 100);
  }
  db.run("UPDATE document SET subtotal = (SELECT sum(amount) FROM document_line WHERE document_id = ?1), "
         "total = (SELECT sum(net + tax) FROM document_line WHERE document_id = ?1) WHERE id = ?1",
         id);
}

}  // namespace

int main() {
  const ShopFacts plain = ensureShop(shopSizeAsked());
  const CoveredShop covered = ensureCoveredShop(plain, kCovers);
  std::printf("shop file: %s, %.1f MB, %lld covers%s\n", covered.shop.file.c_str(),
              static_cast<double>(covered.shop.bytes) / 1e6, static_cast<long long>(covered.coverCount),
              covered.builtMs > 0 ? (" (covers added in " + std::to_string(covered.builtMs / 1000) + " s)").c_str() : "");
  {
    double load[3] = {0, 0, 0};
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
      if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = -1;
      std::fclose(f);
    }
    std::printf("machine load at start: %.2f %.2f %.2f on %ld cores\n", load[0], load[1], load[2],
                sysconf(_SC_NPROCESSORS_ONLN));
  }
  const ShopFacts& shop = covered.shop;
  const auto folder = std::filesystem::temp_directory_path() / ("vorn-service-bench-" + std::to_string(::getpid()));
  const auto file = workingCopy(shop, folder);
  auto db = openAsWorker(file);
  BenchContext ctx(*db, shop.orgId);
  db->run("UPDATE organization SET settings = json_set(settings, '$.cctvEnabled', json('true'), '$.buildsEnabled', "
          "json('true')) WHERE id = ?1",
          shop.orgId);

  // --- PC builds: a new build of 50 parts saved, then sold on a draft invoice.
  const json input = buildInput(*db);
  const json saveArgs = {{"id", nullptr}, {"input", input}};
  auto save = [&] { builds::buildSave(ctx, builds_args<builds::BuildSaveArgs>(saveArgs)); };
  auto rawSave = [&] { rawBuildSave(*db, shop.orgId, input); };
  std::string rows;
  rolledBack(*db, [&] { rows = rowsWritten(*db, save); });
  std::printf("   rows of buildSave:%s\n", rows.c_str());
  rolledBack(*db, [&] { rows = rowsWritten(*db, rawSave); });
  std::printf("   rows of its reference:%s\n", rows.c_str());
  const Spread saved = spread([&] { rolledBack(*db, save); });
  const Spread rawSaved = spread([&] { rolledBack(*db, rawSave); });
  report("buildSave of 50 parts", saved, rawSaved, 50);
  profile(*db, "buildSave", [&] { rolledBack(*db, save); });

  std::string buildId;
  db->transaction([&] { buildId = builds::buildSave(ctx, builds_args<builds::BuildSaveArgs>(saveArgs))["id"]; });
  auto sell = [&] { builds::buildSell(ctx, builds_args<builds::BuildSellArgs>({{"id", buildId}})); };
  auto rawSell = [&] { rawBuildSell(*db, shop.orgId, buildId); };
  rolledBack(*db, [&] { rows = rowsWritten(*db, sell); });
  std::printf("   rows of buildSell:%s\n", rows.c_str());
  rolledBack(*db, [&] { rows = rowsWritten(*db, rawSell); });
  std::printf("   rows of its reference:%s\n", rows.c_str());
  const Spread sold = spread([&] { rolledBack(*db, sell); });
  const Spread rawSold = spread([&] { rolledBack(*db, rawSell); });
  report("buildSell of 50 parts (its draft invoice)", sold, rawSold, 50);
  profile(*db, "buildSell", [&] { rolledBack(*db, sell); });

  // --- CCTV: a project of kSites items, 10 units each, sent one unit at a time in kSends
  // sends, then completed: the sends' movements voided and the site's quantities issued on
  // one invoice.
  std::string projectId;
  db->transaction([&] {
    json items = json::array();
    for (int i = 0; i < kSites; ++i) {
      const std::string product = productId(2000 + i);
      items.push_back({{"productId", product}, {"qty", 10000}, {"rate", saleRateOf(*db, product)}, {"taxIds", {"vat"}}});
    }
    projectId = cctv::cctvCreate(ctx, cctv_args<cctv::CctvCreateArgs>(
                                          {{"input",
                                            {{"name", "Warehouse cameras"},
                                             {"partyId", clientId(2)},
                                             {"startedOn", "2026-01-03"},
                                             {"items", items}}}}))["id"];
    std::vector<std::string> itemIds;
    for (const data::Row& row :
         db->all("SELECT id FROM cctv_project_item WHERE project_id = ?1 ORDER BY position", projectId)) {
      itemIds.push_back(row.get<std::string>(0));
    }
    for (int n = 0; n < kSends; ++n) {
      cctv::cctvSend(ctx, cctv_args<cctv::CctvSendArgs>(
                              {{"id", projectId},
                               {"occurredOn", "2026-01-04"},
                               {"lines", {{{"itemId", itemIds[n % kSites]}, {"qty", 1000}}}}}));
    }
  });
  const std::int64_t siteMoves =
      db->get("SELECT count(*) FROM stock_movement WHERE cctv_move_id IN (SELECT id FROM cctv_move WHERE project_id = ?1) "
              "AND voided_at IS NULL",
              projectId)
          ->get<std::int64_t>(0);
  std::printf("   the project's live site movements: %lld\n", static_cast<long long>(siteMoves));
  auto complete = [&] {
    cctv::cctvComplete(ctx, cctv_args<cctv::CctvCompleteArgs>({{"id", projectId}, {"completedOn", "2026-01-20"}}));
  };
  // The raw reference: the site movements voided with their cost rows written again, then
  // the invoice as an issue writes it (its row, a line, a line tax, a movement and a cost
  // row per item), the number taken and the project marked completed with its event.
  auto rawComplete = [&] {
    db->run("UPDATE stock_movement SET voided_at = 1 WHERE cctv_move_id IN (SELECT id FROM cctv_move WHERE "
            "project_id = ?1) AND voided_at IS NULL",
            projectId);
    db->run("DELETE FROM stock_cost WHERE movement_id IN (SELECT m.id FROM stock_movement m JOIN cctv_move c ON "
            "c.id = m.cctv_move_id WHERE c.project_id = ?1)",
            projectId);
    const std::string id = data::newId();
    db->run("UPDATE document_sequence SET next_seq = next_seq + 1 WHERE org_id = ?1 AND doc_type = 'invoice'",
            shop.orgId);
    db->run("INSERT INTO document (id, org_id, type, status, number, party_id, issue_date, discount_level, created_at, "
            "updated_at) VALUES (?1, ?2, 'invoice', 'issued', 'INV-RAW', ?3, '2026-01-20', 'item', 1, 1)",
            id, shop.orgId, clientId(2));
    std::int64_t lineNo = 0;
    for (const data::Row& item : db->all("SELECT id, product_id, description, qty, rate FROM cctv_project_item "
                                         "WHERE project_id = ?1 ORDER BY position",
                                         projectId)) {
      const std::string line = data::newId();
      const std::string product = item.get<std::string>(1);
      const std::int64_t rate = item.get<std::int64_t>(4);
      db->run("INSERT INTO document_line (id, document_id, line_no, product_id, description, unit, qty, rate, amount, "
              "discount, taxable, tax, net, cctv_item_id) VALUES (?1, ?2, ?3, ?4, ?5, 'Pcs', 10000, ?6, ?6 * 10, 0, "
              "?6 * 10, ?6 * 15 / 10, ?6 * 10, ?7)",
              line, id, ++lineNo, product, item.get<std::string>(2), rate, item.get<std::string>(0));
      db->run("INSERT INTO document_line_tax (line_id, tax_id, amount) VALUES (?1, 'vat', ?2)", line, rate * 15 / 10);
      auto last = db->get("SELECT on_hand, avg_cost, value FROM stock_cost WHERE product_id = ?1 "
                          "ORDER BY occurred_on DESC, created_at DESC, movement_id DESC LIMIT 1",
                          product);
      const std::string move = data::newId();
      db->run("INSERT INTO stock_movement (id, org_id, product_id, kind, qty, unit_cost, occurred_on, document_id, "
              "document_line_id, created_at) VALUES (?1, ?2, ?3, 'sale', -10000, ?4, '2026-01-20', ?5, ?6, 2)",
              move, shop.orgId, product, last->get<std::int64_t>(1), id, line);
      db->run("INSERT INTO stock_cost (movement_id, org_id, product_id, occurred_on, created_at, kind, qty, document_id, "
              "document_line_id, value_change, cogs, on_hand, avg_cost, value) VALUES (?1, ?2, ?3, '2026-01-20', 2, "
              "'sale', -10000, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
              move, shop.orgId, product, id, line, -10 * last->get<std::int64_t>(1), 10 * last->get<std::int64_t>(1),
              last->get<std::int64_t>(0) - 10000, last->get<std::int64_t>(1),
              last->get<std::int64_t>(2) - 10 * last->get<std::int64_t>(1));
    }
    db->run("UPDATE cctv_project SET invoice_document_id = ?2, completed_on = '2026-01-20', status = 'completed', "
            "version = version + 1 WHERE id = ?1",
            projectId, id);
    db->run("INSERT INTO cctv_event (id, org_id, project_id, kind, document_id, at) VALUES (?1, ?2, ?3, "
            "'completed', ?4, 3)",
            data::newId(), shop.orgId, projectId, id);
  };
  rolledBack(*db, [&] { rows = rowsWritten(*db, complete); });
  std::printf("   rows of cctvComplete:%s\n", rows.c_str());
  rolledBack(*db, [&] { rows = rowsWritten(*db, rawComplete); });
  std::printf("   rows of its reference:%s\n", rows.c_str());
  const Spread completed = spread([&] { rolledBack(*db, complete); });
  const Spread rawCompleted = spread([&] { rolledBack(*db, rawComplete); });
  report("cctvComplete of 200 sends", completed, rawCompleted, 200);
  profile(*db, "cctvComplete", [&] { rolledBack(*db, complete); });

  // --- Warranty covers: the first page of claimFind, beside a raw read of the first 50
  // covers in the same order with the same columns read out.
  const std::string day = "2026-03-01";
  auto rawFirst50 = [&] {
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db->raw(),
                       "SELECT c.id, c.kind, c.status, c.document_id, c.document_line_id, c.product_id, c.party_id, "
                       "c.start_on, c.end_on, c.period_value, c.period_unit FROM warranty_cover c "
                       "ORDER BY c.rowid DESC LIMIT 50",
                       -1, &read, nullptr);
    std::size_t bytes = 0;
    while (sqlite3_step(read) == SQLITE_ROW) bytes += readColumns(read);
    sqlite3_finalize(read);
    if (bytes == 0) throw std::runtime_error("no covers read");
  };
  const Spread rawFound = spread(rawFirst50);
  const std::string someClient = db->get("SELECT p.name FROM warranty_cover c JOIN party p ON p.id = c.party_id "
                                         "ORDER BY c.rowid LIMIT 1 OFFSET 777")
                                     ->get<std::string>(0);
  struct Find {
    const char* what;
    json args;
    double aim;
  };
  const std::vector<Find> finds = {
      {"claimFind, first page", {{"day", day}, {"state", "any"}}, 200},
      {"claimFind, under warranty", {{"day", day}, {"state", "under"}}, 200},
      {"claimFind, ended", {{"day", day}, {"state", "ended"}}, 200},
      {"claimFind, search a common word", {{"day", day}, {"state", "any"}, {"search", "cable"}}, 200},
      {"claimFind, search a customer", {{"day", day}, {"state", "any"}, {"search", someClient}}, 200},
      {"claimFind, search a rare word", {{"day", day}, {"state", "any"}, {"search", kRareWord}}, 200},
      {"claimFind, search matching nothing", {{"day", day}, {"state", "any"}, {"search", "zzqx"}}, 200},
  };
  for (const Find& find : finds) {
    std::size_t found = 0;
    auto run = [&] {
      found = warranty::claimFind(ctx, warranty_args<warranty::ClaimFindArgs>(find.args))["rows"].size();
    };
    const Spread measured = spread(run);
    report(find.what, measured, rawFound, find.aim);
    std::printf("   (%zu rows)\n", found);
    profile(*db, find.what, run);
  }

  // --- The till: a 10-line sale of products with a 12-month warranty (ten covers written),
  // beside the same sale of products without one.
  auto checkoutOf = [&](int first) {
    json lines = json::array();
    for (int i = 0; i < 10; ++i) {
      const std::string product = productId(first + i);
      lines.push_back({{"productId", product}, {"description", product}, {"qty", 1000}, {"rate", 1000},
                       {"taxIds", {"vat"}}});
    }
    return json{{"draft", {{"type", "invoice"}, {"discountLevel", "overall"}, {"lines", lines}}},
                {"paid", true},
                {"total", 11500},
                {"partyId", clientId(4)},
                {"issueDate", "2026-01-02"},
                {"tendered", 11500}};
  };
  for (int i = 0; i < 10; ++i) {
    db->run("UPDATE product SET warranty_value = 12, warranty_unit = 'months' WHERE id = ?1", productId(3000 + i));
  }
  const json covered10 = checkoutOf(3000);
  const json plain10 = checkoutOf(3100);
  auto checkoutCovered = [&] { pos::posCheckout(ctx, pos_args<pos::PosCheckoutArgs>(covered10)); };
  auto checkoutPlain = [&] { pos::posCheckout(ctx, pos_args<pos::PosCheckoutArgs>(plain10)); };
  // A till's worker counts the shop's unnumbered receipts once per connection and keeps the
  // figure in a TEMP table; a sale rolled back takes that figure with it, so that every
  // rolled-back run would count them again. One sale kept first, as the till's first of the
  // day, leaves the runs measuring the sales that follow it.
  db->transaction([&] { pos::posCheckout(ctx, pos_args<pos::PosCheckoutArgs>(checkoutOf(3200))); });
  rolledBack(*db, [&] { rows = rowsWritten(*db, checkoutCovered); });
  std::printf("   rows of posCheckout with covers:%s\n", rows.c_str());
  rolledBack(*db, [&] { rows = rowsWritten(*db, checkoutPlain); });
  std::printf("   rows of posCheckout without:%s\n", rows.c_str());
  const Spread withCovers = spread([&] { rolledBack(*db, checkoutCovered); });
  const Spread without = spread([&] { rolledBack(*db, checkoutPlain); });
  report("posCheckout of 10 lines with covers", withCovers, without, 50);
  profile(*db, "posCheckout with covers", [&] { rolledBack(*db, checkoutCovered); });

  db->close();
  std::filesystem::remove_all(folder);
  return 0;
}
