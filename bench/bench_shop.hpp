// The benchmark shop shared by every benchmark: a fixed-seed shop of products with five
// years of trade. Clients and suppliers; invoices, purchases, returns with their credit
// notes, estimates, orders and delivery notes, their lines and taxes with totals from the
// documents' own computeDocumentTotals; the stock movements those documents make (a few
// products carrying a long history) with their cost cache; receipts and payments in
// vouchers, part payments, write-offs, advances, reversed rows, credit allocations and
// refunds; expenses of some two dozen types with their lines, a few with partners.
//
// Rows are written straight into the schema in one transaction (indexes and triggers of
// the written tables dropped while loading, made again after), the cost cache by one
// ordered replay per product in memory. The file is then checked cheaply (a from-scratch
// replay of sampled products against the stored cost rows, sampled documents' totals
// recomputed, every party's balance against what the generator booked), opened once as
// the worker opens a shop (its settings, migrations and every area's attach) so it carries
// what the worker makes at every open, and renamed into place. VORN_BENCH_FULL_CHECK=1
// replays every product, recomputes more documents, checks every reference and opens the
// file by the worker's whole opening road, its integrity check included. It is built
// once per machine into a kept file and reused by every benchmark; benchmarks that write
// work on a copy of it.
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
  int parties = 100000;          // four clients to one supplier
  int documents = 1000000;       // of every kind, over five years
  int expenses = 500000;         // over the same five years, in date order
};

// VORN_BENCH_DOCUMENTS=n: a shop of n documents with a tenth as many parties and products
// (the default shop's proportions); unset: the default shop.
ShopSize shopSizeAsked();

// How the kept file came to be; all 0 when it was reused.
struct BuildFigures {
  double writeMs = 0;   // generating and writing every row, indexes made again
  double checkMs = 0;   // the consistency check
  double openMs = 0;    // the worker's opening road
  double totalMs = 0;
  std::int64_t documents = 0;
  std::int64_t movements = 0;
  std::int64_t payments = 0;
};

// What a benchmark needs to find its way around the shop.
struct ShopFacts {
  std::filesystem::path file;
  std::string orgId;
  std::uintmax_t bytes = 0;
  BuildFigures built;
  double builtMs = 0;  // built.totalMs; 0 when the kept file was reused
};

// "p<n>" for ordinary products, "h<n>" for the heavy ones.
std::string productId(int n);
std::string heavyId(int n);
// "xt<n>" for the expense types; "xt3" is "Fuel".
std::string expenseTypeId(int n);
// "c<n>" for clients, "s<n>" for suppliers.
std::string clientId(int n);
std::string supplierId(int n);
// The barcode of ordinary product n (a 12-digit code).
std::string barcodeOf(int n);
// One product in `kRareEvery` carries the rare word in its name.
inline constexpr int kRareEvery = 50000;
inline constexpr const char* kRareWord = "Quokka";
// The shop's taxes: "vat" 15 % on top, "gst" 8 % included, "wht" 2 % withheld.
inline constexpr const char* kTaxIds[] = {"vat", "gst", "wht"};
// Every movement of the generated history lies on or before this day; a movement dated
// after it is its product's newest.
inline constexpr const char* kLastDay = "2025-12-31";

// Builds the kept shop file of that size when it is missing, then answers its facts.
ShopFacts ensureShop(const ShopSize& size);

// A kept copy of the shop with warranty covers: one plain unit cover on each of the newest
// `covers` product lines of issued invoices (fewer when the shop has fewer lines), their
// periods 6, 12, 18 or 24 months from the invoice's date; one cover in 50 carries a claim,
// open on every other one (the cover claimed), the rest closed as repaired. It is made once
// from the kept shop, by plain statements on a copy, and reused; `coverCount` says how many
// covers it holds.
struct CoveredShop {
  ShopFacts shop;
  std::int64_t coverCount = 0;
  double builtMs = 0;  // 0 when the kept file was reused
};
CoveredShop ensureCoveredShop(const ShopFacts& shop, int covers);

// A private working copy of the kept file (for benchmarks that write), in `folder`.
std::filesystem::path workingCopy(const ShopFacts& shop, const std::filesystem::path& folder);

}  // namespace vorn::bench
