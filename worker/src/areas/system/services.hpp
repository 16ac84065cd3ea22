// What other areas use of the system area: the settings keys that stay on this PC, and the
// empty shop that replaces this PC's records while keeping what belongs to the PC. Runs on
// the data worker thread.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <string_view>

#include "data/operation_context.hpp"
#include "data/safety_copy.hpp"

namespace vorn::areas::system {

// True for a key of the organization's settings that stays on this PC.
bool isLocalSettingsKey(std::string_view key);

// A new shop's database as bytes, holding the default organization with this PC's own values
// (accent, scanner, onboarding mark, local settings keys, the next number of every document
// type) and this PC's place in online sync (identity kept, cursors 0, outbox and inbox
// empty, nothing recorded: the next run in the shop takes the shop's records whole). Reads
// the data in use; writes nothing to it.
data::Bytes emptyShopKeepingThisPc(data::OperationContext& ctx);

// The online sync engine, as clearing needs it; filled by the sync area when a database opens.
struct SyncHooks {
  // Syncs now whatever the timers say, when the signed-in account may; a failed run is kept
  // in the sync state, never thrown.
  boost::asio::awaitable<void> (*syncNow)(data::OperationContext& ctx) = nullptr;
  // Starts the engine again for the database now in use, with the same signed-in account.
  boost::asio::awaitable<void> (*restartSync)(data::OperationContext& ctx) = nullptr;
};
void fillSyncHooks(const SyncHooks& hooks);

// Through the hooks; a std::logic_error when they were never filled (a fault of the build).
boost::asio::awaitable<void> syncNowQuietly(data::OperationContext& ctx);
boost::asio::awaitable<void> restartSync(data::OperationContext& ctx);

}  // namespace vorn::areas::system
