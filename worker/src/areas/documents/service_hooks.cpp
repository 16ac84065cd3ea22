// The hook points through which issuing, editing and voiding a document reach service work.
// Each slot is filled at every attach by its own area with the same functions, so a fill
// that races another worker's attach stores what is already there. An empty slot runs
// nothing: a shop whose worker carries no such area has none of its records.
#include <array>
#include <atomic>

#include "areas/documents/service_hooks.hpp"
#include "areas/documents/services.hpp"

namespace vorn::areas::documents {

namespace {

constexpr std::size_t kSlots = 4;

struct Slot {
  std::atomic<decltype(ServiceHooks::beforeIssue)> beforeIssue{nullptr};
  std::atomic<decltype(ServiceHooks::afterIssue)> afterIssue{nullptr};
  std::atomic<decltype(ServiceHooks::afterEdit)> afterEdit{nullptr};
  std::atomic<decltype(ServiceHooks::afterVoid)> afterVoid{nullptr};
};

std::array<Slot, kSlots> slots;

template <auto Member>
void runEach(data::OperationContext& ctx, const ServiceDocument& doc) {
  for (Slot& slot : slots) {
    if (auto fn = (slot.*Member).load(std::memory_order_acquire)) fn(ctx, doc);
  }
}

}  // namespace

void fillServiceHooks(ServiceArea area, const ServiceHooks& hooks) {
  Slot& slot = slots.at(static_cast<std::size_t>(area));
  slot.beforeIssue.store(hooks.beforeIssue, std::memory_order_release);
  slot.afterIssue.store(hooks.afterIssue, std::memory_order_release);
  slot.afterEdit.store(hooks.afterEdit, std::memory_order_release);
  slot.afterVoid.store(hooks.afterVoid, std::memory_order_release);
}

void runBeforeIssueHooks(data::OperationContext& ctx, const ServiceDocument& doc) {
  runEach<&Slot::beforeIssue>(ctx, doc);
}
void runAfterIssueHooks(data::OperationContext& ctx, const ServiceDocument& doc) {
  runEach<&Slot::afterIssue>(ctx, doc);
}
void runAfterEditHooks(data::OperationContext& ctx, const ServiceDocument& doc) {
  runEach<&Slot::afterEdit>(ctx, doc);
}
void runAfterVoidHooks(data::OperationContext& ctx, const ServiceDocument& doc) {
  runEach<&Slot::afterVoid>(ctx, doc);
}

}  // namespace vorn::areas::documents
