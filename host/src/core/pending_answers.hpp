// PendingAnswers: the questions a host thread has put to the data worker and waits on, each
// answered exactly once: by the worker, or with a stand-in answer when the worker drops the
// question unanswered (its last copy of the callback goes) or is disconnected first. A worker
// that stops may drop work it had taken without ever letting go of its reply, so no waiting
// thread may depend on the reply coming.
//
// Any thread; the list is guarded by its own lock. Owned by the interface that asks
// (WorkerOperations, StaffRules).
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vorn::host {

template <class T>
class PendingAnswers {
 public:
  // A question's one answer, with the stand-in it gets when nobody answers it.
  struct Pending {
    explicit Pending(T standIn) : standIn(std::move(standIn)) {}
    std::promise<T> answer;
    std::atomic<bool> answered = false;
    T standIn;
    void give(T value) {
      if (!answered.exchange(true)) answer.set_value(std::move(value));
    }
    ~Pending() { give(std::move(standIn)); }
  };

  // Registers a question; `ask` receives the callback that answers it, which holds the only
  // strong reference. Blocks until the answer.
  T wait(T standIn, const std::function<void(std::function<void(T)> answered)>& ask) {
    auto pending = std::make_shared<Pending>(std::move(standIn));
    std::future<T> answer = pending->answer.get_future();
    {
      std::lock_guard g(lock_);
      std::erase_if(pending_, [](const std::weak_ptr<Pending>& p) { return p.expired(); });
      pending_.push_back(pending);
    }
    ask([pending = std::move(pending)](T value) { pending->give(std::move(value)); });
    return answer.get();
  }

  // Answers every question still waiting with its stand-in.
  void cutOff() {
    std::vector<std::weak_ptr<Pending>> waiting;
    {
      std::lock_guard g(lock_);
      waiting.swap(pending_);
    }
    for (const auto& weak : waiting)
      if (auto pending = weak.lock()) pending->give(pending->standIn);
  }

 private:
  std::mutex lock_;
  std::vector<std::weak_ptr<Pending>> pending_;
};

}  // namespace vorn::host
