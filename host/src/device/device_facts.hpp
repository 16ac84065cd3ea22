// Device facts answered by the command bridge itself: the PC's name as shown to the user
// and the time since the machine started. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::host {

// Cleans a raw computer name for display: drops control characters (below U+0020 and
// U+007F..U+009F), trims Unicode white space, keeps the first 60 characters, trims the end
// again; an empty result becomes "Windows PC". Invalid UTF-8 bytes become U+FFFD.
std::string displayDeviceName(std::string_view raw);

// The machine's host name, or the HOSTNAME environment variable, cleaned for display.
std::string deviceName();

// Milliseconds since the machine started (CLOCK_BOOTTIME); never goes backwards.
std::uint64_t bootElapsedMs();

}  // namespace vorn::host
