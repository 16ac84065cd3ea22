/*
 * Gates restores on the owner's session, reads the sync tables, and keeps one timestamp in a
 * temporary table. That table belongs to its connection, so storing, reading and forgetting the
 * time must use the same one.
 */
#include "areas/system/shop_rules.hpp"

#include "areas/staff/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::system {

void requireShopOwner(data::OperationContext& ctx) {
  if (!staff::ownerActs(ctx)) {
    throw data::DomainError("permission.denied", "Only the owner can restore from a backup");
  }
}

bool shopSyncs(data::Database& db) {
  // A PC cleared in its shop records nothing until it has taken the shop's records back, and
  // still belongs to the shop.
  auto row = db.get("SELECT record = 1 OR shop_id IS NOT NULL FROM sync_state WHERE id = 1");
  // A missing row, or NULL from a NULL record with no shop_id, counts as not syncing.
  return row && !row->isNull(0) && row->get<std::int64_t>(0) == 1;
}

std::int64_t pendingRecords(data::Database& db) {
  // A record queued three times counts once.
  return db.get("SELECT count(*) FROM (SELECT DISTINCT tbl, rid FROM sync_outbox)")->get<std::int64_t>(0);
}

void rememberClearCopy(data::Database& db, std::int64_t madeAt) {
  db.exec("CREATE TEMP TABLE IF NOT EXISTS clear_copy (made_at INTEGER NOT NULL)");
  // Emptying first keeps one row, so the newest time wins.
  db.exec("DELETE FROM temp.clear_copy");
  db.run("INSERT INTO temp.clear_copy (made_at) VALUES (?1)", madeAt);
}

// Returns the time whatever its age; the caller applies kClearCopyValidMs.
std::optional<std::int64_t> clearCopyTime(data::Database& db) {
  // Selecting from the table before it was created would fail.
  if (!db.get("SELECT 1 FROM temp.sqlite_master WHERE name = 'clear_copy'")) return std::nullopt;
  auto row = db.get("SELECT made_at FROM temp.clear_copy LIMIT 1");
  if (!row) return std::nullopt;
  return row->get<std::int64_t>(0);
}

void forgetClearCopy(data::Database& db) {
  if (db.get("SELECT 1 FROM temp.sqlite_master WHERE name = 'clear_copy'")) db.exec("DELETE FROM temp.clear_copy");
}

}  // namespace vorn::areas::system
