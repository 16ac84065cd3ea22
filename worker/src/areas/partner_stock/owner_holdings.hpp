// What each partner holds of each product, kept in the shop's file beside the migrated
// schema (never synced, left out of backup schema comparisons, made again when missing):
// owner_holdings has one row per product and partner with the quantity, Σ qty × unit cost
// and the earliest date of its live owner moves, so that the issue split and the stock
// views read one row per holding instead of summing every owner move of the shop's
// history. TEMP triggers of the connection write it with the owner move (its insert and
// its void), in the same statement's transaction. It is a data::KeptTable: a file whose table
// this build made under the same migrations is trusted at an attach; any other is filled
// again from the moves, in steps, and read from the moves themselves meanwhile.
//
// Runs on the data worker thread, on the connection it is given.
#pragma once

#include <string>

#include "data/database.hpp"
#include "data/kept_table.hpp"

namespace vorn::areas::partner_stock {

// The table as the kept-table facility knows it.
const data::KeptTable& ownerHoldingsTable();

// data::ensureKept of the table: on a connection that did not attach it, filled at once.
void ensureOwnerHoldings(data::Database& db);

// At an attach: trusts a table this build kept, else leaves it to fill in steps.
void attachOwnerHoldings(data::Database& db);

// What a reader names in FROM for the holdings, with the table's columns: the table when
// whole, else the sums of the owner moves.
std::string ownerHoldingsFrom(data::Database& db);

}  // namespace vorn::areas::partner_stock
