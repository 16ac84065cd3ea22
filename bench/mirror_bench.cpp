// The mirror write of a 100 MB database: digest check, durable write (fsync of the file
// and the folder), read-back and digest of the read-back, index rewrite and pruning, all
// on a real folder under $TMPDIR. Run: build-bench/bench/mirror_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <cstring>
#include <random>

#include "mirror/mirror_store.hpp"

namespace {

std::string database(std::size_t size) {
  std::string bytes(vorn::host::kSqliteHeader);
  bytes.resize(size);
  std::mt19937_64 random(7);
  for (std::size_t i = vorn::host::kSqliteHeader.size(); i + 8 <= size; i += 8) {
    auto v = random();
    std::memcpy(bytes.data() + i, &v, 8);
  }
  return bytes;
}

void MirrorWrite100MB(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vorn-mirror-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const std::filesystem::path home = pattern;
  vorn::host::MirrorStore store(home);
  const std::string bytes = database(100u << 20);
  const std::string sha = vorn::host::sha256Hex(bytes);
  for (auto _ : state) benchmark::DoNotOptimize(store.write(bytes, sha, 61));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
  std::filesystem::remove_all(home);
}
BENCHMARK(MirrorWrite100MB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
