/*
 * Builds record ids from a clock, a counter and random bytes. next() picks the stamp and counter
 * under the mutex, then draws the random bytes and formats outside it, so the order of ids rests
 * on the locked part alone.
 */
#include "data/ids.hpp"

#include <sys/random.h>

#include <cerrno>
#include <random>

namespace vorn::data {
namespace {

constexpr unsigned kCounterMax = 0xFFF;
constexpr std::uint64_t kTimeMask = 0xFFFF'FFFF'FFFF;  // the 48 bits an id holds

void appendHex(std::string& out, std::uint64_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Highest digit first and zero-padded, so text order matches number order.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

}  // namespace

void secureRandomFill(std::uint8_t* out, std::size_t size) {
  while (size > 0) {
    // May give fewer bytes than asked or be interrupted by a signal; the loop then asks for the
    // rest.
    const ssize_t got = getrandom(out, size, 0);
    if (got > 0) {
      out += got;
      size -= static_cast<std::size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      // No kernel source: fall back to the library's.
      std::random_device device;
      for (; size > 0; --size) *out++ = static_cast<std::uint8_t>(device());
    }
  }
}

std::string IdMaker::next() {
  std::int64_t stamp;
  unsigned counter;
  {
    const std::lock_guard lock(mutex_);
    const std::int64_t now = clock_.nowMs();
    if (now > lastMs_) {
      lastMs_ = now;
      counter_ = 0;
    } else if (++counter_ > kCounterMax) {
      // The counter is spent: borrow the next millisecond.
      ++lastMs_;
      // With lastMs_ at 1000 and counter_ at 4095, the next id gets 1001 and 0.
      counter_ = 0;
    }
    stamp = lastMs_;
    counter = counter_;
  }

  std::uint8_t r[8];
  fill_(r, sizeof r);
  const auto time = static_cast<std::uint64_t>(stamp) & kTimeMask;
  std::string id;
  id.reserve(36);
  appendHex(id, time >> 16, 8);
  id += '-';
  appendHex(id, time & 0xFFFF, 4);
  id += '-';
  appendHex(id, 0x7000 | counter, 4);
  id += '-';
  // Keeps 14 random bits under the variant bits 10: ff01 becomes bf01.
  appendHex(id, 0x8000 | ((r[0] << 8 | r[1]) & 0x3FFF), 4);
  id += '-';
  for (int i = 2; i < 8; ++i) appendHex(id, r[i], 2);
  return id;
}

std::string newId() {
  static IdMaker maker(systemClock());
  return maker.next();
}

}  // namespace vorn::data
