// The expense key table: per expense its date, creation instant and one folded search text
// (its number, its note and the names of its types, each folded with the worker's name rule,
// one per line), kept in the shop's file beside the migrated schema (never synced, left out
// of backup schema comparisons, made again when missing). TEMP triggers of the connection
// write an expense's keys with the expense, its lines and a renamed type, in the same
// statement's transaction. It is a data::KeptTable: a file whose keys this build kept under
// the same migrations is trusted at an attach; any other (an older build, a restored or
// imported file, with the table or without it) is keyed again in steps, and read from the
// expenses themselves meanwhile.
//
// A search of the expense list, whatever its letters, is then one condition in SQL over the
// folded texts, walked in the list's own order, so its pages continue by key like every
// other page.
//
// Runs on the data worker thread, on the connection it is given.
#pragma once

#include <string>

#include "data/database.hpp"
#include "data/kept_table.hpp"

namespace vorn::areas::expenses {

// The table as the kept-table facility knows it.
const data::KeptTable& expenseKeysTable();

// What a reader names in FROM for the keys (expense_id, org_id, expense_date, created_at,
// search_text): the table when whole, else the keys computed from the expenses.
std::string expenseKeysFrom(data::Database& db);

}  // namespace vorn::areas::expenses
