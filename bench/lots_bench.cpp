// Batches and serial numbers on the shared benchmark shop (a plain program, not a test):
// a 10-line invoice whose lines pick batches (expiry first, from a product with 1,000
// batches) and serial numbers (from a product with 1,000,000 serials), issued through the
// one issue path, beside the same invoice on plain products of the shop (the reference);
// and the serial lookup of an exact number, of the start of one and of a part inside one
// among the 1,000,000 serials, each beside the plain read of the serials equal to the text.
// Each figure is the median of its runs (and for the lookups the worst), wall time with the
// process's CPU time over the same span.
//
//   lots_bench   (the shop of bench_shop.hpp's default size, built once per machine)
//
// This program works on a copy of the kept shop and adds its two products to the copy.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_kit.hpp"
#include "bench_shop.hpp"
#include "areas/all_areas.hpp"
#include "areas/documents/services.hpp"
#include "areas/inventory/operations.generated.hpp"
#include "data/collation.hpp"
#include "data/database.hpp"
#include "data/open_database.hpp"

using namespace vorn;
using namespace vorn::areas;
using namespace vorn::bench;

namespace {

constexpr int kBatches = 1000;
constexpr int kSerials = 1000000;

std::string serialText(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "SN%08d", n);
  return text;
}

// The two tracked products, written straight into the copy: "lots" with 1,000 batches of
// 1,000 units (expiries spread over three years) and "units" with 1,000,000 serials in
// stock, each with its opening movement.
void addTrackedProducts(data::Database& db, const std::string& orgId) {
  db.transaction([&] {
    for (const char* id : {"lots", "units"}) {
      db.run("INSERT INTO product (id, org_id, name, unit, inventory_enabled, allow_fraction, batch_mode, "
             "track_serials, created_at, updated_at) VALUES (?1, ?2, ?3, 'Pcs', 1, 0, ?4, ?5, 1, 1)",
             id, orgId, std::string("Bench ") + id, std::string(id) == "lots" ? "track_expiry" : "off",
             std::int64_t{std::string(id) == "units"});
    }
    db.run("INSERT INTO stock_movement (id, org_id, product_id, kind, qty, unit_cost, occurred_on, created_at) "
           "VALUES ('lots-open', ?1, 'lots', 'opening', ?2, 100, '2025-01-01', 1)",
           orgId, std::int64_t{kBatches} * 1000 * 1000);
    for (int i = 0; i < kBatches; ++i) {
      char expiry[16];
      std::snprintf(expiry, sizeof expiry, "%04d-%02d-%02d", 2026 + i / 360, 1 + (i / 30) % 12, 1 + i % 28);
      const std::string id = "lot" + std::to_string(i);
      db.run("INSERT INTO product_batch (id, org_id, product_id, batch_no, batch_key, expiry_on, received_on, "
             "cost_minor, qty, created_at, updated_at) VALUES (?1, ?2, 'lots', ?3, ?4, ?5, '2025-01-01', 100, 0, 1, 1)",
             id, orgId, "L" + std::to_string(i), "l" + std::to_string(i), std::string(expiry));
      db.run("INSERT INTO stock_batch_move (id, org_id, product_id, batch_id, movement_id, kind, qty, occurred_on, "
             "created_at) VALUES (?1, ?2, 'lots', ?3, 'lots-open', 'move', ?4, '2025-01-01', 1)",
             "part" + std::to_string(i), orgId, id, std::int64_t{1000} * 1000);
    }
    db.run("INSERT INTO stock_movement (id, org_id, product_id, kind, qty, unit_cost, occurred_on, created_at) "
           "VALUES ('units-open', ?1, 'units', 'opening', ?2, 100, '2025-01-01', 1)",
           orgId, std::int64_t{kSerials} * 1000);
    for (int i = 0; i < kSerials; ++i) {
      const std::string text = serialText(i);
      db.run("INSERT INTO product_serial (id, org_id, product_id, serial, serial_key, status, source, received_on, "
             "created_at, updated_at) VALUES (?1, ?2, 'units', ?3, ?4, 'in_stock', 'opening', '2025-01-01', 1, 1)",
             "sn" + std::to_string(i), orgId, text, data::foldName(text));
    }
  });
  db.exec("ANALYZE");
}

int nextSerial = 0;

