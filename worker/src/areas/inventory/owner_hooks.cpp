// The hook points through which adjustments, stock takes and the views reach the owners of
// stock. Filled at every attach by the partner-stock area with the same two functions, so a
// fill that races another worker's attach stores what is already there.
#include <atomic>
#include <stdexcept>

#include "areas/inventory/services.hpp"

namespace vorn::areas::inventory {

namespace {

std::atomic<decltype(OwnerHooks::writeOwnerParts)> writeHook{nullptr};
std::atomic<decltype(OwnerHooks::partnerHoldings)> holdingsHook{nullptr};

template <typename Fn>
Fn filled(const std::atomic<Fn>& hook) {
  Fn fn = hook.load(std::memory_order_acquire);
  if (fn == nullptr) throw std::logic_error("the owners of stock were never attached");
  return fn;
}

}  // namespace

void fillOwnerHooks(const OwnerHooks& hooks) {
  writeHook.store(hooks.writeOwnerParts, std::memory_order_release);
  holdingsHook.store(hooks.partnerHoldings, std::memory_order_release);
}

void writeOwnerParts(data::OperationContext& ctx, const OwnerPartsRequest& request) {
  filled(writeHook)(ctx, request);
}

std::vector<PartnerHolding> partnerHoldings(data::OperationContext& ctx) {
  return filled(holdingsHook)(ctx);
}

}  // namespace vorn::areas::inventory
