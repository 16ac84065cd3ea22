// The customer display window's state, a managed state of the customer feature; the initial
// value means no window is open. Guarded by its lock, held only to copy or update fields;
// any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace vorn::host {

struct CustomerState {
  std::mutex lock;
  std::string monitorName;            // the monitor the window was last placed on; empty: none
  std::optional<long long> settleAt;  // monotonic ms; until then moves are the program's own
  bool closing = false;               // the program itself is closing the window
  int phase = 2;                      // 0 full screen on a second monitor, 1 windowed, 2 none
  bool fellBack = false;              // windowed because the full-screen monitor went away
  bool moved = false;                 // the user moved the windowed window after settling
};

}  // namespace vorn::host
