// AppLockGate: whether this PC's app lock is engaged. The host keeps the lock (its PIN
// record lives in the host's secure store) and sets the gate; the data worker reads it
// before every command and refuses commands while it is engaged, so a locked PC changes
// no data whatever its page does. Any thread.
#pragma once

#include <atomic>

namespace vorn::data {

class AppLockGate {
 public:
  void engage() { locked_.store(true); }
  void release() { locked_.store(false); }
  bool locked() const { return locked_.load(); }

 private:
  std::atomic<bool> locked_{false};
};

}  // namespace vorn::data
