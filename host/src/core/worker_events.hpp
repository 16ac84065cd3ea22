// WorkerEvents: how a host feature hands the data worker an event ({kind: "event", name,
// payload}) in process, as a page would (the live channel's `live` and `liveState`). Start-up
// connects it once the worker runs and disconnects it before the worker goes; until then,
// and after, an event is dropped (the worker that would have heard it is not there).
//
// One instance per process, a managed state; any thread. post() never blocks.
#pragma once

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace vorn::host {

class WorkerEvents {
 public:
  using Poster = std::function<void(nlohmann::json message)>;

  void connect(Poster poster) {
    std::lock_guard g(lock_);
    poster_ = std::move(poster);
  }
  void disconnect() {
    std::lock_guard g(lock_);
    poster_ = nullptr;
  }

  // False when no worker is connected (the event was dropped).
  bool post(const std::string& name, nlohmann::json payload) const {
    Poster poster;
    {
      std::lock_guard g(lock_);
      poster = poster_;
    }
    if (!poster) return false;
    poster(nlohmann::json{{"kind", "event"}, {"name", name}, {"payload", std::move(payload)}});
    return true;
  }

 private:
  mutable std::mutex lock_;
  Poster poster_;
};

}  // namespace vorn::host
