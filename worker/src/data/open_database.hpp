// Opening the shop's database file: the recovery ladder (integrity check under the
// exclusive lock, refusal of a file made by a newer build, the damaged bytes handed to the
// host to keep, the newest good mirror copy restored), the start-empty road, the safe
// settings and the pending migrations, with the phases reported on the way. Runs on the
// data worker thread only; the Database a road returns belongs to the caller.
//
// Phase records (posted by the worker as `state` messages):
//   {phase: "opening"}, {phase: "migrating"}, {phase: "recovering"}, {phase: "newer"},
//   {phase: "damaged"}, {phase: "noCopy"}, {phase: "storageError", text},
//   {phase: "open", recoveredFrom}
//
// The database file is the "pool": `<folder>/vorn.db` with its side files -wal, -shm and
// -journal beside it. Replacing it is atomic: the new bytes go to a temporary file that is
// synced and renamed over the old one, so a crash leaves either the old file or the new.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "data/database.hpp"
#include "data/safety_copy.hpp"

namespace vorn::data {

inline constexpr std::string_view kDiskFullText =
    "The disk is full or the storage cannot be written. Free some space, then retry.";
inline constexpr std::string_view kStorageFailedText =
    "VORN POS could not open its data. Retry, and if it happens again, contact Vorn Tarvik "
    "support.";
// The name a disk-full failure outside SQLite travels under (the host's answer to a safety
// copy it could not store), as the page's storage would name it.
inline constexpr std::string_view kQuotaExceeded = "QuotaExceededError";

using PhaseReport = std::function<void(nlohmann::json phase)>;
using LogLine = std::function<void(std::string_view line)>;

// True for a failure of the storage itself: a SQLite error whose code name begins with
// "SQLITE_FULL" or "SQLITE_IOERR", or a file-system error of a full, read-only or failing
// disk (ENOSPC, EDQUOT, EROFS, EIO).
bool isStorageError(std::exception_ptr error);

// The storageError phase record for a failure: the disk-full text for a storage error,
// the general text otherwise.
nlohmann::json storageErrorPhase(std::exception_ptr error);

// Takes the exclusive lock and runs SQLite's integrity check: true only when it answers
// exactly one row "ok". A storage error is thrown on; any other failure fails the check.
bool checkIntegrity(Database& db);

// For the database file (`file` true): exclusive locking, WAL and a 64 MB page cache; for
// every database:
// synchronous FULL and foreign keys. Reads them back and throws "db.unsafe_settings"
// (detail: the read-back values as JSON text) unless they hold.
void safePragmas(Database& db, bool file = true);

// The database file and its side files.
class DatabasePool {
 public:
  explicit DatabasePool(std::filesystem::path path) : path_(std::move(path)) {}
  const std::filesystem::path& path() const { return path_; }

  bool exists() const;
  // Opens the file (an absent file, and absent folders, are created empty).
  std::unique_ptr<Database> open() const;
  Bytes readRaw() const;
  // Removes the side files, then puts `bytes` in place of the file atomically and durably.
  void replace(std::span<const std::uint8_t> bytes) const;
  // Removes the side files, then the file.
  void remove() const;

 private:
  void removeSideFiles() const;
  std::filesystem::path path_;
};

// What a road returns: the open database and, when it was restored from a mirror copy at
// this start, that copy's time (Unix milliseconds).
struct OpenedDatabase {
  std::unique_ptr<Database> db;
  std::optional<std::int64_t> recoveredFrom;
  // False when the file opened on the bounded check: its full check is still owed.
  bool checkedInFull = true;
  explicit operator bool() const { return static_cast<bool>(db); }
};

struct OpenContext {
  const DatabasePool* pool = nullptr;
  MirrorAccess* mirror = nullptr;
  // A new shop's database made beforehand (newShopImage), written in place of running the
  // migrations on a new file; null or empty: the migrations run on the file.
  const std::vector<std::uint8_t>* newShop = nullptr;
  PhaseReport report;
  LogLine log;
  bool recoverAnyway = false;
  // The file was last closed cleanly and is as the worker left it (clean_close.hpp): the
  // open checks it on the bounded check (full_check.hpp) and leaves the full check owed.
  bool bounded = false;
};

enum class CopyCheck { kOk, kNewer, kBad };

// A mirror copy's bytes: ok when they load, pass the integrity check and carry a migration
// number not above the build's newest; newer when the number is above it; bad otherwise.
CopyCheck checkMirrorCopy(std::span<const std::uint8_t> bytes);

// A new shop's database as one image: every migration run on an empty in-memory database
// with the file's own settings, so the image holds what the migrations make of a new file.
// Running them is most of a new shop's first start (each ALTER TABLE has SQLite read the
// whole schema again); the worker makes the image while the page is still loading and
// writes it as the new file in one piece. Empty when it cannot be made.
std::vector<std::uint8_t> newShopImage();

// The recovery ladder. Resolves to the open database, or to an empty result after
// reporting why not (newer, damaged, noCopy, storageError).
boost::asio::awaitable<OpenedDatabase> openDatabase(OpenContext& ctx);

// The recovery step: tries the mirror copies newest first (fetching the list when none is
// given). A storage error is thrown on.
boost::asio::awaitable<OpenedDatabase> recoverFromMirror(
    OpenContext& ctx, std::optional<nlohmann::json> entries = std::nullopt);

// What the ladder does with a file that failed its check, at open or while in use (the
// caller has closed it): its bytes are kept for support (unless `recoverAnyway`; when they
// cannot be kept the page hears `damaged` and the file stays as it is), then the newest good
// mirror copy is restored. Never throws: a failure ends in storageError.
boost::asio::awaitable<OpenedDatabase> recoverDamaged(OpenContext& ctx);

// The start-empty road: the host sets the old copies aside, the file is removed and a new
// empty database is made. Throws after reporting storageError.
boost::asio::awaitable<OpenedDatabase> startEmpty(OpenContext& ctx);

// Opens the pool file as a database ready for use without any phase report: integrity
// check, safe settings, pending migrations. Null (the handle closed) when the check fails
// or anything throws; `log` gets the failure. Used when the database is replaced.
std::unique_ptr<Database> tryOpenForUse(const DatabasePool& pool, const LogLine& log);

// Makes a file created, renamed or removed in the folder of `file` durable (an fsync of the
// folder); std::system_error when the folder cannot be opened or synced.
void syncFolderOf(const std::filesystem::path& file);

}  // namespace vorn::data
