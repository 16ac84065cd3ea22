// StaffRules: whether the page's current staff session may use a host command that its
// pages keep from some staff (the shop's backups and safety copies are the owner's; the app
// lock needs "settings.manage"). The data worker keeps the staff session and its rules;
// start-up connects it here once the worker runs and disconnects it before the worker goes.
// The bridge asks before it starts a command whose row names a need.
//
// One instance per process, a managed state the setup makes; any thread. `allows` blocks the
// calling thread until the worker answers, so the bridge asks on the blocking pool, never on
// the worker's thread or the server's. Without a worker, or when it goes before answering,
// the answer is no.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "core/pending_answers.hpp"

namespace vorn::host {

// The failure text of a command refused to the current staff member.
inline constexpr std::string_view kPermissionDenied = "permission.denied";

class StaffRules {
 public:
  // Asks the worker about `need` ("owner" or a permission name); `answered` receives the
  // answer at most once, on the worker's thread.
  using Asker = std::function<void(std::string need, std::function<void(bool allowed)> answered)>;

  void connect(Asker asker);
  void disconnect();

  bool allows(const std::string& need) const;

 private:
  mutable std::mutex lock_;
  Asker asker_;
  mutable PendingAnswers<bool> pending_;
};

}  // namespace vorn::host
