// The worker's host path backup.readChosen {path}: the bytes of a backup file the user picked
// in the file dialog, read through the read gate of ChosenPaths on the blocking pool and
// handed to the worker in process, so that a restore of up to 2 GiB never crosses the page.
// A file the user did not pick passes when it lies in a trusted backup folder (the file gate
// of trusted_folders.hpp): the pipeline's check reads the backup it has just written.
// The answer is a JSON binary value; the gate's failure key, "backup.too_large" (above
// 2 GiB) or "backup.read_failed" is the failure, as an error record with that code.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "backup/backup_files.hpp"
#include "backup/backup_service.hpp"
#include "backup/trusted_folders.hpp"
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
  const fs::path app = host.states->state<BackupFolders>().appFolder;
  auto blocking = host.spawnBlocking;
  std::vector<data::HostCalls::Serving> served;
  served.push_back(calls.serve("backup.readChosen", [chosen, app, blocking](nlohmann::json args, data::HostReply reply) {
    if (!args.is_object() || !args.contains("path") || !args["path"].is_string())
      return refuse(reply, "ipc.bad_args");
    auto job = [chosen, app, reply, path = args["path"].get<std::string>()] {
      GatedRead gate = chosen->checkRead(path);
      if (gate.failure == "file.not_chosen") {
        try {
          std::string whole = readBackup(requireTrustedFile(app, path));
          return reply.resolve(nlohmann::json::binary(std::vector<std::uint8_t>(whole.begin(), whole.end())));
        } catch (const std::exception&) {
          // Neither picked nor in a trusted folder: the read gate's own refusal stands.
        }
      }
      if (!gate.ok()) return refuse(reply, gate.failure);
      struct stat st {};
      if (::fstat(gate.file.fd(), &st) != 0) return refuse(reply, "backup.read_failed");
      if (static_cast<std::uint64_t>(st.st_size) > kReadMaxBytes) return refuse(reply, "backup.too_large");
      // Read straight into the buffer the worker receives: a backup of up to 2 GiB is held once.
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
      std::size_t done = 0;
      while (done < bytes.size()) {
        ssize_t r = ::read(gate.file.fd(), bytes.data() + done, bytes.size() - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return refuse(reply, "backup.read_failed");
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
      }
      // A file that changed its size while it was read is not the file that was measured.
      char more = 0;
      if (done != bytes.size() || ::read(gate.file.fd(), &more, 1) != 0) return refuse(reply, "backup.read_failed");
      reply.resolve(nlohmann::json::binary(std::move(bytes)));
    };
    if (blocking)
      blocking(std::move(job));
    else
      job();
  }));
  // backup.openChosen {path}: the same file behind the same gates, opened for reading and
  // handed over as a descriptor ({fd}) the worker owns from then on. The worker's check
  // reads it through a connection of its own instead of taking its bytes.
  served.push_back(calls.serve("backup.openChosen", [chosen, app, blocking](nlohmann::json args, data::HostReply reply) {
    if (!args.is_object() || !args.contains("path") || !args["path"].is_string())
      return refuse(reply, "ipc.bad_args");
    auto job = [chosen, app, reply, path = args["path"].get<std::string>()] {
      GatedRead gate = chosen->checkRead(path);
      if (gate.failure == "file.not_chosen") {
        try {
          return reply.resolve(nlohmann::json{{"fd", openBackupForReading(requireTrustedFile(app, path))}});
        } catch (const std::exception&) {
          // Neither picked nor in a trusted folder: the read gate's own refusal stands.
        }
      }
      if (!gate.ok()) return refuse(reply, gate.failure);
      struct stat st {};
      if (::fstat(gate.file.fd(), &st) != 0) return refuse(reply, "backup.read_failed");
      if (static_cast<std::uint64_t>(st.st_size) > kReadMaxBytes) return refuse(reply, "backup.too_large");
      int handed = ::fcntl(gate.file.fd(), F_DUPFD_CLOEXEC, 0);
      if (handed < 0) return refuse(reply, "backup.read_failed");
      reply.resolve(nlohmann::json{{"fd", handed}});
    };
    if (blocking)
      blocking(std::move(job));
    else
      job();
  }));
  return served;
}

}  // namespace vorn::host::backup