// Ten lines: five of the batch product (3 units each, picked expiry first) and five of the
// serial product (one picked serial each); or the same ten on plain products.
nlohmann::json invoiceInput(bool tracked) {
  nlohmann::json lines = nlohmann::json::array();
  for (int i = 0; i < 10; ++i) {
    nlohmann::json line = {{"description", "line"}, {"qty", 3000}, {"rate", 1000}};
    if (!tracked) {
      line["productId"] = bench::productId(1000 + i);
    } else if (i % 2 == 0) {
      line["productId"] = "lots";
    } else {
      line["productId"] = "units";
      line["qty"] = 1000;
      line["serialIds"] = {"sn" + std::to_string(nextSerial++)};
    }
    lines.push_back(line);
  }
  return {{"type", "invoice"}, {"partyId", bench::clientId(1)}, {"issueDate", "2026-01-15"},
          {"discountLevel", "overall"}, {"lines", lines}};
}

Sample issueOne(BenchContext& ctx, bool tracked) {
  std::string id;
  ctx.db().transaction([&] { id = documents::createDraftDocument(ctx, documents::draftInputOf(invoiceInput(tracked))); });
  return timeOnce([&] { ctx.db().transaction([&] { documents::issueDocument(ctx, id); }); });
}

// The median and the worst of `runs` timings, by wall time.
struct Spread {
  Sample median;
  Sample worst;
};

Spread spread(int runs, const std::function<void()>& work) {
  std::vector<Sample> samples;
  for (int i = 0; i < runs; ++i) samples.push_back(timeOnce(work));
  std::sort(samples.begin(), samples.end(),
            [](const Sample& a, const Sample& b) { return a.wall < b.wall; });
  return {samples[samples.size() / 2], samples.back()};
}

void printSpread(const char* what, const Spread& measured, const Spread& reference) {
  std::printf(
      "%-50s median %8.3f ms (cpu %8.3f) worst %8.3f   reference median %8.3f worst %8.3f\n", what,
      measured.median.wall, measured.median.cpu, measured.worst.wall, reference.median.wall,
      reference.worst.wall);
  std::fflush(stdout);
}

Sample medianOf(std::vector<Sample> samples) {
  std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.wall < b.wall; });
  return samples[samples.size() / 2];
}

}  // namespace

int main() {
  const bench::ShopFacts shop = bench::ensureShop(bench::ShopSize{});
  std::printf("shop file: %s, %.1f MB\n", shop.file.c_str(), static_cast<double>(shop.bytes) / 1e6);
  const auto folder = std::filesystem::temp_directory_path() / "vorn-lots-bench";
  const auto file = bench::workingCopy(shop, folder);
  std::unique_ptr<data::Database> db = openAsWorker(file);
  BenchContext ctx(*db, shop.orgId);
  const Sample added = timeOnce([&] { addTrackedProducts(*db, shop.orgId); });
  std::printf("added 1,000 batches and 1,000,000 serials in %.0f ms\n", added.wall);

  // Warm both paths once, then alternate so that both see the same cache.
  issueOne(ctx, true);
  issueOne(ctx, false);
  std::vector<Sample> tracked, plain;
  for (int run = 0; run < 21; ++run) {
    tracked.push_back(issueOne(ctx, true));
    plain.push_back(issueOne(ctx, false));
  }
  print("10-line invoice issued, picking batches and serials", medianOf(tracked), medianOf(plain));

  // Each lookup beside the plain read of the serials equal to the text, straight from SQLite.
  auto lookup = [&](const std::string& text) {
    return spread(21, [&] { inventory::serialLookup(ctx, inventory::SerialLookupArgs{text, 30}); });
  };
  auto equal = [&](const std::string& text) {
    const std::string key = data::foldName(text);
    return spread(21, [&] {
      db->all(
          "SELECT s.id, s.serial, s.status, p.name FROM product_serial s "
          "JOIN product p ON p.id = s.product_id WHERE s.org_id = ?1 AND s.serial_key = ?2",
          shop.orgId, key);
    });
  };
  const std::string middle = serialText(kSerials / 2);
  printSpread(("serialLookup exact " + middle).c_str(), lookup(middle), equal(middle));
  printSpread(("serialLookup start " + middle.substr(0, 8)).c_str(), lookup(middle.substr(0, 8)),
              equal(middle));
  printSpread(("serialLookup inside " + middle.substr(4)).c_str(), lookup(middle.substr(4)),
              equal(middle));
  printSpread("serialLookup inside, nothing matches (\"zq9\")", lookup("zq9"), equal(middle));
  db->close();
  std::filesystem::remove_all(folder);
  return 0;
}
