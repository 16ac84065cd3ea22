// Where the customer window goes: the monitor facing the customer, and the position of the
// window when it is a normal window. Pure, any thread. Every coordinate is in physical pixels
// of the virtual desktop.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vorn::host::customer {

struct Monitor {
  std::string name;  // a monitor without a name is "screen-<x>-<y>"
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  double scale = 1;
  bool primary = false;
};

struct Point {
  int x = 0;
  int y = 0;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The name a monitor goes by: its own, or "screen-<x>-<y>" when it has none.
std::string monitorName(const std::string& own, int x, int y);

bool contains(const Monitor& m, Point p);
// The centre of a window's outer rectangle; halves by integer division, a sum past 32 bits
// is 2147483647.
Point centreOf(const Rect& r);

// The monitor for the customer among those that do not hold the main window's centre: the
// only one; else the remembered one; else the leftmost (then topmost) that is not primary.
// None when every monitor holds the centre (one screen).
std::optional<Monitor> chooseCustomerMonitor(const std::vector<Monitor>& monitors,
                                             Point mainCentre,
                                             const std::optional<std::string>& remembered);

// The monitor holding the main window's centre, else the first; none without monitors.
std::optional<Monitor> monitorUnder(const std::vector<Monitor>& monitors, Point mainCentre);

// Top-left corner of the 960 x 540 (logical) window centred on the monitor.
Point windowedPosition(const Monitor& m);

// Top-left corner the window takes before it goes full screen on the monitor.
Point fullScreenCorner(const Monitor& m);

}  // namespace vorn::host::customer
