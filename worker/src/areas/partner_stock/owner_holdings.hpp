// What each partner holds of each product, kept in the shop's file beside the migrated
// schema (never synced, left out of backup schema comparisons, made again when missing):
// owner_holdings has one row per product and partner with the quantity, Σ qty × unit cost
// and the earliest date of its live owner moves, so that the issue split and the stock
// views read one row per holding instead of summing every owner move of the shop's
// history. TEMP triggers of the connection write it with the owner move (its insert and
// its void), in the same statement's transaction. A file whose table this build made under
// the same migrations is trusted at an attach; any other is filled again from the moves.
//
// Runs on the data worker thread, on the connection it is given.
#pragma once

#include "data/database.hpp"

namespace vorn::areas::partner_stock {

// Makes the table and this connection's triggers when missing, then fills the table from
// the owner moves unless the file's meta row says it is in step. Cheap once the connection
// has them. Every attach runs it; every reader calls it first.
void ensureOwnerHoldings(data::Database& db);

// At an attach: as ensureOwnerHoldings, trusting a table this build kept.
void attachOwnerHoldings(data::Database& db);

}  // namespace vorn::areas::partner_stock
