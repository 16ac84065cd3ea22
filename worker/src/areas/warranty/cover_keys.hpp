// The cover key table: per warranty cover its organization, start day and one folded search
// text (its invoice's number, its product's name, its serial, its customer's name and its
// build's name, each folded with the worker's name rule, one per line), beside its product
// for the renames that reach it. It is kept in the shop's file beside the migrated schema
// (never synced, left out of backup schema comparisons, made again when missing). TEMP
// triggers of the connection write a cover's key with the cover, and again when one of those
// names or numbers changes, in the same statement's transaction. It is a data::KeptTable: a
// file whose keys this build kept under the same migrations is trusted at an attach; any
// other is keyed again in steps, and read from the covers themselves meanwhile.
//
// A search of the covers, whatever its letters, is then one condition over the folded texts,
// walked in the list's own order (newest start first) on the key index alone: only the
// covers it matches are read.
//
// Runs on the data worker thread, on the connection it is given.
#pragma once

#include <string>

#include "data/database.hpp"
#include "data/kept_table.hpp"

namespace vorn::areas::warranty {

// The table as the kept-table facility knows it.
const data::KeptTable& coverKeysTable();

// What a reader names in FROM for the keys (cover_id, org_id, start_on, product_id,
// search_text): the table when whole, else the keys computed from the covers.
std::string coverKeysFrom(data::Database& db);

}  // namespace vorn::areas::warranty
