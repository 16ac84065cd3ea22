// The party figures table: per party its balance, unpaid count and document count as the
// party list shows them, with the keys its five orders sort by, kept in the shop's file
// beside the migrated schema (never synced, left out of backup schema comparisons, made
// again when missing). TEMP triggers of the connection mark a party dirty whenever a row
// its figures read is written (the party, its documents, their payments and credit
// allocations, its advances); every reader computes the dirty parties again before it reads,
// so the list takes a page through an index instead of summing the whole ledger.
//
// Runs on the data worker thread, on the connection it is given.
#pragma once

#include <cstdint>
#include <string>

#include "data/database.hpp"

namespace vorn::areas::parties {

// Makes the tables, their indexes and this connection's triggers and functions when
// missing; computes every party again when the file's stamp (rule, migrations, collation) is
// missing or differs, or when the connection may have written before its triggers were
// made. Cheap once the connection has them.
void ensurePartyFigures(data::Database& db);

// ensurePartyFigures, then the dirty parties computed again and their marks cleared.
void refreshPartyFigures(data::Database& db);

}  // namespace vorn::areas::parties
