// backup_chosen_size (path): the size in bytes of a backup file the user picked in the file
// dialog, so that the page can refuse a file too large to restore before reading it. The
// path passes the read gate of ChosenPaths first (its failure is the answer); the size is
// that of the file the gate opened, so a link swapped in afterwards is not measured.
#pragma once

#include <memory>

#include "lib/bridge.hpp"

namespace vorn::host {

void backupChosenSizeCommand(Call call, std::shared_ptr<Responder> r, HostContext& host);

}  // namespace vorn::host
