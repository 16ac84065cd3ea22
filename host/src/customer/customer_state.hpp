// The customer display window's state, a managed state of the customer feature; the initial
// value means no window is open. Guarded by its lock; any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace vorn::host {

struct CustomerState {
  std::mutex lock;
  std::string monitorName;            // empty: no screen chosen
  std::optional<long long> settleAt;  // no settle time
  bool closing = false;
  int phase = 2;
};

}  // namespace vorn::host
