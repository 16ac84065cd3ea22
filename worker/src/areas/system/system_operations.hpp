// The system area: operations on the database as a whole (how it was opened, the storage
// it takes, the safety copy on demand, its export as bytes) and the two reads every page
// needs (the shop's settings and organization). One operation per file beside this header.
// Worker thread only.
#pragma once

#include <string>
#include <vector>

#include "data/registry.hpp"

namespace vorn::areas::system {

data::Operation storageStateOperation();
data::Operation appSettingsOperation();
data::Operation appOrganizationOperation();
data::Operation openStateOperation();
data::Operation mirrorNowOperation();
data::Operation exportDbOperation();

// The local picture prefix of picture references.
inline constexpr std::string_view kPicturePrefix = "vpos-desktop:images/";

// The names of every picture the database refers to under the local prefix: names only,
// empty names and names holding "/" dropped, sorted, without repeats.
std::vector<std::string> referencedPictures(data::Database& db);

data::Area systemArea();

}  // namespace vorn::areas::system
