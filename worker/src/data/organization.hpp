// The shop's organization: the organization row with the oldest creation time. A database
// that holds none is given the default organization with its numbering sequences, payment
// methods and walk-in client, all in one transaction. Runs on the data worker thread,
// on the database it is given.
#pragma once

#include <string>

#include "data/database.hpp"
#include "data/dates.hpp"

namespace vorn::data {

// The id of the shop's organization, creating the default one when there is none.
std::string ensureOrganization(Database& db, const Clock& clock);

}  // namespace vorn::data
