// The voucher rows table: one row per voucher of the payments list (standing receipts grouped
// by key, credit-note refunds left out) with the keys its four orders sort by, and per shop
// and voucher direction the count and sum of those vouchers. It is kept in the shop's file
// beside the migrated schema (never synced, left out of backup schema comparisons, made
// again when missing). TEMP triggers of the connection mark a voucher dirty whenever one of
// its payment rows is written and re-key a renamed party's vouchers; every reader computes
// the dirty vouchers again before it reads, so the list's first page walks an index and its
// totals read one row instead of grouping the whole ledger.
//
// Runs on the data worker thread, on the connection it is given.
#pragma once

#include <string>

#include "data/database.hpp"

namespace vorn::areas::payments {

// Makes the tables, their indexes and this connection's triggers and functions when
// missing; computes every voucher again when the file's stamp (rule, migrations, collation)
// is missing or differs, or when the connection may have written before its triggers were
// made. Cheap once the connection has them.
void ensureVoucherRows(data::Database& db);

// ensureVoucherRows, then the dirty vouchers computed again and their marks cleared.
void refreshVoucherRows(data::Database& db);

// The rows and totals as a fresh computation from the ledger would make them, compared
// with the kept ones: an empty text when they agree, else the first difference. For tests
// and checks; reads the whole ledger.
std::string voucherRowsDrift(data::Database& db);

}  // namespace vorn::areas::payments
