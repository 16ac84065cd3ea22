// Not a benchmark: makes (or finds) the kept benchmark shop of a given size and prints its
// path and size, for the benchmarks that drive the real binary (cold_start_bench.mjs).
//   shop_file [documents] [products] [parties]
#include <cstdio>
#include <cstdlib>

#include "bench_shop.hpp"

int main(int argc, char** argv) {
  vorn::bench::ShopSize size;
  if (argc > 1) size.documents = std::atoi(argv[1]);
  if (argc > 2) size.products = std::atoi(argv[2]);
  if (argc > 3) size.parties = std::atoi(argv[3]);
  vorn::bench::ShopFacts shop = vorn::bench::ensureShop(size);
  std::printf("%s %ju\n", shop.file.c_str(), static_cast<std::uintmax_t>(shop.bytes));
  return 0;
}
