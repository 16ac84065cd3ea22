// The expense key tables: per expense its date, creation instant and one folded search text
// (its number, its note and the names of its types, each folded with the worker's name rule,
// one per line); and per expense and type the sum of its lines of that type beside the
// expense's date and creation (expense_keys_type). Both are kept in the shop's file beside
// the migrated schema (never synced, left out of backup schema comparisons, made again when
// missing). TEMP triggers of the connection write an expense's keys with the expense, its
// lines and a renamed type, in the same statement's transaction. Each is a data::KeptTable: a
// file whose keys this build kept under the same migrations is trusted at an attach; any
// other (an older build, a restored or imported file, with the tables or without them) is
// keyed again in steps, and read from the expenses themselves meanwhile.
//
// A search of the expense list, whatever its letters, is then one condition in SQL over the
// folded texts, walked in the list's own order, so its pages continue by key like every
// other page. A type filter is a range of the type rows' indexes, which hold the amount
// order and the date order within a type, so it too pages from an index.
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

// The type rows as the kept-table facility knows them: a table of its own, so that either
// is filled again without the other.
const data::KeptTable& expenseTypeRowsTable();

// What a reader names in FROM for the type rows (expense_id, category_id, org_id,
// expense_date, created_at, shown): the table when whole, else the sums computed from the
// lines.
std::string expenseTypeRowsFrom(data::Database& db);

}  // namespace vorn::areas::expenses
