// The cloud drive's transport moving a 500 MB backup through the drive's stand-in on loopback:
// the chunked, resumable upload (drive_put_file's work) and the streamed download
// (drive_download's), each beside curl moving the same file the plain way (one PUT of the
// whole file, one GET to a file), and how much the resident memory peak grows meanwhile.
// Build with -DVORN_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release -DVORN_TEST_SEAMS=ON (the
// transport speaks http: only to loopback stand-ins in such builds); run
// build-bench/bench/drive_transfer_bench (needs node and curl).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>

#include "backup/drive_transport.hpp"
#include "backup/trusted_folders.hpp"
#include "drive_standin.hpp"
#include "temp_dir.hpp"

namespace fs = std::filesystem;
using namespace vorn::host;

namespace {

constexpr std::uint64_t kSize = 500ull * 1000 * 1000;

double seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long statusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  return -1;
}

std::string openUpload(const backup::DriveTransport& t, std::uint64_t size) {
  backup::DriveCall call;
  call.method = "POST";
  call.url = t.origin + "upload/drive/v3/files?uploadType=resumable&fields=id";
  call.token = "bench";
  call.headers =
      std::vector<std::vector<std::string>>{{"X-Upload-Content-Length", std::to_string(size)}};
  call.body = R"({"name":"bench.vbk","parents":["root"]})";
  return backup::driveRequest(t, call).header("location").value_or("");
}

int run(const std::string& command) { return std::system(command.c_str()); }

}  // namespace

int main() {
  vorn::testing::TempDir app;
  testing::DriveStandin drive;
  drive.control("log", {{"on", false}});
  backup::DriveTransport t;
  t.origin = drive.origin();
  t.appFolder = app.path();
  const fs::path temp = backup::backupTempDir(app.path());
  const fs::path file = temp / "bench.vbk";
  {
    std::ofstream out(file, std::ios::binary);
    std::mt19937_64 random(47);
    std::string block(1u << 20, '\0');
    for (std::uint64_t written = 0; written < kSize; written += block.size()) {
      for (std::size_t i = 0; i + 8 <= block.size(); i += 8) {
        const auto v = random();
        std::memcpy(block.data() + i, &v, 8);
      }
      out.write(block.data(), static_cast<std::streamsize>(
                                  std::min<std::uint64_t>(block.size(), kSize - written)));
    }
  }
  const double mb = static_cast<double>(kSize) / 1e6;
  std::cout << "file: " << mb << " MB; load: ";
  std::ifstream("/proc/loadavg") >> std::cout.rdbuf();
  std::cout << "\n";

  const long before = statusKiB("VmHWM:");
  std::string id;
  const double up = seconds([&] {
    const backup::DriveReply r = backup::drivePutFile(
        t,
        backup::DrivePut{openUpload(t, kSize), file.string(), "bench", "application/octet-stream"});
    if (r.status != 200) throw std::runtime_error("upload answered " + std::to_string(r.status));
    id = nlohmann::json::parse(r.text)["id"];
  });
  const long afterUp = statusKiB("VmHWM:");
  const std::string media = t.origin + "drive/v3/files/" + id + "?alt=media";
  const double down = seconds([&] {
    backup::driveDownload(t, backup::DriveGet{media, "bench", (temp / "back.vbk").string()});
  });
  const long afterDown = statusKiB("VmHWM:");
  if (fs::file_size(temp / "back.vbk") != kSize) throw std::runtime_error("download short");

  // curl the plain way: the whole file in one PUT, and one GET into a file.
  const std::string curlUpload = openUpload(t, kSize);
  const double curlUp = seconds([&] {
    run("curl -s -o /dev/null -X PUT -H 'Authorization: Bearer bench' -H 'Expect:' -H "
        "'Content-Range: bytes 0-" +
        std::to_string(kSize - 1) + "/" + std::to_string(kSize) + "' --data-binary @'" +
        file.string() + "' '" + curlUpload + "'");
  });
  const double curlDown = seconds([&] {
    run("curl -s -H 'Authorization: Bearer bench' -o '" + (temp / "curl.vbk").string() + "' '" +
        media + "'");
  });
  // The download flushes its file to the disk before it counts as saved; curl does not, so
  // curl is timed once more with the same flush after it.
  fs::remove(temp / "curl.vbk");
  const double curlDownFlushed = seconds([&] {
    run("curl -s -H 'Authorization: Bearer bench' -o '" + (temp / "curl.vbk").string() + "' '" +
        media + "' && sync '" + (temp / "curl.vbk").string() + "'");
  });

  std::printf("upload:   %7.1f MB/s (%.2f s)   curl %7.1f MB/s (%.2f s)\n", mb / up, up,
              mb / curlUp, curlUp);
  std::printf(
      "download: %7.1f MB/s (%.2f s)   curl %7.1f MB/s (%.2f s), with the flush %7.1f MB/s (%.2f "
      "s)\n",
      mb / down, down, mb / curlDown, curlDown, mb / curlDownFlushed, curlDownFlushed);
  std::printf(
      "peak resident memory: %.1f MiB before, +%.1f MiB after the upload, +%.1f MiB after the "
      "download\n",
      before / 1024.0, (afterUp - before) / 1024.0, (afterDown - before) / 1024.0);
  return 0;
}
