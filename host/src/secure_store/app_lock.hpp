// The app lock: a PIN of this PC alone, its record {pinHash, pinLength, hint, failed,
// lockedUntil} kept in the secure store under "vorn.app-lock.v1". The host keeps the lock:
// it engages the data worker's gate at start when a lock record exists (also when the
// record cannot be read: a damaged record locks rather than unlocks) and when the page asks
// after being hidden, and releases it only for the right PIN. Five wrong PINs in a row
// refuse PIN entry for 300,000 ms; the count lives in the record, so a restart keeps it.
// Any thread; one lock guards the state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "data/app_lock_gate.hpp"
#include "secure_store/secure_store.hpp"

namespace vorn::host::secure_store {

inline constexpr const char* kAppLockKey = "vorn.app-lock.v1";
inline constexpr int kMaxWrongPins = 5;
inline constexpr std::int64_t kLockoutMs = 300'000;

class AppLock {
 public:
  using Now = std::function<std::int64_t()>;

  // Reads the record and engages the gate when a lock is on. `now` defaults to the
  // system clock in milliseconds.
  AppLock(SecureStore store, Now now = nullptr);

  std::shared_ptr<const data::AppLockGate> gate() const { return gate_; }

  // {enabled, hint, pinLength, locked}.
  nlohmann::json state();
  // {ok: true} | {ok: false, reason: "locked", retryInMs} | {ok: false, reason: "wrong",
  // attemptsLeft}. A right PIN releases the gate.
  nlohmann::json verify(const std::string& pin);
  // Each fails with a CommandFailure carrying its "lock.*" key.
  void enable(const std::string& pin, const std::string& hint);
  void change(const std::string& oldPin, const std::string& pin, const std::string& hint);
  void disable(const std::string& pin);
  // Engages the gate when a lock is on (the page was hidden long enough).
  void engage();

 private:
  struct Record {
    std::string pinHash;
    int pinLength = 6;
    std::string hint;
    std::int64_t failed = 0;
    std::optional<std::int64_t> lockedUntil;
  };
  enum class Status { kOff, kOn, kDamaged };

  void load();
  void save(const Record& record);
  nlohmann::json verifyLocked(const std::string& pin);
  void requirePin(const std::string& pin, const char* wrongKey);
  Record fresh(const std::string& pin, const std::string& hint) const;

  SecureStore store_;
  Now now_;
  std::shared_ptr<data::AppLockGate> gate_ = std::make_shared<data::AppLockGate>();
  std::mutex mutex_;
  Status status_ = Status::kOff;
  Record record_;
};

}  // namespace vorn::host::secure_store
