// The number of records waiting in the outbox, kept beside it: per synced table the count of
// its distinct records with at least one outbox row (sync_pending), in the shop's file beside
// the migrated schema (never synced, left out of backup schema comparisons, made again when
// missing). TEMP triggers of the connection on sync_outbox keep it in the statement that
// changes the outbox: an insert that brings a record's first row adds one, a delete that takes
// its last row takes one away (a capture's INSERT OR REPLACE of a noted column changes
// nothing, as no delete trigger fires for the replaced row). It is a data::KeptTable: a file
// whose counts this build kept is trusted at an attach; any other is counted again, a table
// a step, and read from the outbox itself meanwhile.
//
// So the status reads a few rows however large the backlog, where counting the outbox's
// distinct records reads all of it.
//
// Runs on the data worker thread, on the connection it is given.
#pragma once

#include <cstdint>

#include "data/database.hpp"
#include "data/kept_table.hpp"

namespace vorn::areas::sync {

// The table as the kept-table facility knows it.
const data::KeptTable& pendingTable();

// Distinct records waiting in the outbox: the kept counts when whole, else a count of the
// outbox.
std::int64_t keptPendingCount(data::Database& db);

// The same number counted from the outbox itself.
std::int64_t recountPending(data::Database& db);

// Empties the outbox and its counts, in the caller's transaction: a whole outbox goes at
// once rather than a row and a trigger at a time.
void emptyOutbox(data::Database& db);

}  // namespace vorn::areas::sync
