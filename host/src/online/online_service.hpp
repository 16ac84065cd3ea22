// The online service: serves the data worker's online host paths in process, as the account
// (core/online_account.hpp) lets it:
//   transport.register [] → {shopId, series, head}     transport.push [changes] → {accepted, seq}
//   transport.pull [since, limit?] → {rows, next, more} counts [] → {counts, head}
//   team [] → {members}                                 live.start / live.stop / live.head → null
//   pictures.upload [names] → {uploaded, failed}        pictures.download [names] → {downloaded,
//   missing, failed}
// (arguments also as an object with the same names). Without an approved session every one
// of them fails "unauthorized", except live.start, which answers null and stays closed. A
// failure of the hosted API reaches the worker with its code (ApiError), answers that do not
// check fail "bad_answer" (sync_answers.hpp).
//
// The live channel's notices go to the worker as the events `live` {t, cursor} and
// `liveState` (true or false) through core/worker_events.hpp; the account link goes to the
// worker's `syncAccount` whenever it changes and when a main page starts.
//
// A managed state of the online feature, made at install; it outlives the worker. The calls
// run on two threads of its own (network and disk), never on the worker's.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "data/host_calls.hpp"
#include "online/live_channel.hpp"
#include "online/picture_share.hpp"

namespace vorn::host {
class ManagedStates;
class OnlineAccount;
class WorkerEvents;
class WorkerOperations;
}  // namespace vorn::host

namespace vorn::host::online {

class OnlineService {
 public:
  struct Options {
    std::filesystem::path appFolder;
    LiveTimings timings;
    // The picture service's requests; empty: picture_http.hpp's.
    decltype(PictureShare::Deps::postForm) postForm;
    decltype(PictureShare::Deps::fetch) fetch;
  };

  OnlineService(ManagedStates& states, Options options);
  ~OnlineService();
  OnlineService(const OnlineService&) = delete;
  OnlineService& operator=(const OnlineService&) = delete;

  std::vector<data::HostCalls::Serving> serve(data::HostCalls& calls);

  // Sends the account link to the worker now (on the service's threads).
  void sendLink();

  LiveChannel& live() { return *live_; }

 private:
  void run(std::function<void()> job);
  void loop();

  OnlineAccount& account_;
  WorkerEvents& events_;
  const WorkerOperations& worker_;
  std::unique_ptr<PictureShare> pictures_;
  std::unique_ptr<LiveChannel> live_;

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace vorn::host::online
