// The product key table: per product its collation sort key, its folded name, its folded
// code and barcode and one folded search text, kept in the shop's file beside the migrated
// schema (never synced, left out of backup schema comparisons, made again when missing),
// with a trigram text index of the search texts for substring search when the SQLite in
// use has FTS5's trigram tokenizer. TEMP triggers of the connection write a product's keys
// with the product, in the same statement's transaction; a product changed where no such
// trigger ran (another program, an older build, a restored or imported file) is keyed
// again when the table is ensured. Sorting by name and finding names and codes never run
// ICU over the whole catalogue.
//
// Runs on the data worker thread, on the connection it is given.
#pragma once

#include <optional>
#include <string>

#include "data/database.hpp"

namespace vorn::areas::products {

// Makes the key table, its indexes, its text index and this connection's triggers and
// functions when missing, then keys every product whose keys are missing or stale and
// makes the text index again unless the file's meta row says it is in step. Cheap when the
// connection has it already, and at an attach of a file whose keys are in step (a read of
// the meta row, no pass over the products). Every open, restore and import runs it; every
// reader of the keys calls it first.
void ensureProductKeys(data::Database& db);

// The full-text condition that narrows a substring search of the folded `search` to the
// products whose search text may hold it, for `key_id IN (SELECT rowid FROM
// product_keys_text WHERE product_keys_text MATCH ?)`; none when the text index is not
// there or the search is shorter than three characters (a trigram index cannot narrow it).
// The caller still applies its own LIKE rule: the index only narrows the rows it is tried on.
std::optional<std::string> textIndexMatch(data::Database& db, const std::string& search);

// The texts a product is found by, folded with the worker's name rule, one per line.
std::string searchText(const std::string& name, const std::string& brand,
                       const std::string& model, const std::string& barcode,
                       const std::string& code);

}  // namespace vorn::areas::products
