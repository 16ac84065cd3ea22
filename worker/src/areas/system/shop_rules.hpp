// Rules the backup, restore and clearing operations share: who may replace or remove the
// shop's data, whether this PC's shop syncs, and the
// time of the last checked safety copy taken before a clear. Runs on the data worker
// thread, on the context's database.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "areas/parties/services.hpp"
#include "data/database.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::system {

// The walk-in client is the parties area's rule, kept by clearing and left out of compares.
using parties::walkInClient;
using parties::walkInClientSql;

// While the shop uses staff accounts only the owner's own session may restore or clear:
// "permission.denied" otherwise.
void requireShopOwner(data::OperationContext& ctx);

// Whether this PC belongs to a shop that syncs: it records its changes for online sync, or it
// is to take the shop's records back (cleared).
bool shopSyncs(data::Database& db);
// Distinct records waiting in the sync outbox.
std::int64_t pendingRecords(data::Database& db);

// The safety copy accepted before a clear, kept on the open connection itself so that
// it is forgotten when that database is replaced; valid for 10 minutes.
inline constexpr std::int64_t kClearCopyValidMs = 600000;
void rememberClearCopy(data::Database& db, std::int64_t madeAt);
std::optional<std::int64_t> clearCopyTime(data::Database& db);
void forgetClearCopy(data::Database& db);

// Checks a backup as written: {ok: true} or {ok: false, reason, code?} (verifyBackup).
nlohmann::json verifyBackup(std::span<const std::uint8_t> bytes, const std::optional<nlohmann::json>& expected,
                            const std::vector<std::function<void(data::Database& db)>>& attachHooks);

}  // namespace vorn::areas::system
