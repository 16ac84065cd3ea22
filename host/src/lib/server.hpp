// The loopback server: one HTTP server on 127.0.0.1 and a free port, started before any
// window. It serves the front end from the asset table, the command bridge at
// POST /ipc/<name>, the pages' storage at /host/storage, the headless key exchange at
// /host/session, the two internal schemes at /promo/ and /vorn-print/, host and window
// events on the WebSocket /events, and the data worker's messages on the WebSocket /worker
// (main window only, MessagePack). Every request except the front end's files
// must carry a window's invoke key; requests for another Host or from a foreign Origin
// are refused before anything runs.
//
// Owns its runtime: a few threads running its io_context (sessions and command tasks) and
// a pool for blocking work. Thread-safe; stop() ends everything it started.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vorn::host {

class Bridge;
class ManagedStates;
class PageStorage;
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
  PageStorage* storage = nullptr;
  ManagedStates* states = nullptr;
  std::optional<std::filesystem::path> promoFolder;
  WorkerLink* worker = nullptr;  // none: no /worker socket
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

  // The runtime, for the bridge's tasks.
  void spawnTask(std::function<void()> job);
  void spawnBlocking(std::function<void()> job);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorn::host
