// Kept tables: rows the worker keeps in the shop's file beside the migrated schema (never
// synced, left out of backup schema comparisons, made again when missing) so that a list
// walks an index instead of computing every row of the shop on each read. Each one is
// declared once as a KeptTable: how its tables are made, what on this connection keeps
// them or marks them stale (TEMP triggers), how its rows are filled from the shop's own
// records, and its stamp (its own rule and, for tables holding sort keys of names, the
// collation). Its meta table `<name>_meta` holds the stamp of a whole fill.
//
// The stamp holds nothing of the schema's migrations: a new migration leaves every kept
// table filled. So a migration that writes to the records a kept table is made from (a
// backfill, a column renamed or retyped, rows moved) or changes what its triggers watch
// raises that table's `rule` in the same change, and so does any change to how the table is
// filled or kept; the file's table is then filled again at the next start, and only that
// one. A migration that only adds tables, columns or indexes no kept table reads needs none.
//
// A fill runs in steps, each in its own transaction, each filling the next keys in key
// order and sized to end within a few milliseconds. Each step writes, in its transaction,
// where the fill stands (the last key filled and the stamp it fills under) in the file's
// `kept_fill` table, so that a start closed before a fill ended leaves the next start to
// go on from that key: the triggers kept the filled part in step until the close, and
// nothing writes to the file between two starts but the worker (a restore or an import
// brings a whole file, whose tables and progress are in step with its own records). A fill
// left under another stamp starts again. At an attach a table whose stamp differs (or
// which is missing) is left to fill: the worker takes the first steps at once
// and each further one as one more item of its queue, behind whatever the page asked
// meanwhile, so that no fill holds the queue. Until the last step the table is not whole:
// readers ask keptWhole() and read the plain query instead (keptFrom()). Writes made while
// it fills are kept by the triggers for the keys already filled; the keys after the cursor
// are computed from the records when their step comes.
//
// A connection that reaches a table without having attached it (a test's or a tool's) may
// have written without the triggers: it fills the table whole at once, as before; so does
// the first reader on a connection whose steps no worker takes.
//
// Runs on the data worker thread, on the connection it is given.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/database.hpp"

namespace vorn::data {

struct KeptTable {
  // The table's name; its meta table is `<name>_meta`, and every table, index and trigger
  // of it starts with the name.
  std::string name;
  // The version of the table's definition. Raised whenever what the table holds, how it is
  // filled or what its triggers watch changes, and by every migration that writes to the
  // records it is made from: a file stamped by another rule is filled again (that table
  // alone).
  int rule = 1;
  // Whether the rows hold sort keys of names: the stamp then holds the collation's keys of
  // a few names, which change when the ICU in use orders names otherwise.
  bool collation = false;
  // More of the stamp (whether a text index can be made, …), or null.
  std::function<std::string(Database&)> stampMore;
  // Its tables in main on this connection, the meta table aside, in the order a fill drops
  // them: a table missing at an attach has the fill start again.
  std::function<std::vector<std::string>(Database&)> tables;
  // Makes the tables and indexes when missing (CREATE … IF NOT EXISTS, in main).
  std::function<void(Database&)> make;
  // Makes this connection's TEMP triggers; the one named `marker` last.
  std::function<void(Database&)> watch;
  std::string marker;
  // Starts a fill, in the first step's transaction. Null: the tables are dropped (with the
  // dirty marks of what the fill computes anyway) and made again with their triggers.
  std::function<void(Database&)> begin;
  // Fills the keys after `after` ("" at the start), at most `limit` of them, replacing
  // whatever rows of those keys the triggers wrote meanwhile; answers the last key filled,
  // or none once no key is left.
  std::function<std::optional<std::string>(Database&, const std::string& after,
                                           std::int64_t limit)>
      fill;
  // Ends a fill after its last step (rows past the last key taken away, …), or null.
  std::function<void(Database&, const std::string& last)> end;
  // The rows as the shop's records give them, with the table's columns: what readers read
  // while the table is not whole.
  std::function<std::string()> plain;
};

// Makes the table, its meta table and this connection's triggers when missing. At an
// attach (`attaching`) a table that was there with the current stamp is whole, and one an
// earlier start left filling under the current stamp goes on from the key it reached; any
// other is left to fill from the start. Either way in steps after a first step of a few
// milliseconds (a small shop's table
// is whole then; fillKeptTables takes the rest). Elsewhere a connection without the triggers
// may have written unseen, so the table is filled whole now, from the start. Cheap once the connection
// has the triggers.
void ensureKept(Database& db, const KeptTable& table, bool attaching = false);

// ensureKept, then whether the table is whole (no fill under way on this connection). On a
// connection whose steps no worker takes (driveKeptFills) a fill left at the attach is
// taken to its end here, by the first reader, as a test's or a tool's connection expects.
bool keptWhole(Database& db, const KeptTable& table);

// Whether the kept table of that name is whole on this connection: its triggers made and
// no fill under way. For readers of another area's table, which know only its name.
bool keptWhole(Database& db, const std::string& name);

// What a reader names in FROM: the table while it is whole, else the plain query in
// parentheses.
std::string keptFrom(Database& db, const KeptTable& table);

// The stamp a whole fill of `table` writes now.
std::string keptStamp(Database& db, const KeptTable& table);

// Says that a worker takes this connection's fill steps between its operations: readers
// read the plain queries until a fill ends instead of finishing it.
void driveKeptFills(Database& db);

// Takes fill steps of the tables left to fill on this connection until `budget` is spent
// or none is left; a step stops taking batches once the budget would be passed. Answers
// whether some fill is left. A zero budget takes one batch.
bool fillKeptTables(Database& db, std::chrono::milliseconds budget);

// Fills every table left to fill, to its end.
void fillKeptTables(Database& db);

// The kept tables this connection keeps whose fill is under way, in the order they were left.
std::vector<std::string> keptFilling(Database& db);

#ifdef VORN_TEST_SEAMS
// Test builds: every batch takes at most `keysPerBatch` keys and every step at most
// `batchesPerStep` batches (0: as in the product), so that a small shop fills in many steps;
// each batch of a step then lasts at least `batchTime`, as a large shop's would, so that the
// page's operations meet the fill under way.
void shapeKeptStepsForTests(std::int64_t keysPerBatch, int batchesPerStep,
                            std::chrono::milliseconds batchTime = {});
// The batches taken so far, by every connection.
std::uint64_t keptBatchesTaken();
#endif

// Forgets the stamp of `table` and leaves it to fill, as at an attach of a file whose stamp
// differs (for a table found wrong, and for tests).
void refillKept(Database& db, const KeptTable& table);

}  // namespace vorn::data
