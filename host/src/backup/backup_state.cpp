/*
 * Keeps the backup state in memory as JSON and turns it to and from the stored text. The first
 * read or update loads the text through a callback; from then on the held copy counts. An update
 * edits a copy, swaps it in, saves it and then calls the subscribers. `updating_` puts updates in
 * a row and is taken before `held_`, which is locked only for short accesses to the members.
 */
#include "backup/backup_state.hpp"

#include <vector>

namespace vorn::host::backup {

namespace {

StateJson startingRecord(bool withDataSha) {
  StateJson record = StateJson::object();
  record["lastOkAt"] = nullptr;
  record["lastName"] = nullptr;
  record["lastTryAt"] = nullptr;
  record["lastError"] = nullptr;
  if (withDataSha) record["dataSha"] = nullptr;
  return record;
}

// Stored members win and unknown ones are kept: {"lastOkAt": 5} gives lastOkAt 5 while lastName
// stays null.
StateJson overlaid(StateJson record, const StateJson& stored) {
  for (auto it = stored.begin(); it != stored.end(); ++it) record[it.key()] = it.value();
  return record;
}

}  // namespace

StateJson startingState() {
  StateJson state = StateJson::object();
  state["local"] = startingRecord(true);
  state["drive"] = startingRecord(false);
  state["usb"] = StateJson::object();
  state["diskLowAt"] = nullptr;
  state["reportedAt"] = StateJson::object();
  return state;
}

StateJson readState(const std::optional<std::string>& text) {
  if (!text) return startingState();
  StateJson stored = StateJson::parse(*text, nullptr, false);
  if (!stored.is_object()) return startingState();
  for (const char* member : {"local", "drive", "usb", "reportedAt"})
    if (!stored.contains(member) || !stored[member].is_object()) return startingState();
  StateJson state = startingState();
  state["local"] = overlaid(state["local"], stored["local"]);
  state["drive"] = overlaid(state["drive"], stored["drive"]);
  state["usb"] = stored["usb"];
  if (stored.contains("diskLowAt") && stored["diskLowAt"].is_number())
    state["diskLowAt"] = stored["diskLowAt"];
  state["reportedAt"] = stored["reportedAt"];
  return state;
}

std::string stateText(const StateJson& state) {
  StateJson ordered = StateJson::object();
  for (const char* member : {"local", "drive", "usb", "diskLowAt", "reportedAt"})
    ordered[member] = state.contains(member) ? state[member] : StateJson();
  return ordered.dump();
}

BackupStateStore::BackupStateStore(Load load, Save save)
    : load_(std::move(load)), save_(std::move(save)), state_(startingState()) {}

// Needs `updating_` held by the caller, so the load runs once; `held_` is free during load_, so
// snapshot() need not wait for the file.
void BackupStateStore::loadOnce() {
  {
    std::lock_guard g(held_);
    if (loaded_) return;
  }
  std::optional<std::string> text;
  try {
    if (load_) text = load_();
  } catch (...) {
    text.reset();
  }
  StateJson state = readState(text);
  std::lock_guard g(held_);
  state_ = std::move(state);
  loaded_ = true;
}

StateJson BackupStateStore::read() {
  {
    std::lock_guard g(held_);
    if (loaded_) return state_;
  }
  std::lock_guard one(updating_);
  loadOnce();
  return snapshot();
}

// `updating_` stays locked through the save and the subscribers, so neither `change` nor a
// listener may call update() on the same thread.
void BackupStateStore::update(const std::function<void(StateJson& state)>& change) {
  std::lock_guard one(updating_);
  loadOnce();
  StateJson next = snapshot();
  change(next);
  // Copied so they run without `held_` and may unsubscribe; one removed meanwhile can still get
  // this call.
  std::vector<Listener> listeners;
  {
    std::lock_guard g(held_);
    state_ = next;
    for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
  }
  try {
    if (save_) save_(stateText(next));
  } catch (...) {
    // The held state stands; the next update writes the file again.
  }
  for (const Listener& listener : listeners) {
    try {
      listener(next);
    } catch (...) {
    }
  }
}

StateJson BackupStateStore::snapshot() const {
  std::lock_guard g(held_);
  return state_;
}

std::function<void()> BackupStateStore::subscribe(Listener listener) {
  std::lock_guard g(held_);
  const int id = nextListener_++;
  listeners_[id] = std::move(listener);
  // Captures the store itself, so it must not be called after the store is destroyed.
  return [this, id] {
    std::lock_guard g(held_);
    listeners_.erase(id);
  };
}

}  // namespace vorn::host::backup
