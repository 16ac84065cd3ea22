// The system area: operations on the database as a whole (how it was opened, the storage
// it takes, the safety copy on demand, its export as bytes, the check, attachment and
// import of a backup image) and the two reads every page
// needs (the shop's settings and organization). One operation per file beside this header.
// Worker thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/registry.hpp"

namespace vorn::areas::system {

data::Operation storageStateOperation();
data::Operation appSettingsOperation();
data::Operation appOrganizationOperation();
data::Operation openStateOperation();
data::Operation partyOptionsOperation();
data::Operation mirrorNowOperation();
data::Operation exportDbOperation();
data::Operation verifyBackupOperation();
data::Operation attachBackupOperation();
data::Operation detachBackupOperation();
data::Operation importDbOperation();

// The local picture prefix of picture references.
inline constexpr std::string_view kPicturePrefix = "vpos-desktop:images/";

// The pictures table a backup image may carry.
inline constexpr std::string_view kPictureTableSql =
    "CREATE TABLE vpos_image (name TEXT PRIMARY KEY NOT NULL, folder TEXT NOT NULL, "
    "data BLOB NOT NULL)";

// The `bytes` argument of an operation on a backup image; "backup.invalid_file" when it is
// missing or not bytes.
std::span<const std::uint8_t> bytesArgument(const nlohmann::json& args);

// The names of every picture the database refers to under the local prefix: names only,
// empty names and names holding "/" dropped, sorted, without repeats.
std::vector<std::string> referencedPictures(data::Database& db);

// The party picker's page (see party_options.cpp) over `db`.
nlohmann::json partyOptions(data::Database& db, const std::string& orgId, const nlohmann::json& args);

data::Area systemArea();

}  // namespace vorn::areas::system
