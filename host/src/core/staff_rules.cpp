/*
 * Puts a permission question to the connected asker and blocks for its reply, answering no when
 * none is connected.
 */
#include "core/staff_rules.hpp"

namespace vorn::host {

void StaffRules::connect(Asker asker) {
  std::lock_guard g(lock_);
  asker_ = std::move(asker);
}

void StaffRules::disconnect() {
  {
    std::lock_guard g(lock_);
    asker_ = nullptr;
  }
  pending_.cutOff();
}

bool StaffRules::allows(const std::string& need) const {
  Asker asker;
  {
    std::lock_guard g(lock_);
    asker = asker_;
  }
  if (!asker) return false;
  // Works on the copy, so lock_ is free during the wait.
  return pending_.wait(false, [&](std::function<void(bool)> answered) { asker(need, std::move(answered)); });
}

}  // namespace vorn::host
