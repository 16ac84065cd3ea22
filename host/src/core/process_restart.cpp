/*
 * Holds the closing callback and the asked flag under one lock, while the program path is fixed at
 * construction and read without it.
 */
#include "core/process_restart.hpp"

#include <system_error>
#include <utility>

namespace vorn::host {

namespace {

std::filesystem::path resolveRunningProgram() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An empty path on failure makes connected() and request() answer false.
  return ec ? std::filesystem::path() : p;
}

}  // namespace

ProcessRestart::ProcessRestart() : installed_(resolveRunningProgram()) {}

ProcessRestart::ProcessRestart(std::filesystem::path installedProgram)
    : installed_(std::move(installedProgram)) {}

void ProcessRestart::connect(std::function<void()> close) {
  std::lock_guard g(lock_);
  close_ = std::move(close);
}

void ProcessRestart::disconnect() {
  std::lock_guard g(lock_);
  close_ = nullptr;
}

bool ProcessRestart::request() {
  std::function<void()> close;
  {
    std::lock_guard g(lock_);
    if (!close_ || installed_.empty()) return false;
    close = close_;
    asked_ = true;
  }
  // Runs a copy outside the lock, since a closing that calls disconnect() or asked() would
  // otherwise deadlock; asked_ is already true by then.
  close();
  return true;
}

bool ProcessRestart::connected() const {
  std::lock_guard g(lock_);
  return close_ && !installed_.empty();
}

bool ProcessRestart::asked() const {
  std::lock_guard g(lock_);
  return asked_;
}

}  // namespace vorn::host
