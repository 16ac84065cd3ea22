/*
 * Answers a chosen file's size from the descriptor its read gate opened, on the blocking pool
 * where there is one.
 */
#include "lib/backup_chosen_size.hpp"

#include <sys/stat.h>

#include <cstdint>

#include "lib/chosen_paths.hpp"
#include "lib/states.hpp"

namespace vorn::host {

void backupChosenSizeCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  std::string path;
  try {
    path = call.arg<std::string>("path");
  } catch (const std::exception& e) {
    return r->fail(e.what());
  }
  ChosenPaths* chosen = &host.states->state<ChosenPaths>();
  // The job may run after this function returned, so it shares the responder, and the states
  // behind the plain pointer must still exist then.
  auto job = [r, chosen, path = std::move(path)] {
    GatedRead gate = chosen->checkRead(path);
    if (!gate.ok()) return r->fail(gate.failure);
    struct stat info {};
    if (::fstat(gate.file.fd(), &info) != 0) return r->fail("file.missing");
    r->json(static_cast<std::uint64_t>(info.st_size));
  };
  if (host.spawnBlocking)
    host.spawnBlocking(std::move(job));
  else
    job();
}

}  // namespace vorn::host
