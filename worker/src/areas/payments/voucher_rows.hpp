// The voucher rows table: one row per voucher of the payments list (standing receipts grouped
// by key, credit-note refunds left out) with the keys its four orders sort by, and per shop
// and voucher direction the count and sum of those vouchers. It is kept in the shop's file
// beside the migrated schema (never synced, left out of backup schema comparisons, made
// again when missing), declared to data::KeptTable. TEMP triggers of the connection mark a voucher dirty whenever one of
// its payment rows is written and re-key a renamed party's vouchers; every reader computes
// the dirty vouchers again before it reads, so the list's first page walks an index and its
// totals read one row instead of grouping the whole ledger. While the table fills (after an
// attach of a file whose stamp differs) the list reads the ledger itself.
//
// Runs on the data worker thread, on the connection it is given.
#pragma once

#include <string>

#include "data/database.hpp"
#include "data/kept_table.hpp"

namespace vorn::areas::payments {

// The table as the kept-table facility knows it.
const data::KeptTable& voucherRowsTable();

// data::ensureKept of the table: on a connection that did not attach it, every voucher is
// computed again at once.
void ensureVoucherRows(data::Database& db);

// Whether the rows are whole: no fill is under way.
bool voucherRowsWhole(data::Database& db);

// When the rows are whole: the dirty vouchers computed again and their marks cleared.
void refreshVoucherRows(data::Database& db);

// The rows and totals as a fresh computation from the ledger would make them, compared
// with the kept ones: an empty text when they agree, else the first difference ("still
// filling" while they fill). For tests and checks; reads the whole ledger.
std::string voucherRowsDrift(data::Database& db);

}  // namespace vorn::areas::payments
