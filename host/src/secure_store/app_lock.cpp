/*
 * Keeps a PIN lock whose record lives as JSON in the secure store and whose locked or open state
 * lives in a gate. The constructor loads the record and engages the gate unless the lock is off;
 * after that, PIN checks count wrong tries in the record and release the gate on a match. The
 * public methods take mutex_ and hand over to helpers that expect it held. Changes go to the store
 * first and to record_ and status_ only afterwards, so a failed write leaves the state in memory
 * as it was.
 */
#include "secure_store/app_lock.hpp"

#include <chrono>

#include "core/call.hpp"
#include "data/pin_hash.hpp"
#include "data/values_text.hpp"

namespace vorn::host::secure_store {

using nlohmann::json;

namespace {

constexpr std::size_t kHintMax = 60;

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

AppLock::AppLock(SecureStore store, Now now) : store_(std::move(store)), now_(std::move(now)) {
  if (!now_) {
    // Wall time, not a steady clock: lockedUntil is stored and must still mean the same moment
    // after a restart.
    now_ = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
  }
  std::lock_guard guard(mutex_);
  try {
    load();
  } catch (const CommandFailure&) {
    // A record that cannot even be read locks, like a damaged one.
    status_ = Status::kDamaged;
  }
  if (status_ != Status::kOff) gate_->engage();
}

// Only an absent record means off. A stored one that has no value, does not parse or lacks a
// plausible hash counts as damaged, which keeps the lock on.
void AppLock::load() {
  SecureStore::Record stored = store_.read(kAppLockKey);
  if (stored.state == SecureStore::State::kAbsent) {
    status_ = Status::kOff;
    return;
  }
  // Without exceptions a parse error gives a discarded value, which is no object and so fails the
  // check below.
  json parsed = stored.state == SecureStore::State::kValue
                    ? json::parse(stored.value, nullptr, /*allow_exceptions=*/false)
                    : json();
  auto hash = parsed.is_object() ? parsed.find("pinHash") : parsed.end();
  if (!parsed.is_object() || hash == parsed.end() || !hash->is_string() ||
      hash->get_ref<const std::string&>().find('$') == std::string::npos) {
    status_ = Status::kDamaged;
    record_ = Record{};
    return;
  }
  Record r;
  r.pinHash = hash->get<std::string>();
  // The other fields are optional: a wrong type or a length outside 3 to 6 falls back to a default
  // instead of damaging the record.
  const json& length = parsed.value("pinLength", json());
  r.pinLength = length.is_number_integer() && length.get<int>() >= 3 && length.get<int>() <= 6
                    ? length.get<int>()
                    : 6;
  r.hint = parsed.value("hint", json()).is_string() ? parsed["hint"].get<std::string>() : "";
  r.failed = parsed.value("failed", json()).is_number_integer() ? parsed["failed"].get<std::int64_t>() : 0;
  const json& until = parsed.value("lockedUntil", json());
  if (until.is_number()) r.lockedUntil = static_cast<std::int64_t>(until.get<double>());
  record_ = std::move(r);
  status_ = Status::kOn;
}

// Leaves record_ alone; callers assign it once this has returned without throwing.
void AppLock::save(const Record& r) {
  json value = {{"pinHash", r.pinHash},
                {"pinLength", r.pinLength},
                {"hint", r.hint},
                {"failed", r.failed},
                {"lockedUntil", r.lockedUntil ? json(*r.lockedUntil) : json()}};
  try {
    store_.set(kAppLockKey, value.dump());
  } catch (const CommandFailure&) {
    throw CommandFailure("lock.save_failed");
  }
}

// A damaged record reports enabled, with an empty hint and length 6, since its own fields were not
// loaded.
json AppLock::state() {
  std::lock_guard guard(mutex_);
  const bool enabled = status_ != Status::kOff;
  return {{"enabled", enabled},
          {"hint", status_ == Status::kOn ? record_.hint : ""},
          {"pinLength", status_ == Status::kOn ? record_.pinLength : 6},
          {"locked", gate_->locked()}};
}

// Needs mutex_ held.
json AppLock::verifyLocked(const std::string& pin) {
  if (status_ == Status::kOff) {
    gate_->release();
    return {{"ok", true}};
  }
  // A damaged record has no PIN that matches: the PC stays locked.
  if (status_ == Status::kDamaged) return {{"ok", false}, {"reason", "wrong"}, {"attemptsLeft", 0}};
  const std::int64_t now = now_();
  // With lockedUntil 10000, a try at 9000 is refused with retryInMs 1000 and not counted; at 10000
  // the PIN is checked again.
  if (record_.lockedUntil && *record_.lockedUntil > now) {
    return {{"ok", false}, {"reason", "locked"}, {"retryInMs", *record_.lockedUntil - now}};
  }
  const bool lockWasSet = record_.lockedUntil.has_value();
  if (data::pinMatches(pin, record_.pinHash)) {
    // Writes only when there is something to clear. If that save throws, the gate is not released.
    if (record_.failed != 0 || lockWasSet) {
      Record cleared = record_;
      cleared.failed = 0;
      cleared.lockedUntil.reset();
      save(cleared);
      record_ = cleared;
    }
    gate_->release();
    return {{"ok", true}};
  }
  Record counted = record_;
  // A lockout that has run out starts a new count: with failed at 2 this try is number 3, but
  // after a lockout it is number 1.
  const std::int64_t n = 1 + (lockWasSet ? 0 : record_.failed);
  if (n >= kMaxWrongPins) {
    counted.failed = 0;
    counted.lockedUntil = now + kLockoutMs;
  } else {
    counted.failed = n;
    counted.lockedUntil.reset();
  }
  // The count is saved before the answer: a failure to save refuses the try.
  save(counted);
  record_ = counted;
  if (n >= kMaxWrongPins) return {{"ok", false}, {"reason", "locked"}, {"retryInMs", kLockoutMs}};
  return {{"ok", false}, {"reason", "wrong"}, {"attemptsLeft", kMaxWrongPins - n}};
}

json AppLock::verify(const std::string& pin) {
  std::lock_guard guard(mutex_);
  return verifyLocked(pin);
}

// Shares the count with verify(), so wrong PINs given to change() or disable() also lead to the
// lockout, and a right one releases the gate. Needs mutex_ held.
void AppLock::requirePin(const std::string& pin, const char* wrongKey) {
  json outcome = verifyLocked(pin);
  if (outcome["ok"] == true) return;
  throw CommandFailure(outcome["reason"] == "locked" ? "lock.locked" : wrongKey);
}

AppLock::Record AppLock::fresh(const std::string& pin, const std::string& hint) const {
  if (!data::isPinText(pin, 3, 6)) throw CommandFailure("lock.pin_length");
  Record r;
  r.pinHash = data::hashPin(pin);
  r.pinLength = static_cast<int>(pin.size());
  // Trimmed before the cut, so outer blanks use up none of the limit.
  r.hint = data::firstCodePoints(trim(hint), kHintMax);
  return r;
}

// Does not touch the gate; locking takes a later engage() or a restart.
void AppLock::enable(const std::string& pin, const std::string& hint) {
  std::lock_guard guard(mutex_);
  // A lock already on (or damaged) is changed only with its PIN.
  if (status_ != Status::kOff) throw CommandFailure("lock.old_required");
  Record r = fresh(pin, hint);
  save(r);
  record_ = std::move(r);
  status_ = Status::kOn;
}

void AppLock::change(const std::string& oldPin, const std::string& pin, const std::string& hint) {
  std::lock_guard guard(mutex_);
  if (status_ == Status::kOff) throw CommandFailure("lock.old_required");
  requirePin(oldPin, "lock.wrong_pin");
  Record r = fresh(pin, hint);
  save(r);
  record_ = std::move(r);
}

void AppLock::disable(const std::string& pin) {
  std::lock_guard guard(mutex_);
  if (status_ == Status::kOff) return;
  requirePin(pin, "lock.wrong_pin");
  // Removal comes before the state is reset: if it fails, status_ stays on, matching the record
  // still stored.
  try {
    store_.remove(kAppLockKey);
  } catch (const CommandFailure&) {
    throw CommandFailure("lock.save_failed");
  }
  status_ = Status::kOff;
  record_ = Record{};
  gate_->release();
}

void AppLock::engage() {
  std::lock_guard guard(mutex_);
  if (status_ != Status::kOff) gate_->engage();
}

}  // namespace vorn::host::secure_store
