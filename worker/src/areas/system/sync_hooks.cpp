// The hook points through which clearing reaches the online sync engine. Filled by the sync
// area whenever a database opens, with the same two functions, so a fill that races another
// worker's open stores what is already there.
#include <atomic>
#include <stdexcept>

#include "areas/system/services.hpp"

namespace vorn::areas::system {

namespace {

std::atomic<decltype(SyncHooks::syncNow)> syncNowHook{nullptr};
std::atomic<decltype(SyncHooks::restartSync)> restartHook{nullptr};

template <typename Fn>
Fn filled(const std::atomic<Fn>& hook) {
  Fn fn = hook.load(std::memory_order_acquire);
  if (fn == nullptr) throw std::logic_error("the sync engine was never opened");
  return fn;
}

}  // namespace

void fillSyncHooks(const SyncHooks& hooks) {
  syncNowHook.store(hooks.syncNow, std::memory_order_release);
  restartHook.store(hooks.restartSync, std::memory_order_release);
}

boost::asio::awaitable<void> syncNowQuietly(data::OperationContext& ctx) { co_await filled(syncNowHook)(ctx); }

boost::asio::awaitable<void> restartSync(data::OperationContext& ctx) { co_await filled(restartHook)(ctx); }

}  // namespace vorn::areas::system
