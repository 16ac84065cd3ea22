// The serial key tables, kept in the shop's file beside the migrated schema (never synced,
// left out of backup schema comparisons, made again when missing):
// - serial_keys_stock: per product the number of its serials in stock, so that the cap of
//   registration and the check after every stock posting read one row instead of counting
//   a product's serials;
// - serial_keys with its trigram text index serial_keys_text (when the SQLite in use has
//   FTS5's trigram tokenizer): every serial's folded key, so that a lookup of part of a
//   number reads the serials holding it instead of every serial of the shop.
// TEMP triggers of the connection write both with the serial row, in the same statement's
// transaction. A file whose tables this build made under the same migrations is trusted at
// an attach; any other (no tables, another migration, a connection that may have written
// serials before its triggers were made) is counted and keyed again.
//
// Runs on the data worker thread, on the connection it is given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/database.hpp"

namespace vorn::areas::inventory {

// Makes the tables, the text index and this connection's triggers when missing, then
// counts and keys every serial again unless the file's meta row says they are in step.
// Cheap once the connection has them. Every attach runs it; every reader calls it first.
void ensureSerialKeys(data::Database& db);

// The serials in stock of a product, from the maintained count.
std::int64_t serialsInStock(data::Database& db, const std::string& productId);

// The full-text phrase that finds the keys holding `key` through the text index; none when
// the index is not there or `key` is shorter than three characters (a trigram index cannot
// narrow it). The caller still tests the key itself: the index only narrows the rows.
std::optional<std::string> serialTextMatch(data::Database& db, const std::string& key);

// Characters, not bytes, of a UTF-8 text.
std::size_t characterCount(const std::string& text);

}  // namespace vorn::areas::inventory
