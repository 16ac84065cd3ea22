// Work a command hands to the host's blocking pool (file and disk work that must not hold the
// server's thread). Where no pool is handed (tests that call a command directly) it runs at
// once.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "core/call.hpp"
#include "core/command.hpp"

namespace vorn::host {

inline void onBlockingPool(HostContext& host, std::function<void()> job) {
  if (host.spawnBlocking)
    host.spawnBlocking(std::move(job));
  else
    job();
}

// Runs `work(responder)` through `spawn` (the command task or the blocking pool), or at once
// when none is handed; whatever it throws becomes the command's one failure text.
template <class Work>
void runCaught(const std::function<void(std::function<void()>)>& spawn, std::shared_ptr<Responder> r,
               Work work) {
  auto job = [r, work = std::move(work)]() mutable {
    try {
      work(*r);
    } catch (const std::exception& e) {
      r->fail(failureText(e));
    }
  };
  if (spawn)
    spawn(std::move(job));
  else
    job();
}

// Runs `work(responder)` on the pool, as runCaught does.
template <class Work>
void onBlockingPool(HostContext& host, std::shared_ptr<Responder> r, Work work) {
  runCaught(host.spawnBlocking, std::move(r), std::move(work));
}

}  // namespace vorn::host
