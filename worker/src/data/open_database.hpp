// Opening the shop's database file on the normal road: integrity check under the
// exclusive lock, the safe settings, refusal of a file made by a newer build, pending
// migrations, and the phases reported on the way. Called on the data worker thread only;
// the Database it returns belongs to the caller.
//
// Phase records (posted by the worker as `state` messages):
//   {phase: "opening"}, {phase: "migrating"}, {phase: "newer"}, {phase: "damaged"},
//   {phase: "storageError", text}, {phase: "open", recoveredFrom}
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "data/database.hpp"

namespace vorn::data {

inline constexpr std::string_view kDiskFullText =
    "The disk is full or the storage cannot be written. Free some space, then retry.";
inline constexpr std::string_view kStorageFailedText =
    "VORN POS could not open its data. Retry, and if it happens again, contact Vorn Tarvik "
    "support.";

using PhaseReport = std::function<void(nlohmann::json phase)>;
using LogLine = std::function<void(std::string_view line)>;

// True for a failure of the storage itself: a SQLite error whose code name begins with
// "SQLITE_FULL" or "SQLITE_IOERR".
bool isStorageError(std::exception_ptr error);

// The storageError phase record for a failure: the disk-full text for a storage error,
// the general text otherwise.
nlohmann::json storageErrorPhase(std::exception_ptr error);

// Takes the exclusive lock and runs SQLite's integrity check: true only when it answers
// exactly one row "ok". A storage error is thrown on; any other failure fails the check.
bool checkIntegrity(Database& db);

// Applies WAL, exclusive locking, synchronous FULL and foreign keys, reads them back, and
// throws "db.unsafe_settings" (detail: the read-back values as JSON text) unless they hold.
void safePragmas(Database& db);

// The normal road for the file at `path`. Reports each phase, and returns the open
// database, or null after reporting why not (newer, damaged, storageError). A missing
// file (and missing folders) is created as an empty database at the newest migration.
std::unique_ptr<Database> openDatabase(const std::filesystem::path& path, const PhaseReport& report,
                                       const LogLine& log);

}  // namespace vorn::data
