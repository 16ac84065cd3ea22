// attachBackup (command, no topics, owner only): attaches a backup image beside the data
// in use, under the schema name `bk`, for comparison; it stays attached until
// detachBackup, importDb or the next attachBackup.
//
//   args:   {bytes: <binary>} or {path: "<a file picked in the file dialog>"}
//   answer: {shopName: "<text>", migration: <number>, madeAt: <ms or null>,
//            kinds: [{kind, label, inBackup: <count>, now: <count>,
//                     from: <first date or null>, to: <last date or null>}, ...]}
//   errors: "permission.denied" (while the shop uses staff accounts, for all but the owner),
//           "backup.invalid_file", "backup.corrupt", "backup.unexpected_schema",
//           "backup.newer" ("This backup was made by a newer VORN POS. Update this PC
//           first.")
#include <sqlite3.h>

#include <cstring>

#include "areas/system/backup_image.hpp"
#include "areas/system/operations.generated.hpp"
#include "areas/system/shop_rules.hpp"
#include "data/domain_error.hpp"
#include "data/safety_copy.hpp"

namespace vorn::areas::system {

using nlohmann::json;
namespace asio = boost::asio;

namespace {

data::DomainError notABackup() {
  return data::DomainError("backup.invalid_file", "This is not a VORN POS backup file");
}

// Loads an image into a new in-memory schema `bk` of the open database.
void attachImage(data::Database& db, std::span<const std::uint8_t> image) {
  db.exec("ATTACH DATABASE ':memory:' AS bk");
  try {
    auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(image.size()));
    if (copy == nullptr) throw notABackup();
    std::memcpy(copy, image.data(), image.size());
    // The copy belongs to SQLite from here on, also when loading fails.
    int rc = sqlite3_deserialize(db.raw(), "bk", copy, static_cast<sqlite3_int64>(image.size()),
                                 static_cast<sqlite3_int64>(image.size()),
                                 SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    if (rc != SQLITE_OK) throw notABackup();
    db.get("SELECT count(*) FROM bk.sqlite_master");
  } catch (...) {
    detachImage(db);
    throw notABackup();
  }
}

}  // namespace

bool imageAttached(data::Database& db) {
  return db.get("SELECT 1 FROM pragma_database_list WHERE name = 'bk'").has_value();
}

void detachImage(data::Database& db) {
  if (imageAttached(db)) db.exec("DETACH DATABASE bk");
}

boost::asio::awaitable<nlohmann::json> attachBackup(Ctx& ctx, Args args) {
  requireShopOwner(ctx);
  co_await readChosenBackup(ctx, args);
  std::span<const std::uint8_t> bytes = bytesArgument(args);
  const Inspection inspection = inspectForUse(bytes, ctx.attachHooks());
  data::Bytes image;
  {
    auto opened = openBackupImage(bytes, inspection);
    remapPictureFolders(*opened);
    image = data::exportDatabaseBytes(*opened);
  }
  detachImage(ctx.db());
  attachImage(ctx.db(), image);
  co_return compareWithBackup(ctx.db());
}

}  // namespace vorn::areas::system
