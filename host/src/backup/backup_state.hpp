// The backup state: how the last local, cloud-drive and removable-drive backups went, when
// the backup folder's disk was last short of space and when each failure was last reported.
// It is kept in backup-state.json in the app folder and survives restores and clears.
//
// BackupStateStore holds the state for the life of the backup services: the first read loads
// the file (a failure counts as no file), updates run one at a time, each one is held at once,
// written (a failed write is ignored: the next update writes again) and then told to every
// subscriber. Any thread; subscribers run on the thread of the update, after the write.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::host::backup {

using StateJson = nlohmann::ordered_json;

// {local, drive, usb, diskLowAt, reportedAt}: every time and name null, usb and reportedAt
// empty.
StateJson startingState();
// The state a stored text reads as: no text, text that is not JSON, or an object whose local,
// drive, usb or reportedAt is not a plain object reads as the starting state; local and drive
// are the starting records overlaid with the stored members; other top-level members go.
StateJson readState(const std::optional<std::string>& text);
// The text written: the members in the order local, drive, usb, diskLowAt, reportedAt.
std::string stateText(const StateJson& state);

class BackupStateStore {
 public:
  // load: the file's text, none when there is no file (a throw counts as none);
  // save: writes the text (a throw is ignored).
  using Load = std::function<std::optional<std::string>()>;
  using Save = std::function<void(const std::string& text)>;
  using Listener = std::function<void(const StateJson& state)>;

  BackupStateStore(Load load, Save save);

  // The held state, loaded on the first call.
  StateJson read();
  // Applies `change` to the current state after every earlier update has ended. A change that
  // throws leaves the state as it was and throws on; the next update still runs.
  void update(const std::function<void(StateJson& state)>& change);
  // The state held now: the starting state before the first read.
  StateJson snapshot() const;
  // Called after each update; answers the function that unsubscribes.
  std::function<void()> subscribe(Listener listener);

 private:
  void loadOnce();

  Load load_;
  Save save_;
  std::mutex updating_;        // one update (or first load) at a time
  mutable std::mutex held_;    // guards state_, loaded_, listeners_
  StateJson state_;
  bool loaded_ = false;
  std::map<int, Listener> listeners_;
  int nextListener_ = 0;
};

}  // namespace vorn::host::backup
