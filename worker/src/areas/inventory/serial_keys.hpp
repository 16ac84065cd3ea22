// The serial key tables, kept in the shop's file beside the migrated schema (never synced,
// left out of backup schema comparisons, made again when missing):
// - serial_keys_stock: per product the number of its serials in stock, so that the cap of
//   registration and the check after every stock posting read one row instead of counting
//   a product's serials;
// - serial_keys with its trigram text index serial_keys_text (when the SQLite in use has
//   FTS5's trigram tokenizer): every serial's folded key, so that a lookup of part of a
//   number reads the serials holding it instead of every serial of the shop.
// TEMP triggers of the connection write both with the serial row, in the same statement's
// transaction. They are one data::KeptTable: a file whose tables this build made under the
// same migrations is trusted at an attach; any other is counted and keyed again, in steps,
// and the readers count the serials themselves meanwhile.
//
// Runs on the data worker thread, on the connection it is given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/database.hpp"
#include "data/kept_table.hpp"

namespace vorn::areas::inventory {

// The tables as the kept-table facility knows them.
const data::KeptTable& serialKeysTable();

// data::ensureKept of the tables: on a connection that did not attach them, every serial is
// counted and keyed at once.
void ensureSerialKeys(data::Database& db);

// Whether the tables are whole: no fill is under way.
bool serialKeysWhole(data::Database& db);

// What a reader names in FROM for the per-product counts (product_id, in_stock): the kept
// counts when whole, else the serials counted.
std::string serialCountsFrom(data::Database& db);

// The serials in stock of a product, from the maintained count (counted while it fills).
std::int64_t serialsInStock(data::Database& db, const std::string& productId);

// The full-text query that narrows the keys to those that may hold `key` through the text
// index (the phrase, or only its trigrams that few keys hold); none when the index is not
// there or still filling, or `key` is shorter than three characters (a trigram index cannot
// narrow it). The caller still tests the key itself: the index only narrows the rows.
std::optional<std::string> serialTextMatch(data::Database& db, const std::string& key);

// Characters, not bytes, of a UTF-8 text.
std::size_t characterCount(const std::string& text);

}  // namespace vorn::areas::inventory
