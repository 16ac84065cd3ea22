// The pages' WebSockets on the loopback server, taken over from the server once it has
// checked the upgrade's key and grants: /events carries host and window-to-window events,
// routed by window label and by each socket's subscriptions; /worker carries the data
// worker's MessagePack-encoded messages to and from the main page. Each socket reads in a
// loop and writes with one outstanding write and a queue; what is queued behind a write
// leaves with it (the socket is corked until the queue is empty), so messages sent together
// reach the page in one segment. Broadcasts copy the list of sockets under a lock and send
// outside it.
//
// Owned by the loopback server; every member may be called from any thread. A socket lives
// on its own strand until its peer closes it or the server stops.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vorn::host {

class WorkerLink;
struct AppConfig;

// The largest message a page may send on /worker. No database crosses this socket (backups,
// restores and exports go between the host and the worker in process), so the largest
// message a page honestly sends is a command's rows: a report document handed back for its
// file, which the shape check already bounds at 1,000,000 values. Rows of short texts and
// numbers take a few bytes a value, so 16 MiB leaves that message room several times over. A
// message over it is answered, as a call of its id, with "ipc.bad_args"; the socket stays.
inline constexpr std::size_t kWorkerMessageLimit = 16 * 1024 * 1024;

class PageSockets {
 public:
  // worker: none when this server has no data worker.
  PageSockets(const AppConfig& config, WorkerLink* worker);
  ~PageSockets();

  using Upgrade = boost::beast::http::request<boost::beast::http::empty_body>;
  // Runs an accepted /events socket of the window `label` until it closes.
  boost::asio::awaitable<void> runEvents(boost::beast::tcp_stream stream, Upgrade upgrade,
                                         std::string label);
  // Runs an accepted /worker socket of the main window until it closes.
  boost::asio::awaitable<void> runWorker(boost::beast::tcp_stream stream, Upgrade upgrade,
                                         std::string label);

  // Sends an event to the pages that listen to it; to one window when target is set.
  // Answers how many pages it was sent to.
  std::size_t emit(const std::string& event, const nlohmann::json& payload,
                   const std::optional<std::string>& target);
  // Sends a message of the data worker to the main page's worker sockets.
  void toWorkerPages(const nlohmann::json& message);
  // Sends messages of the data worker that go together to the main page's worker sockets:
  // queued at once on each socket, so that they leave in one write.
  void toWorkerPages(const std::vector<nlohmann::json>& messages);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorn::host
