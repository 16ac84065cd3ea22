#pragma once
// Work that runs beside the worker on a thread of its own (the check of a backup file) reads
// only what it owns, so it could run to its end after the worker stopped; but a closing
// program waits for it, and a shop owner closing the window must not wait seconds for a check
// whose answer nobody will read. Such work asks here, between its steps, whether the worker
// is stopping, and its SQLite statements are ended by the same signal.
#include <atomic>

struct sqlite3;

namespace vorn::data {

// Marks the calling thread as running beside the worker whose stop sets `stopping`; a thread
// never marked is never asked to stop.
void runBesideWorker(const std::atomic<bool>* stopping);

// Whether the worker this thread runs beside is stopping.
bool besideStopRequested();

// Throws (the job's failure, dropped by a stopped worker) when the worker is stopping.
void endIfWorkerStopping();

// Has the statements of `db` end with SQLITE_INTERRUPT once the worker this thread runs
// beside is stopping; nothing on a thread that runs beside no worker.
void endWithWorker(sqlite3* db);

}  // namespace vorn::data
