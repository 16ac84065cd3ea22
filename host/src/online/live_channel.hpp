// The live channel: a web socket to the hosted sync service that tells this PC when the shop
// changed, so that the worker pulls at once instead of on its slow timer. Opened at
// `<origin with http→ws>/api/app/v1/sync/live` with the header `Authorization: Bearer <access
// token>`; kept open while wanted, with a ping after a quiet spell, a drop when a send gets no
// answer, and reconnection with back-off. Every accepted notice ({t: hello|changed|head,
// cursor}) goes to `notice`, every change of the open state to `openChanged`.
//
// One instance per online service. It owns one thread with its own io_context; everything
// below runs there (the token too: renewing it blocks only this thread). start/stop/head may
// be called from any thread and return at once. Deps outlive the channel.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace vorn::host::online {

struct LiveTimings {
  std::chrono::milliseconds quiet{240'000};    // no message for this long: send "ping"
  std::chrono::milliseconds reply{15'000};     // a send unanswered this long drops the socket
  std::chrono::milliseconds retryBase{2'000};  // the first retry's delay, doubled per try
  std::chrono::milliseconds retryMax{300'000};
  std::chrono::milliseconds afterReplaced{500};    // a close with 4001: soon, without a try
  std::chrono::milliseconds connectLimit{15'000};  // the connection and its handshake
};

class LiveChannel {
 public:
  struct Deps {
    // A valid access token; throws when there is none (the channel retries later).
    std::function<std::string()> accessToken;
    // The hosted API's origin ("https://host[:port]"); throws when unknown.
    std::function<std::string()> origin;
    std::function<void(const nlohmann::json& notice)> notice;
    std::function<void(bool open)> openChanged;
    // A factor between 0.5 and 1.5 for each retry's delay; empty: a random one.
    std::function<double()> jitter;
    LiveTimings timings;
  };

  explicit LiveChannel(Deps deps);
  ~LiveChannel();
  LiveChannel(const LiveChannel&) = delete;
  LiveChannel& operator=(const LiveChannel&) = delete;

  void start();
  // Not wanted any more: tries back to 0, timers cleared, the socket closed (1000, "bye").
  void stop();
  // When open, asks the server for its head ({"t":"head"}).
  void head();
  bool open() const { return open_.load(); }

  // The socket address for an origin: the scheme letters "http" become "ws" (https → wss).
  static std::string liveAddress(const std::string& origin);

 private:
  struct Inner;
  boost::asio::io_context io_;
  std::shared_ptr<Inner> inner_;
  std::atomic<bool> open_{false};
  std::thread thread_;
};

}  // namespace vorn::host::online
