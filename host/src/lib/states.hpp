// Managed states: values registered once at start, before any window or command exists,
// and looked up by their type for the life of the process. Each state guards its fields
// with its own lock; the registry itself is written only during start-up.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "lib/chosen_paths.hpp"

namespace vorn::host {

// The running sign-in listener, if any.
struct OauthListenerState {
  std::mutex lock;
  bool listening = false;
  std::optional<std::uint16_t> port;
};

// At most one page waiting to be printed: its hidden window's label and its HTML.
struct PrintPages {
  struct Page {
    std::string label;
    std::shared_ptr<const std::string> html;
  };
  std::mutex lock;
  std::optional<Page> page;
};

// The customer display window's state; the initial value means no window is open.
struct CustomerState {
  std::mutex lock;
  std::string monitorName;            // empty: no screen chosen
  std::optional<long long> settleAt;  // no settle time
  bool closing = false;
  int phase = 2;
};

class ManagedStates {
 public:
  template <class T>
  void manage() {
    states_.emplace(std::type_index(typeid(T)), std::make_shared<T>());
  }
  // A lookup of a type that was never registered is a programming error: the process ends.
  template <class T>
  T& state() const {
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) {
      std::fprintf(stderr, "state() called before manage() for %s\n", typeid(T).name());
      std::abort();
    }
    return *static_cast<T*>(it->second.get());
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace vorn::host
