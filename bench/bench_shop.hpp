// The benchmark shop shared by every benchmark: a fixed-seed shop of products and stock
// movements (with a few products carrying a long history), written row by row straight
// into the schema in one transaction, with its cost cache computed by the ledger's own
// replay. It is built once per machine into a kept file and reused by every benchmark;
// after building, it is opened once through the worker's opening road so it carries what
// the worker makes at every open. Benchmarks that write work on a copy of it.
//
// The kept files live in $VORN_BENCH_DIR, or /var/tmp/vorn-bench.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace vorn::bench {

struct ShopSize {
  int products = 100000;
  int movementsPerProduct = 20;  // of every ordinary product
  int heavyProducts = 5;         // "h0", "h1", ...: products with a long history
  int heavyMovements = 10000;
};

// What a benchmark needs to find its way around the shop.
struct ShopFacts {
  std::filesystem::path file;
  std::string orgId;
  double builtMs = 0;  // 0 when the kept file was reused
};

// "p<n>" for ordinary products, "h<n>" for the heavy ones.
std::string productId(int n);
std::string heavyId(int n);
// The barcode of ordinary product n (a 12-digit code).
std::string barcodeOf(int n);
// One product in `kRareEvery` carries the rare word in its name.
inline constexpr int kRareEvery = 50000;
inline constexpr const char* kRareWord = "Quokka";

// Builds the kept shop file of that size when it is missing, then answers its facts.
ShopFacts ensureShop(const ShopSize& size);

// A private working copy of the kept file (for benchmarks that write), in `folder`.
std::filesystem::path workingCopy(const ShopFacts& shop, const std::filesystem::path& folder);

}  // namespace vorn::bench
