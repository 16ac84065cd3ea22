// Managed states: values registered once at start by the features that own them (through
// their install()), before any window or command exists, and looked up by their type for the
// life of the process. Each state guards its own fields with its own lock; the registry
// itself is written only during start-up, on the main thread, and read from any thread after.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace vorn::host {

class ManagedStates {
 public:
  // Registers a state made from `args`; a second registration of a type keeps the first.
  template <class T, class... Args>
  T& manage(Args&&... args) {
    const std::type_index key(typeid(T));
    auto it = states_.find(key);
    if (it == states_.end())
      it = states_.emplace(key, std::make_shared<T>(std::forward<Args>(args)...)).first;
    return *static_cast<T*>(it->second.get());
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
