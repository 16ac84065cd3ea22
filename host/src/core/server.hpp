// The loopback server: one HTTP server on 127.0.0.1 and a free port, started before any
// window. Each connection is one read loop (read a request head, answer it, repeat) that
// hands every request to a route table, first match answering:
//   - WebSocket /worker (main window only, MessagePack) and /events;
//   - GET of the front end's files from the asset table, for every path no keyed route claims;
//   - POST /host/session, the headless key exchange;
//   - then, with a window's invoke key: POST /ipc/<name>, the command bridge, and the routes
//     the features added (the pages' storage at /host/storage, the URI schemes /promo/ and
//     /vorn-print...). Anything else answers 404 "not found".
// Every request except the front end's files must carry a window's invoke key; requests for
// another Host or from a foreign Origin are refused before any route runs.
// A connection that has not shown a key (or a redeemed one-time code) gets a short time for
// each request head, and only a few such connections are held at once, the oldest closed
// first; connections never take the descriptors kept in reserve for the data store. What a
// page sends as JSON or MessagePack is walked within fixed limits before any tree is built
// (core/bounded_reader.hpp).
//
// Owns its runtime: a few threads running its io_context (sessions and command tasks) and
// a pool for blocking work. Thread-safe; stop() ends everything it started. Borrows what
// ServerDeps points to, which must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/page_route.hpp"

namespace vorn::host {

class Bridge;
class Tokens;
struct AppConfig;

// The data worker as the main page's socket reaches it.
class WorkerLink {
 public:
  virtual ~WorkerLink() = default;
  // A message from the page; any thread.
  virtual void post(nlohmann::json message) = 0;
  // A page has connected: it must be told the manifest and the latest phase first. The
  // messages returned go to that page at once; a worker may instead send them to every page
  // through LoopbackServer::toWorkerPages.
  virtual std::vector<nlohmann::json> replay() = 0;
};

struct ServerDeps {
  const AppConfig* config = nullptr;
  Tokens* tokens = nullptr;
  Bridge* bridge = nullptr;
  WorkerLink* worker = nullptr;  // none: no /worker socket
  // The features' keyed routes, in the order they are tried (HostSetup::routes()).
  std::vector<PageRoute> routes;
  // Where the large bodies of commands that spool them are written as they arrive (the app
  // folder); empty: every body is read into memory.
  std::filesystem::path spoolFolder = {};
};

class LoopbackServer {
 public:
  LoopbackServer(ServerDeps deps, int runtimeThreads = 2, int blockingThreads = 4);
  ~LoopbackServer();

  // Binds 127.0.0.1 on a free port (or the given one) and starts serving.
  void start(std::uint16_t port = 0);
  void stop();
  std::uint16_t port() const;
  std::string origin() const;  // "http://127.0.0.1:<port>"

  // Sends an event to the pages that listen to it; to one window when target is set.
  // Answers how many pages it was sent to.
  std::size_t emit(const std::string& event, const nlohmann::json& payload,
                   const std::optional<std::string>& target = std::nullopt);

  // Sends a message of the data worker to the main page's worker sockets.
  void toWorkerPages(const nlohmann::json& message);
  // Sends messages of the data worker that go together (a command's change and its reply)
  // to the main page's worker sockets, in one write on each.
  void toWorkerPages(const std::vector<nlohmann::json>& messages);

  // The runtime, for the bridge's tasks.
  void spawnTask(std::function<void()> job);
  void spawnBlocking(std::function<void()> job);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorn::host
