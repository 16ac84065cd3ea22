/*
 * Works out where the customer window goes from monitor geometry alone, without touching a window.
 * The choice rests on which monitors hold the main window's centre; the chosen monitor then goes
 * to windowedPosition() or fullScreenCorner() for a top-left corner. Sums that could leave the int
 * range are made in 64 bits first.
 */
#include "customer/placement.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace vorn::host::customer {
namespace {

constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 540;
constexpr int kFullScreenOffset = 40;

// A start of 1920 and a length of 1081 give 1920 + 540 = 2460.
int middle(int start, int length) {
  std::int64_t sum = static_cast<std::int64_t>(start) + length / 2;
  return sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
}

}  // namespace

std::string monitorName(const std::string& own, int x, int y) {
  if (!own.empty()) return own;
  return "screen-" + std::to_string(x) + "-" + std::to_string(y);
}

// Left and top edges are inside, right and bottom edges outside, so monitors side by side never
// both hold a point: with x 0 and width 1920, 1919 is inside and 1920 belongs to the neighbour. A
// monitor of zero width or height holds nothing.
bool contains(const Monitor& m, Point p) {
  return m.x <= p.x && static_cast<std::int64_t>(p.x) < static_cast<std::int64_t>(m.x) + m.width &&
         m.y <= p.y && static_cast<std::int64_t>(p.y) < static_cast<std::int64_t>(m.y) + m.height;
}

Point centreOf(const Rect& r) { return {middle(r.x, r.width), middle(r.y, r.height)}; }

std::optional<Monitor> chooseCustomerMonitor(const std::vector<Monitor>& monitors,
                                             Point mainCentre,
                                             const std::optional<std::string>& remembered) {
  // Each monitor holding the centre is dropped, not just the first, so mirrored screens covering
  // the same area leave no candidate.
  std::vector<Monitor> candidates;
  for (const Monitor& m : monitors)
    if (!contains(m, mainCentre)) candidates.push_back(m);
  if (candidates.empty()) return std::nullopt;
  if (candidates.size() == 1) return candidates.front();
  if (remembered) {
    for (const Monitor& m : candidates)
      if (m.name == *remembered) return m;
  }
  std::vector<Monitor> others;
  for (const Monitor& m : candidates)
    if (!m.primary) others.push_back(m);
  // Reached when every candidate is flagged primary; without it front() below would read an empty
  // vector.
  if (others.empty()) others = candidates;
  std::stable_sort(others.begin(), others.end(), [](const Monitor& a, const Monitor& b) {
    return a.x != b.x ? a.x < b.x : a.y < b.y;
  });
  return others.front();
}

std::optional<Monitor> monitorUnder(const std::vector<Monitor>& monitors, Point mainCentre) {
  for (const Monitor& m : monitors)
    if (contains(m, mainCentre)) return m;
  if (monitors.empty()) return std::nullopt;
  return monitors.front();
}

Point windowedPosition(const Monitor& m) {
  // round() rounds halves away from nought; the division truncates towards nought.
  auto place = [](int start, unsigned length, int logical, double scale) {
    // The logical size is scaled to physical pixels before centring: 1920 x 1080 at scale 1.5
    // gives a 1440 x 810 window at offset 240, 135. On a monitor 800 wide at scale 1 the offset is
    // (800 - 960) / 2 = -80, which is why the length is made signed first.
    std::int64_t size = std::llround(logical * scale);
    std::int64_t at = start + (static_cast<std::int64_t>(length) - size) / 2;
    return static_cast<int>(std::clamp<std::int64_t>(at, INT_MIN, INT_MAX));
  };
  return {place(m.x, m.width, kWindowWidth, m.scale), place(m.y, m.height, kWindowHeight, m.scale)};
}

Point fullScreenCorner(const Monitor& m) {
  auto add = [](int a) {
    return static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(a) + kFullScreenOffset, INT_MAX));
  };
  return {add(m.x), add(m.y)};
}

}  // namespace vorn::host::customer
