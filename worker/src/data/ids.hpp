// Record ids: time-ordered UUIDs of version 7 in lowercase hexadecimal with hyphens. The
// 12 bits after the version digit carry a counter, so the ids one IdMaker makes sort in
// the order they were made, also within one millisecond and when the clock steps back.
// Code never parses an id (ids written by migrations have other forms); it only compares.
// An IdMaker guards its own state and may be shared between threads; newId() uses one
// maker for the whole process, on the system clock, alive until the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "data/dates.hpp"

namespace vorn::data {

// Fills `size` bytes with random bytes.
using RandomFill = void (*)(std::uint8_t* out, std::size_t size);

// The platform's cryptographically secure source (getrandom).
void secureRandomFill(std::uint8_t* out, std::size_t size);

class IdMaker {
 public:
  explicit IdMaker(const Clock& clock, RandomFill fill = secureRandomFill)
      : clock_(clock), fill_(fill) {}
  IdMaker(const IdMaker&) = delete;
  IdMaker& operator=(const IdMaker&) = delete;

  std::string next();

 private:
  const Clock& clock_;
  const RandomFill fill_;
  std::mutex mutex_;
  std::int64_t lastMs_ = 0;  // the time stamp of the previous id
  unsigned counter_ = 0;     // 0..4095 within lastMs_
};

// A new record id from the process's id maker.
std::string newId();

}  // namespace vorn::data
