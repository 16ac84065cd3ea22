// HostCalls: the router through which the data worker reaches the host's own services
// (the mirror store, the picture store, the online service) by dotted path, inside the
// host process. The host registers a handler per path with serve(); the worker calls
// call(). A path nobody serves fails at once with "host.unavailable" (the path as its
// message); when a server goes away (its Serving token is dropped) every call still
// pending on it fails at once the same way, so nothing waits for an answer that cannot
// come.
//
// Thread safety: every member may be used from any thread. A handler runs on the thread
// that made the call (the worker thread) and must not block: it keeps its HostReply and
// settles it later, from any thread. A call settles exactly once; later replies to it are
// ignored. `done` callbacks run on the thread that settles the call, never under a lock
// of the router.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace vorn::data {

struct HostOutcome {
  bool ok = false;
  nlohmann::json value;  // when ok
  nlohmann::json error;  // the error record, when not ok
};

class HostCallState;
struct PendingHostCall;

// The answering end of one host call, handed to a handler. Copyable; all copies settle
// the same call.
class HostReply {
 public:
  explicit HostReply(std::shared_ptr<PendingHostCall> call) : call_(std::move(call)) {}

  void resolve(nlohmann::json value) const;
  // Fails the call with an error record ({code, message, details}).
  void reject(nlohmann::json errorRecord) const;
  // Fails the call with the record of a thrown value.
  void reject(std::exception_ptr error) const;
  // Fails the call the way a host command fails: with its one failure text, which the
  // worker receives as "unexpected".
  void fail(std::string text) const;

 private:
  std::shared_ptr<PendingHostCall> call_;
};

class HostCalls {
 public:
  using Handler = std::function<void(nlohmann::json args, HostReply reply)>;
  using Done = std::function<void(HostOutcome)>;

  // Keeps a path served; dropping it (or withdraw()) stops serving the path and fails the
  // calls still pending on it with "host.unavailable".
  class Serving {
   public:
    Serving() = default;
    Serving(Serving&& other) noexcept;
    Serving& operator=(Serving&& other) noexcept;
    Serving(const Serving&) = delete;
    Serving& operator=(const Serving&) = delete;
    ~Serving() { withdraw(); }
    void withdraw();

   private:
    friend class HostCalls;
    Serving(std::weak_ptr<HostCallState> state, std::uint64_t id)
        : state_(std::move(state)), id_(id) {}
    std::weak_ptr<HostCallState> state_;
    std::uint64_t id_ = 0;
  };

  HostCalls();
  ~HostCalls();
  HostCalls(const HostCalls&) = delete;
  HostCalls& operator=(const HostCalls&) = delete;

  // Serves `path` with `handler`, in place of any earlier handler of that path (whose
  // pending calls then fail with "host.unavailable").
  [[nodiscard]] Serving serve(std::string path, Handler handler);

  // Runs the host path with the argument list; `done` gets the outcome exactly once.
  void call(const std::string& path, nlohmann::json args, Done done);

 private:
  std::shared_ptr<HostCallState> state_;
};

}  // namespace vorn::data
