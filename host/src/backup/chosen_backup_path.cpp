// The worker's host path backup.readChosen {path}: the bytes of a backup file the user picked
// in the file dialog, read through the read gate of ChosenPaths on the blocking pool and
// handed to the worker in process, so that a restore of up to 2 GiB never crosses the page.
// The answer is a JSON binary value; the gate's failure key, "backup.too_large" (above
// 2 GiB) or "backup.read_failed" is the failure, as an error record with that code.
#include <sys/stat.h>

#include "backup/backup_files.hpp"
#include "backup/backup_service.hpp"
#include "core/atomic_file.hpp"
#include "core/chosen_paths.hpp"
#include "core/states.hpp"

namespace vorn::host::backup {
namespace {

// The failure as a worker error record, so that the key reaches the page as it is.
void refuse(const data::HostReply& reply, const std::string& key) {
  reply.reject(nlohmann::json{{"code", key}, {"message", key}});
}

}  // namespace

std::vector<data::HostCalls::Serving> serveChosenBackupPath(data::HostCalls& calls, HostContext& host) {
  ChosenPaths* chosen = &host.states->state<ChosenPaths>();
  auto blocking = host.spawnBlocking;
  std::vector<data::HostCalls::Serving> served;
  served.push_back(calls.serve("backup.readChosen", [chosen, blocking](nlohmann::json args, data::HostReply reply) {
    if (!args.is_object() || !args.contains("path") || !args["path"].is_string())
      return refuse(reply, "ipc.bad_args");
    auto job = [chosen, reply, path = args["path"].get<std::string>()] {
      GatedRead gate = chosen->checkRead(path);
      if (!gate.ok()) return refuse(reply, gate.failure);
      struct stat st {};
      if (::fstat(gate.file.fd(), &st) != 0) return refuse(reply, "backup.read_failed");
      if (static_cast<std::uint64_t>(st.st_size) > kReadMaxBytes) return refuse(reply, "backup.too_large");
      std::string bytes;
      if (readDescriptor(gate.file.fd(), bytes, kReadMaxBytes + 1)) return refuse(reply, "backup.read_failed");
      if (bytes.size() > kReadMaxBytes) return refuse(reply, "backup.too_large");
      nlohmann::json::binary_t binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
      bytes = std::string();
      reply.resolve(nlohmann::json::binary(std::move(binary)));
    };
    if (blocking)
      blocking(std::move(job));
    else
      job();
  }));
  return served;
}

}  // namespace vorn::host::backup
