// The updater's download and verification of a 100 MB release from a stand-in endpoint on
// loopback (HTTPS, its own CA, a minisign key pair made for the run), beside curl fetching the
// same file and minisign -V checking it; and how much the resident memory grows meanwhile.
// Run: build-bench/bench/updater_bench (needs openssl, minisign and curl).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>

#include "temp_dir.hpp"
#include "updater/manifest.hpp"
#include "updater/minisign.hpp"
#include "updater/updater.hpp"
#include "updater_stand_in.hpp"

namespace fs = std::filesystem;
using namespace vorn::host;

namespace {

double bestOf(int runs, const std::function<void()>& run) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

long statusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  return -1;
}

}  // namespace

int main() {
  vorn::testing::TempDir dir;
  testing::ThrowAwayCa ca(dir.path());
  testing::SigningKey key(dir.path(), "release");
  std::string release(100u << 20, '\0');
  std::mt19937_64 random(46);
  for (std::size_t i = 0; i + 8 <= release.size(); i += 8) {
    const auto v = random();
    std::memcpy(release.data() + i, &v, 8);
  }
  const fs::path file = dir.path() / "vorn-pos";
  testing::writeText(file, release);
  const std::string signature = key.sign(file, "timestamp:1\tfile:vorn-pos\tversion:1.0.1");
  const nlohmann::json manifest = {
      {"version", "1.0.1"},
      {"platforms", {{std::string(updater::platformKey()), {{"url", "@ORIGIN@/vorn-pos"}, {"signature", signature}}}}}};

  // The stand-in runs in a process of its own, so that its copies of the release are not
  // counted as the updater's memory.
  int ports[2];
  if (::pipe(ports) != 0) return 1;
  const pid_t server = ::fork();
  if (server == 0) {
    testing::UpdateStandIn standIn(ca, {{"/desktop/latest.json", {manifest.dump()}}, {"/vorn-pos", {release}}});
    const std::string origin = standIn.origin();
    if (::write(ports[1], origin.data(), origin.size()) < 0) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  char buffer[64] = {};
  const ssize_t n = ::read(ports[0], buffer, sizeof buffer);
  const std::string origin(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  release.clear();
  release.shrink_to_fit();

  const double curl = bestOf(3, [&] {
    testing::shell("curl -sf --cacert '" + ca.caFile.string() + "' -o /dev/null " + origin + "/vorn-pos");
  });
  const double minisign = bestOf(3, [&] {
    testing::shell("minisign -Vq -p '" + key.pub.string() + "' -m '" + file.string() + "'");
  });

  updater::UpdaterSettings settings;
  settings.endpoint = origin + "/desktop/latest.json";
  settings.pubkey = key.pubkey;
  settings.caFile = ca.caFile.string();
  settings.currentVersion = "0.1.12";
  settings.installedProgram = dir.path() / "bin" / "vorn-pos";
  settings.downloads = dir.path() / "updates";
  updater::Updater updater(settings);
  // Verification alone: the hash of the file and the signature checks, as the download ends.
  const double verify = bestOf(3, [&] {
    const auto k = updater::parsePublicKey(key.pubkey);
    const auto sig = updater::parseSignature(signature);
    updater::checkSignatureFor(k, sig, "1.0.1");
    std::ifstream in(file, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    updater::ReleaseHash hash;
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0)
      hash.add(chunk.data(), static_cast<std::size_t>(in.gcount()));
    updater::checkFileHash(k, sig, hash.finish());
  });

  { std::ofstream("/proc/self/clear_refs") << "5"; }  // the peak starts again from here
  const long rssBefore = statusKiB("VmRSS:");
  const double download = bestOf(3, [&] {
    const std::int64_t rid = updater.check(updater::kCheckTimeout)["rid"];
    updater.download(rid, updater::kDownloadTimeout);
    updater.close(rid);
  });
  const long peak = statusKiB("VmHWM:");

  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  std::printf("100 MB release from the stand-in (best of 3)\n");
  std::printf("  curl fetch:                 %.3f s\n", curl);
  std::printf("  updater check + download:   %.3f s (%.2fx curl; includes verification)\n", download, download / curl);
  std::printf("  minisign -V:                %.3f s\n", minisign);
  std::printf("  updater verification alone: %.3f s (%.2fx minisign)\n", verify, verify / minisign);
  std::printf("  resident memory during the downloads: +%.1f MiB (peak %ld KiB, before %ld KiB)\n",
              static_cast<double>(peak - rssBefore) / 1024.0, peak, rssBefore);
  return 0;
}
