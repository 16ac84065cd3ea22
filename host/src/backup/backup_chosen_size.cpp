// backup_chosen_size (path): the size in bytes of a backup file the user picked in the file
// dialog, so that the page can refuse a file too large to restore before reading it. The
// path passes the read gate of ChosenPaths first (its failure is the answer); the size is
// that of the file the gate opened, so a link swapped in afterwards is not measured.
#include <sys/stat.h>

#include <cstdint>

#include "backup/commands.generated.hpp"
#include "core/blocking_pool.hpp"
#include "core/chosen_paths.hpp"
#include "core/states.hpp"

namespace vorn::host::backup {

void backupChosenSizeCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  std::string path;
  try {
    path = backupChosenSizeArgs(call).path;
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  ChosenPaths* chosen = &host.states->state<ChosenPaths>();
  onBlockingPool(host, [r, chosen, path = std::move(path)] {
    GatedRead gate = chosen->checkRead(path);
    if (!gate.ok()) return r->fail(gate.failure);
    struct stat info {};
    if (::fstat(gate.file.fd(), &info) != 0) return r->fail("file.missing");
    r->json(static_cast<std::uint64_t>(info.st_size));
  });
}

}  // namespace vorn::host::backup
