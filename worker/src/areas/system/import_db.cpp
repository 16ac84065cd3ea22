// importDb (command, all 24 topics): a whole backup replaces the data in use. This PC's
// own values (local settings keys, organization colours and scanner, numbering counters)
// and its sync identity are kept.
//
//   args:   {bytes: <binary>} or {path: "<a file picked in the file dialog>"}
//   answer: {recoveredFrom: null, pictures: {saved, failed}}
//   errors: "permission.denied" ("Only the owner can restore from a backup"),
//           "backup.synced_shop", "backup.invalid_file", "backup.corrupt",
//           "backup.unexpected_schema", "backup.newer" ("This backup was made by a newer
//           VORN POS. Update this PC first."), "backup.safety_copy_failed" (nothing was
//           replaced), "backup.restore_failed" (the data in use was put back),
//           "db.restore_back_failed" (the data stays closed; a storageError state follows).
//   Every failure but the last leaves the data in use exactly as it was. Once the new data
//   stands, the backup's pictures are written into this PC's picture store one at a time
//   (host path pictures.write, in process); a picture that cannot be written is counted,
//   never a failure of the import.
#include <sqlite3.h>

#include <cstdio>
#include <regex>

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

// The backup's pictures table read where the bytes lie: the image is opened read-only over
// the bytes the operation already holds, so no second copy of a large backup is made.
std::unique_ptr<data::Database> picturesOf(std::span<const std::uint8_t> bytes) {
  auto image = data::Database::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                                    SQLITE_OPEN_MEMORY | SQLITE_OPEN_NOMUTEX);
  auto size = static_cast<sqlite3_int64>(bytes.size());
  int rc = sqlite3_deserialize(image->raw(), "main", const_cast<unsigned char*>(bytes.data()), size, size,
                               SQLITE_DESERIALIZE_READONLY);
  if (rc != SQLITE_OK || !hasTable(*image, "vpos_image")) return nullptr;
  return image;
}

// Writes every picture of the backup, in name order, into the picture store. Only one
// picture is held at a time besides the backup itself.
asio::awaitable<json> writeBackupPictures(data::OperationContext& ctx, std::span<const std::uint8_t> bytes) {
  static const std::regex plain("^[A-Za-z0-9][A-Za-z0-9._-]{0,120}$");
  std::int64_t saved = 0;
  std::int64_t failed = 0;
  std::unique_ptr<data::Database> image;
  try {
    image = picturesOf(bytes);
  } catch (const std::exception&) {
    image = nullptr;
  }
  std::vector<std::string> names;
  if (image) {
    for (const data::Row& row : image->all("SELECT name FROM vpos_image ORDER BY name")) {
      names.push_back(row.isNull(0) ? std::string() : row.get<std::string>(0));
    }
  }
  for (const std::string& name : names) {
    if (!std::regex_match(name, plain)) {
      ++failed;
      continue;
    }
    json request = json::array();
    request.push_back(name);
    {
      auto row = image->get("SELECT data FROM vpos_image WHERE name = ?1", name);
      if (!row || row->isNull(0)) {
        ++failed;
        continue;
      }
      request.push_back(json::binary(row->get<std::vector<std::uint8_t>>(0)));
    }
    bool written = true;
    try {
      co_await ctx.hostCall("pictures.write", std::move(request));
    } catch (...) {
      written = false;
    }
    if (written)
      ++saved;
    else
      ++failed;
  }
  json counts = json::object();
  counts["saved"] = saved;
  counts["failed"] = failed;
  co_return counts;
}

}  // namespace

asio::awaitable<json> importDb(Ctx& ctx, Args args) {
  co_await readChosenBackup(ctx, args);
  std::span<const std::uint8_t> bytes = bytesArgument(args);
  requireOwner(ctx);
  refuseSyncedShop(ctx.db());
  const Inspection inspection = inspectForUse(bytes, ctx.attachHooks());
  // The new database is made whole in memory (schema brought up to date, pictures
  // moved to this PC's folder and their table dropped, this PC's values and sync
  // identity put in) before the file is replaced, so the file never holds a
  // half-finished import.
  auto image = openBackupImage(bytes, inspection);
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
  // Pictures are written only now: a refused import leaves the picture store as it was.
  json pictures = co_await writeBackupPictures(ctx, bytes);
  // Built outside a braced list: braced lists inside a coroutine trip GCC 12.
  json answer = json::object();
  answer["recoveredFrom"] = nullptr;
  answer["pictures"] = std::move(pictures);
  co_return answer;
}

}  // namespace vorn::areas::system
