// The product key table: per product its collation sort key, its folded name, its folded
// code and barcode and one folded search text, kept in the shop's file beside the migrated
// schema (never synced, left out of backup schema comparisons, made again when missing),
// with a trigram text index of the search texts for substring search when the SQLite in
// use has FTS5's trigram tokenizer. TEMP triggers of the connection write a product's keys
// with the product, in the same statement's transaction. It is a data::KeptTable: a file
// whose keys this build kept under the same migrations and collation is trusted at an
// attach; any other (another program, an older build, a restored or imported file) is keyed
// again in steps, and read from the products themselves meanwhile. Sorting by name and
// finding names and codes never run ICU over the whole catalogue.
//
// Runs on the data worker thread, on the connection it is given.
#pragma once

#include <optional>
#include <string>

#include "data/database.hpp"
#include "data/kept_table.hpp"

namespace vorn::areas::products {

// The table as the kept-table facility knows it.
const data::KeptTable& productKeysTable();

// data::ensureKept of the table: on a connection that did not attach it, every product is
// keyed again at once.
void ensureProductKeys(data::Database& db);

// What a reader names in FROM for the keys, with the table's columns: the table when whole,
// else the keys computed from the products.
std::string productKeysFrom(data::Database& db);

// The full-text condition that narrows a substring search of the folded `search` to the
// products whose search text may hold it, for `key_id IN (SELECT rowid FROM
// product_keys_text WHERE product_keys_text MATCH ?)`; none when the text index is not
// there or still filling, or the search is shorter than three characters (a trigram index cannot narrow it).
// The caller still applies its own LIKE rule: the index only narrows the rows it is tried on.
std::optional<std::string> textIndexMatch(data::Database& db, const std::string& search);

// The texts a product is found by, folded with the worker's name rule, one per line.
std::string searchText(const std::string& name, const std::string& brand,
                       const std::string& model, const std::string& barcode,
                       const std::string& code);

}  // namespace vorn::areas::products
