#include "core/staff_rules.hpp"

#include <atomic>
#include <future>

namespace vorn::host {

// The one answer of a question: the worker's, or no when the worker drops the question
// unanswered (its last copy of the callback goes) or is disconnected first.
struct StaffRules::Pending {
  std::promise<bool> answer;
  std::atomic<bool> answered = false;
  void give(bool allowed) {
    if (!answered.exchange(true)) answer.set_value(allowed);
  }
  ~Pending() { give(false); }
};

void StaffRules::connect(Asker asker) {
  std::lock_guard g(lock_);
  asker_ = std::move(asker);
}

void StaffRules::disconnect() {
  std::vector<std::weak_ptr<Pending>> waiting;
  {
    std::lock_guard g(lock_);
    asker_ = nullptr;
    waiting.swap(pending_);
  }
  for (const auto& weak : waiting)
    if (auto pending = weak.lock()) pending->give(false);
}

bool StaffRules::allows(const std::string& need) const {
  Asker asker;
  auto pending = std::make_shared<Pending>();
  std::future<bool> answer = pending->answer.get_future();
  {
    std::lock_guard g(lock_);
    asker = asker_;
    if (!asker) return false;
    std::erase_if(pending_, [](const std::weak_ptr<Pending>& p) { return p.expired(); });
    pending_.push_back(pending);
  }
  // The callback holds the only strong reference: a worker that drops it unanswered answers no.
  asker(need, [pending = std::move(pending)](bool allowed) { pending->give(allowed); });
  return answer.get();
}

}  // namespace vorn::host
