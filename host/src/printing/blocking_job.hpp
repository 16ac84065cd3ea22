// Runs one step of a printing command on the blocking pool (or at once, in tests that hand no
// pool) and answers its responder: the step's own answer, its failure text when it throws a
// CommandFailure, or "print.failed" when it dies any other way.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "core/blocking_pool.hpp"
#include "core/command.hpp"

namespace vorn::host::printing {

template <class Work>
void runBlocking(HostContext& host, std::shared_ptr<Responder> r, Work work) {
  onBlockingPool(host, [r, work = std::move(work)]() mutable {
    try {
      work(*r);
    } catch (const CommandFailure& e) {
      r->fail(e.what());
    } catch (...) {
      r->fail("print.failed");
    }
  });
}

}  // namespace vorn::host::printing
