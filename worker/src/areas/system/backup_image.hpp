// Backup images: the checks a backup's bytes pass before the worker uses them (the
// inspection, the record counts, the read check), the moving of its pictures to this PC's
// picture folder, the comparison of an attached image with the data in use, and this PC's
// own values that survive an import. Runs on the data worker thread, on the handles it is
// given; the in-memory images belong to the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "data/database.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::system {

// The local picture prefix of picture references.
inline constexpr std::string_view kPicturePrefix = "vpos-desktop:images/";

// The pictures table a backup image may carry.
inline constexpr std::string_view kPictureTableSql =
    "CREATE TABLE vpos_image (name TEXT PRIMARY KEY NOT NULL, folder TEXT NOT NULL, "
    "data BLOB NOT NULL)";

// Whether the schema ("main", or "bk" for an attached image) has the table, or the table has
// the column.
bool hasTable(data::Database& db, std::string_view table, std::string_view schema = "main");
bool hasColumn(data::Database& db, std::string_view table, std::string_view column,
               std::string_view schema = "main");

// The `bytes` argument of an operation on a backup image; "backup.invalid_file" when it is
// missing or not bytes.
std::span<const std::uint8_t> bytesArgument(const nlohmann::json& args);

// A backup named by `path` instead of `bytes` (a file the user picked in the file dialog):
// its bytes are read by the host (host path backup.readChosen, behind the read gate) and put
// into args["bytes"], so that a large backup never crosses the page. Arguments that carry
// `bytes` are left as they are. The host's failure key passes through.
boost::asio::awaitable<void> readChosenBackup(data::OperationContext& ctx, nlohmann::json& args);

// The names of every picture the database refers to under the local prefix: names only,
// empty names and names holding "/" dropped, sorted, without repeats.
std::vector<std::string> referencedPictures(data::Database& db);

// The schema name an attached backup image is read under.
inline constexpr std::string_view kBackupSchema = "bk";

// A column that may hold picture references: one reference, or a JSON list of them.
struct PictureColumn {
  std::string_view table;
  std::string_view column;
  bool list;
  std::string_view key = {};  // the member of a stored object that holds the list
};
// organization.logo_path and .signature_path, product.image_uri, the slip_uri of payment,
// partner_entry and expense, the lists document.images and repair_job.photos, and the list
// under "images" of pc_build.extras.
std::span<const PictureColumn> pictureColumns();

struct Inspection {
  std::int64_t migration = 0;
  // True when the image's migration is older than the build's newest.
  bool needsMigration = false;
  // Kept tables and indexes of the image that were not made as this build makes them (an
  // earlier build's): dropped when the image is opened for use, and made again at attach.
  std::vector<std::string> remake;
};

// The areas' attach hooks (OperationContext::attachHooks): from them the inspection learns
// the kept objects this build makes beside the migrated schema.
using AttachHooks = std::vector<std::function<void(data::Database& db)>>;

// Checks a backup's bytes without touching the data in use: a SQLite image of at least 512
// bytes, undamaged (quick, integrity and foreign-key checks), holding the shop's tables,
// made by a known migration not newer than the build's, whose schema is exactly the one
// this build makes at that migration (the pictures table aside), with an organization.
// Objects named as the worker's kept objects are let in only as tables and indexes: at the
// newest migration each index exactly as this build makes it and each table one of its
// own; no trigger or view ever. Nothing is let in for its name alone.
// Refuses with "backup.invalid_file", "backup.corrupt", "backup.newer" or
// "backup.unexpected_schema".
Inspection inspectBackup(std::span<const std::uint8_t> bytes, const AttachHooks& hooks);

// The same checks of an image already open (a read-only connection of a backup file whose
// size and header were checked): it is left read-only (query_only) afterwards.
Inspection inspectOpenedBackup(data::Database& image, const AttachHooks& hooks);

// As inspectBackup, for attaching and importing: a newer image is refused with the text
// that asks to update this PC.
Inspection inspectForUse(std::span<const std::uint8_t> bytes, const AttachHooks& hooks);

// The row counts of organization, party, product, document, document_line and payment
// of the main schema; -1 for a missing table.
nlohmann::json countRecords(data::Database& db);

// Loads the image's newest document (latest creation time, then highest id) in full, as
// the document pages do; passes when there is none. Throws the loader's failure.
void readCheckBackup(data::Database& image);

// Opens a backup's inspected bytes as an in-memory database at the build's newest
// migration, without the kept objects the inspection named to make again.
std::unique_ptr<data::Database> openBackupImage(std::span<const std::uint8_t> bytes,
                                                const Inspection& inspection);

// Moves the image's pictures to this PC's picture folder: every picture reference that
// begins with a folder of the pictures table other than the local prefix gets the local
// prefix in its place, and the table's rows are marked local. Nothing happens to an image
// without the table or whose folders are all local. All or nothing.
void remapPictureFolders(data::Database& image);

// Whether an image is attached as `bk` to the open database; detaches it when there is one.
// Outside any transaction.
bool imageAttached(data::Database& db);
void detachImage(data::Database& db);

// The summary of the image attached as `bk` beside the data in use:
// {shopName, migration, madeAt, kinds: [{kind, label, inBackup, now, from, to}]}.
nlohmann::json compareWithBackup(data::Database& db);

// What belongs to this PC rather than to the shop's shared record.
struct LocalValues {
  // accent, barcode_scanner, onboarded of the oldest organization, when there is one.
  std::optional<nlohmann::json> organization;
  // The local keys of the oldest organization's settings.
  nlohmann::json settings = nlohmann::json::object();
  // The next number of every document type.
  std::map<std::string, std::int64_t> nextNumbers;
};

// True for a settings key that stays on this PC.
bool isLocalSettingsKey(std::string_view key);

LocalValues readLocalValues(data::Database& db);
// Puts the local values into `db`, in one transaction.
void putLocalValues(data::Database& db, const LocalValues& values);

// This PC's place in online sync: shop identity, series and join time.
struct SyncIdentity {
  std::optional<std::string> shopId;
  std::string series;
  std::optional<std::int64_t> joinedAt;
};

SyncIdentity readSyncIdentity(data::Database& db);

// What a PC kept in its shop holds after its database was replaced.
enum class ShopRecords {
  // The shop's records as they stood (an imported file): recording goes on.
  kKept,
  // None of them (a cleared PC): nothing is recorded, and its next run takes the shop's
  // records whole, as a PC joining the shop does, in place of the new file's own.
  kToTake,
};

// Restarts the sync bookkeeping of `db` for this PC: the identity kept, cursor and staged
// count 0, no last error, the outbox and inbox emptied. Recording is on exactly when a shop
// identity is set and the records are kept. One transaction.
void resetSync(data::Database& db, const SyncIdentity& identity, ShopRecords records = ShopRecords::kKept);

}  // namespace vorn::areas::system
