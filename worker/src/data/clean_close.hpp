// The clean-close marker: a small file beside the database (`<database>-closed`) written
// after the worker has checkpointed and closed the database, and taken away at the next
// open before anything is written. It records what identifies the file as the worker left
// it (inode, size, modification and change times, the header's change counter and
// database size), so that an open can tell a file last closed cleanly and untouched since
// from one left by a crash, or changed, replaced or copied over by anything else. Only a
// file that passes that test may open on a bounded check with the full check run
// afterwards (full_check.hpp); any other opens on the full check.
//
// Plain functions on the data worker thread; the marker belongs to the database file.
#pragma once

#include <filesystem>

namespace vorn::data {

// The marker's path for a database file.
std::filesystem::path cleanCloseMarker(const std::filesystem::path& database);

// After a clean close (checkpointed, closed, no side files left): records the file as it
// stands, atomically and durably. A failure is thrown; the next open then checks in full.
void writeCleanClose(const std::filesystem::path& database);

// At open: true when the marker is there and the file is exactly as it records, with no
// log or journal beside it. The marker is taken away (durably) whatever the answer, so a
// crash during the session that follows leaves no marker. A marker that cannot be taken
// away is thrown as the storage failure it is.
bool takeCleanClose(const std::filesystem::path& database);

// Takes the marker away without looking at it: the next open checks the file in full.
void requireFullCheck(const std::filesystem::path& database);

}  // namespace vorn::data
