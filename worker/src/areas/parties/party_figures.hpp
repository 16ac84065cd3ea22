// The party figures table: per party its balance, unpaid count and document count as the
// party list shows them, with the keys its five orders sort by and the folded name the
// document lists' search matches (so that a search folds no name per document), kept in
// the shop's file beside the migrated schema (never synced, left out of backup schema
// comparisons, made again when missing), declared to data::KeptTable. TEMP triggers of the
// connection mark a party dirty whenever a row its figures read is written (the party, its
// documents, their payments and credit allocations, its advances); every reader computes the
// dirty parties again before it reads, so the list takes a page through an index instead of
// summing the whole ledger. While the
// table fills (after an attach of a file whose stamp differs) readers read the figures
// computed from the ledger.
//
// Runs on the data worker thread, on the connection it is given.
#pragma once

#include <cstdint>
#include <string>

#include "data/database.hpp"
#include "data/kept_table.hpp"

namespace vorn::areas::parties {

// The table as the kept-table facility knows it.
const data::KeptTable& partyFiguresTable();

// data::ensureKept of the table: on a connection that did not attach it, every party is
// computed again at once.
void ensurePartyFigures(data::Database& db);

// When the table is whole: the dirty parties computed again and their marks cleared.
void refreshPartyFigures(data::Database& db);

// refreshPartyFigures, then what a reader names in FROM for the figures, with the table's
// columns: the table when whole, else the figures computed from the ledger (of the one
// party bound at ?1 with `oneParty`).
std::string partyFiguresFrom(data::Database& db, bool oneParty = false);

}  // namespace vorn::areas::parties
