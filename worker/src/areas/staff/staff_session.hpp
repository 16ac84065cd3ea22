// The staff session of one data worker: who is using the app on this PC, the facts the
// host gave at the last start, and whether this database's session was already resolved
// from them. Kept in memory as a local of the operation context; it changes only inside
// the operation queue, on the worker thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "data/operation_context.hpp"

namespace vorn::areas::staff {

// What the host knows of this PC at a start: whether it is a staff member's own PC, the
// signed-in account, whether that account owns the shop, and the last user of this PC.
struct StartFacts {
  bool ownPc = false;
  std::string email;
  std::string memberId;
  bool ownerAccount = false;
  std::optional<std::string> lastUserId;
};

struct StaffSession {
  std::optional<std::string> staffId;
  std::optional<StartFacts> facts;
  // The database (by its connection) whose session was resolved from the start facts.
  const void* resolvedFor = nullptr;
};

inline StaffSession& session(data::OperationContext& ctx) { return ctx.local<StaffSession>(); }

// Resolves the session from the facts; `mayCreateOwner` allows making the owner row.
// Returns true when the current person changed.
bool resolveSession(data::OperationContext& ctx, bool mayCreateOwner);

// {mode, ownPc, active, linkedPartnerId}.
nlohmann::json sessionView(data::OperationContext& ctx);

}  // namespace vorn::areas::staff
