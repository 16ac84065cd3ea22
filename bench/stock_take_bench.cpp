// A stock take of 5,000 products on the shared benchmark shop (a plain program, not a
// test): every fifth product's count is one up, one in five one down where there is stock,
// the rest as the ledger holds them, applied as one stockTakeApply in one transaction.
// Each figure is the median of its runs, wall time with the process's CPU time over the
// same span; the reference is reading the 5,000 on-hand quantities alone.
//
//   stock_take_bench   (the shop of bench_shop.hpp's default size, built once per machine)
//
// This program works on a copy of the kept shop.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "areas/inventory/operations.generated.hpp"
#include "areas/inventory/services.hpp"
#include "bench_kit.hpp"
#include "data/shape.hpp"
#include "bench_shop.hpp"

using namespace vorn;
using namespace vorn::areas;
using namespace vorn::bench;

namespace {

constexpr int kProducts = 5000;

nlohmann::json countsOf(BenchContext& ctx, const std::vector<std::string>& ids) {
  nlohmann::json counts = nlohmann::json::array();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const data::Quantity onHand = inventory::onHandOf(ctx, ids[i]);
    data::Quantity counted = onHand < 0 ? 0 : onHand;
    if (i % 5 == 0) counted += 1000;
    if (i % 5 == 1 && counted >= 1000) counted -= 1000;
    counts.push_back({{"productId", ids[i]}, {"counted", counted}});
  }
  return counts;
}

Sample medianOf(std::vector<Sample> samples) {
  std::sort(samples.begin(), samples.end(),
            [](const Sample& a, const Sample& b) { return a.wall < b.wall; });
  return samples[samples.size() / 2];
}

}  // namespace

int main() {
  const bench::ShopFacts shop = bench::ensureShop(bench::ShopSize{});
  std::printf("shop file: %s, %.1f MB\n", shop.file.c_str(), static_cast<double>(shop.bytes) / 1e6);
  const auto folder = std::filesystem::temp_directory_path() / "vorn-stock-take-bench";
  const auto file = bench::workingCopy(shop, folder);
  std::unique_ptr<data::Database> db = openAsWorker(file);
  BenchContext ctx(*db, shop.orgId);
  // The counts are compared with the stock at the end of the count's day: the last day of
  // the generated history, after which nothing moved.
  const std::string day = bench::kLastDay;

  std::vector<std::string> ids;
  for (int n = 1; n <= kProducts; ++n) ids.push_back(bench::productId(n * 19));
  db->transaction([&] { inventory::refreshCosts(ctx); });

  std::vector<Sample> applied, read;
  int posted = 0;
  for (int run = 0; run < 5; ++run) {
    nlohmann::json counts;
    read.push_back(timeOnce([&] { counts = countsOf(ctx, ids); }));
    applied.push_back(timeOnce([&] {
      db->transaction([&] {
        posted = inventory::stockTakeApply(
                     ctx, data::shapeRead<inventory::StockTakeApplyArgs>(
                              nlohmann::json{{"occurredOn", day}, {"counts", counts}}))["posted"]
                     .get<int>();
      });
    }));
  }
  std::printf("%d products counted, %d with a difference per run\n", kProducts, posted);
  print("stockTakeApply of 5,000 products", medianOf(applied), medianOf(read));
  db->close();
  std::filesystem::remove_all(folder);
  return 0;
}
