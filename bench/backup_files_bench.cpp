// Backup files: the copy with its read-back check (backup_copy, the copy to a removable
// drive) and the write from bytes (backup_write) of a 100 MB backup, beside `cp` of the same
// file into the same folder. Prints wall times; not a test.
//   backup_files_bench [megabytes]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <cstring>
#include <string>
#include <vector>

#include "backup/backup_files.hpp"
#include "backup/trusted_folders.hpp"

namespace fs = std::filesystem;
using namespace vorn::host::backup;

namespace {

double seconds(const std::function<void()>& fn) {
  auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 100;
  char pattern[] = "/var/tmp/vorn-backup-bench-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const fs::path root = pattern;
  ::setenv("HOME", (root / "home").c_str(), 1);
  const fs::path app = root / "app";
  fs::create_directories(app);
  const fs::path folder = defaultBackupFolder();

  // The explicit length of 16 keeps the NUL that ends SQLite's header string; without it the
  // string would stop at 15 bytes.
  std::string bytes("SQLite format 3\0", 16);
  // Shifting by 20 turns megabytes into bytes: 100 becomes 104,857,600.
  bytes.resize(megabytes << 20);
  // The fixed seed gives every run the same bytes.
  std::mt19937_64 random(7);
  // Starts at 16 so that the header stays whole, and fills eight bytes at a time; the size is a
  // multiple of 8, so nothing is left over at the end.
  for (std::size_t i = 16; i + 8 <= bytes.size(); i += 8) {
    auto v = random();
    std::memcpy(bytes.data() + i, &v, 8);
  }
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the next line hashes it.
  std::ofstream(folder / "source.vbk", std::ios::binary) << bytes;
  const std::string sha = hashFile(requireTrustedFolder(app, folder.string()).dir.fd(), "source.vbk").sha256;

  std::vector<double> cps, copies, writes;
  for (int round = 1; round <= 5; ++round) {
    const std::string n = std::to_string(round);
    double cp = seconds([&] {
      // `sync -f` flushes the file system that holds the folder, so the time of cp includes the
      // data reaching the disk and not just the page cache.
      std::string command = "cp '" + (folder / "source.vbk").string() + "' '" + (folder / ("cp" + n + ".vbk")).string() +
                            "' && sync -f '" + folder.string() + "'";
      if (std::system(command.c_str()) != 0) std::abort();
    });
    double copy = seconds([&] {
      copyAndVerify(requireTrustedFile(app, (folder / "source.vbk").string()), requireTrustedFolder(app, folder.string()),
                    "copy" + n + ".vbk");
    });
    // The hash was taken once, outside the timed part, from the file that holds these same bytes.
    double write = seconds([&] { writeBackup(requireTrustedFolder(app, folder.string()), "write" + n + ".vbk", bytes, sha); });
    std::printf("%zu MB round %d: cp + sync %.3f s, backup copy %.3f s (%.2fx cp), backup write %.3f s\n", megabytes,
                round, cp, copy, copy / cp, write);
    cps.push_back(cp);
    copies.push_back(copy);
    writes.push_back(write);
  }
  // Takes its vector by value, so sorting leaves the caller's order alone; of five values it
  // answers the one at index 2.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("median of 5: cp + sync %.3f s, backup copy %.3f s (%.2fx cp), backup write %.3f s\n", median(cps),
              median(copies), median(copies) / median(cps), median(writes));
  // Takes away the whole temporary tree, the source and all fifteen written files with it.
  fs::remove_all(root);
  return 0;
}
