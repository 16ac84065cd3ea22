// The checks an open chooses between when the last close was clean, and the full check
// that then runs afterwards, off the operation queue.
//
// checkBounded runs on the data worker thread, on the connection that opens the file: the
// exclusive lock, the file's header, the schema, and SQLite's quick check of the small
// tables the open itself reads. It costs the same for a shop of any age.
//
// FullCheck runs SQLite's integrity check of the whole file on a thread of its own, over a
// read-only connection of its own that reads the file and not the write-ahead log
// (`immutable`, so it takes no lock beside the worker's exclusive one). While it runs the
// worker's connection does not checkpoint (DatabaseHolder turns that off and on again), so
// the file it reads is the file as it was opened and never changes under it. The owner (the
// DatabaseHolder) hears the outcome once, on the check's thread; the destructor stops the
// check within a few milliseconds and waits for its thread.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "data/database.hpp"

namespace vorn::data {

// SQLite's URI of `file` read as `immutable` (no lock, no log): everything but unreserved
// characters and '/' escaped. Read so only while nothing writes the file.
std::string immutableUri(const std::filesystem::path& file);

// Takes the exclusive lock and checks what an open reads: true when the header, the schema
// and the small tables pass. A storage error is thrown on; any other failure fails it.
bool checkBounded(Database& db, const std::filesystem::path& file);

class FullCheck {
 public:
  enum class Outcome { kPassed, kFailed, kStorageError, kStopped };
  // `done` is called once, on the check's thread, with the outcome and, for a failure, what
  // SQLite answered. `beforeRun` (tests only; may be null) is called on that thread first.
  FullCheck(std::filesystem::path file, std::function<void(Outcome, std::string detail)> done,
            std::function<void()> beforeRun = nullptr);
  ~FullCheck();
  FullCheck(const FullCheck&) = delete;
  FullCheck& operator=(const FullCheck&) = delete;

  // Stops the check (its outcome is then kStopped) and waits for its thread. Any thread but
  // the check's own.
  void stop();

 private:
  void run();

  std::filesystem::path file_;
  std::function<void(Outcome, std::string)> done_;
  std::function<void()> beforeRun_;
  std::atomic<bool> stopping_{false};
  std::mutex connectionMutex_;
  sqlite3* connection_ = nullptr;
  std::thread thread_;
};

}  // namespace vorn::data
