// Rules the backup, restore and clearing operations share: who may replace or remove the
// shop's data, which party is the walk-in client, whether this PC's shop syncs, and the
// time of the last checked safety copy taken before a clear. Runs on the data worker
// thread, on the context's database.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "data/database.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::system {

// While the shop uses staff accounts only the owner's own session may restore or clear:
// "permission.denied" otherwise.
void requireShopOwner(data::OperationContext& ctx);

// The walk-in client: the first party of the shop's organization by creation time, then
// id. It is never found by its name: the owner may rename it.
// TODO(parties): use the parties area's walkInClient once it lands; same rule.
std::optional<std::string> walkInClient(data::Database& db, const std::string& orgId);
// The same rule as SQL text for a schema ("main" or "bk"): a subquery answering the
// walk-in client's id of that schema's oldest organization (null when there is none).
std::string walkInClientSql(std::string_view schema);

// Whether this PC's shop records its changes for online sync.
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
nlohmann::json verifyBackup(std::span<const std::uint8_t> bytes, const std::optional<nlohmann::json>& expected);

}  // namespace vorn::areas::system
