/*
 * Keeps one stop flag pointer per thread, polled between steps or read by SQLite's progress
 * handler during a statement. endWithWorker looks at the mark when it is called, so a thread must
 * be marked first.
 */
#include "data/beside_stop.hpp"

#include <sqlite3.h>

#include <stdexcept>

namespace vorn::data {
namespace {

thread_local const std::atomic<bool>* tStopping = nullptr;

// A non-zero result makes SQLite interrupt the running statement.
int endWhenStopping(void* flag) {
  return static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed) ? 1 : 0;
}

}  // namespace

void runBesideWorker(const std::atomic<bool>* stopping) { tStopping = stopping; }

bool besideStopRequested() {
  return tStopping != nullptr && tStopping->load(std::memory_order_relaxed);
}

void endIfWorkerStopping() {
  if (besideStopRequested()) throw std::runtime_error("the worker is stopping");
}

void endWithWorker(sqlite3* db) {
  if (tStopping == nullptr || db == nullptr) return;
  // Checked every few thousand virtual machine steps: cheap, and soon after the stop.
  sqlite3_progress_handler(db, 4000, endWhenStopping, const_cast<std::atomic<bool>*>(tStopping));
}

}  // namespace vorn::data
