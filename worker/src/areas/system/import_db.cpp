// importDb (command, all 24 topics): a whole backup replaces the data in use. This PC's
// own values (local settings keys, organization colours and scanner, numbering counters)
// and its sync identity are kept.
//
//   args:   {bytes: <binary>} or {path: "<a file picked in the file dialog>"}
//   answer: {recoveredFrom: null}
//   errors: "permission.denied" ("Only the owner can restore from a backup"),
//           "backup.synced_shop", "backup.invalid_file", "backup.corrupt",
//           "backup.unexpected_schema", "backup.newer" ("This backup was made by a newer
//           VORN POS. Update this PC first."), "backup.safety_copy_failed" (nothing was
//           replaced), "backup.restore_failed" (the data in use was put back),
//           "db.restore_back_failed" (the data stays closed; a storageError state follows).
//   Every failure but the last leaves the data in use exactly as it was.
#include <cstdio>

#include "areas/staff/services.hpp"
#include "areas/system/backup_image.hpp"
#include "areas/system/operations.generated.hpp"
#include "data/domain_error.hpp"
#include "data/safety_copy.hpp"
#include "data/topics.hpp"

namespace vorn::areas::system {

using nlohmann::json;
namespace asio = boost::asio;

namespace {

// While the shop uses staff accounts, only the owner's session may replace its data.
void requireOwner(data::OperationContext& ctx) {
  if (!staff::ownerActs(ctx)) throw data::DomainError("permission.denied", "Only the owner can restore from a backup");
}

void refuseSyncedShop(data::Database& db) {
  auto record = db.get("SELECT record FROM sync_state WHERE id = 1");
  if (record && !record->isNull(0) && record->get<std::int64_t>(0) == 1) {
    throw data::DomainError("backup.synced_shop",
                            "This shop syncs: its data comes back through sync, not from a file");
  }
}

void announceEverything(data::OperationContext& ctx) {
  std::vector<std::string> topics(data::allTopics().begin(), data::allTopics().end());
  ctx.changed(topics);
}

// The forced safety copy the import stands on. Its failure refuses the import, and its
// cause goes to standard error: the page shows only the refusal.
asio::awaitable<void> safetyCopyBeforeImport(data::OperationContext& ctx) {
  json entry;
  std::string cause;
  try {
    entry = co_await ctx.mirrorNow(true);
  } catch (const data::DomainError& error) {
    cause = error.code() + ": " + error.what();
  } catch (const std::exception& error) {
    cause = error.what();
  } catch (...) {
    cause = "an unknown failure";
  }
  if (entry.is_null()) {
    if (cause.empty()) cause = "no copy was made";
    std::fprintf(stderr, "The safety copy before the import failed: %s\n", cause.c_str());
    throw data::DomainError("backup.safety_copy_failed",
                            "A safety copy of the data in use could not be taken, so nothing was replaced");
  }
}

}  // namespace

asio::awaitable<json> importDb(Ctx& ctx, Args args) {
  co_await readChosenBackup(ctx, args);
  std::span<const std::uint8_t> bytes = bytesArgument(args);
  requireOwner(ctx);
  refuseSyncedShop(ctx.db());
  inspectForUse(bytes);
  // The new database is made whole in memory (schema brought up to date, pictures
  // moved to this PC's folder and their table dropped, this PC's values and sync
  // identity put in) before the file is replaced, so the file never holds a
  // half-finished import.
  auto image = openBackupImage(bytes);
  remapPictureFolders(*image);
  image->exec("DROP TABLE IF EXISTS vpos_image");
  co_await safetyCopyBeforeImport(ctx);
  // Nothing awaits from here to the replacement: the values read are the ones in use.
  putLocalValues(*image, readLocalValues(ctx.db()));
  resetSync(*image, readSyncIdentity(ctx.db()));
  data::Bytes finished = data::exportDatabaseBytes(*image);
  image.reset();
  detachImage(ctx.db());
  try {
    ctx.replaceDatabase(finished);
  } catch (...) {
    announceEverything(ctx);
    throw;
  }
  // Built outside a braced list: braced lists inside a coroutine trip GCC 12.
  json answer = json::object();
  answer["recoveredFrom"] = nullptr;
  co_return answer;
}

}  // namespace vorn::areas::system
