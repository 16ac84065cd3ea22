// The staff session of one data worker: who is using the app on this PC, the facts the
// host gave at the last start, and whether this database's session was already resolved
// from them. Kept in memory as a local of the operation context; it changes only inside
// the operation queue, on the worker thread.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Host paths the staff session uses: the start facts of this PC, and the last user kept
// in the host's secure store ({id} or {id: null} to forget).
inline constexpr const char* kStartFactsPath = "staff.startFacts";
inline constexpr const char* kLastUserPath = "staff.lastUser";

// The 24 topics: what the session commands announce, since who is using the app changes
// what every page may see.
std::vector<std::string_view> allTopicNames();

// Keeps `id` (null: forgets) as this PC's last user in the host; failures are ignored.
boost::asio::awaitable<void> rememberLastUser(data::OperationContext& ctx, nlohmann::json id);

}  // namespace vorn::areas::staff
