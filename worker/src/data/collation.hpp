// The worker's one rule for comparing names, from ICU: equality folds letter case (full
// Unicode case folding) after trimming; ordering uses the PC locale's collation at primary
// strength, so letter case and accents never change the order. Every name comparison of
// the worker (duplicate checks, lists sorted by name, searches) goes through these
// functions or through their SQLite forms registered by registerNameRules().
//
// The functions keep one ICU collator per thread; they are safe on any thread. The SQLite
// registration belongs to the connection it is given and lives as long as it.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace vorn::data {

// The name of the registered SQLite collation: `name COLLATE vorn_name`.
inline constexpr std::string_view kNameCollation = "vorn_name";

// Trims white space at both ends (Unicode white space included).
std::string trimText(std::string_view text);

// The key two names are equal by: trimmed and case-folded ("  Éclair " and "éCLAIR" give
// the same key; "Eclair" does not: accents count for equality).
std::string foldName(std::string_view text);

// Compares two names by the locale's collation ignoring case and accents: <0, 0, >0.
int compareNames(std::string_view a, std::string_view b);

// The collation sort key of a name: two keys compare with memcmp exactly as
// compareNames compares their names.
std::string nameSortKey(std::string_view text);

// Registers on `db` the collation `vorn_name` (compareNames; names that compare equal are
// ordered by the query's next sort term), the function `fold_name(text)` (foldName; null
// stays null) and the function `name_sort_key(text)` (nameSortKey as a blob; null is the
// empty name's key).
// Throws std::runtime_error when SQLite refuses them.
void registerNameRules(sqlite3* db);

}  // namespace vorn::data
