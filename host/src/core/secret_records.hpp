// SecretRecords: the secure store's records as other host features reach them (the account's
// session and device id, the last staff user, an owner PIN waiting to be sent) without
// knowing the secure-store feature, which connects its store at install. Until it is
// connected, every call fails "host.unavailable".
//
// One instance per process, a managed state; any thread. Calls block on the file system (run
// them on the blocking pool or a thread of the caller's own); failures throw the store's
// CommandFailure.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace vorn::host {

class SecretRecords {
 public:
  struct Store {
    // The value, or none for an absent or unreadable record.
    std::function<std::optional<std::string>(const std::string& key)> get;
    std::function<void(const std::string& key, const std::string& value)> set;
    std::function<void(const std::string& key)> remove;
  };

  void connect(Store store) {
    std::lock_guard g(lock_);
    store_ = std::make_shared<const Store>(std::move(store));
  }

  std::optional<std::string> get(const std::string& key) const { return connected()->get(key); }
  void set(const std::string& key, const std::string& value) const { connected()->set(key, value); }
  void remove(const std::string& key) const { connected()->remove(key); }

 private:
  std::shared_ptr<const Store> connected() const {
    std::lock_guard g(lock_);
    if (!store_) throw std::runtime_error("host.unavailable");
    return store_;
  }

  mutable std::mutex lock_;
  std::shared_ptr<const Store> store_;
};

}  // namespace vorn::host
