// The update endpoint's manifest, JSON:
//   {"version": "1.4.0", "minimumVersion": "1.2.0", "notes": "...",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<Base64 of .minisig>"},
//                  "linux-aarch64": {...}}}
// Keys it does not name are ignored; `minimumVersion` is the page's to read (from the raw
// manifest the check answers). A manifest that is not JSON, lacks a readable version or has
// no usable entry for this machine fails the check.
//
// Pure values and functions; any thread.
#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::host::updater {

inline constexpr std::string_view kBadManifest = "updater.bad_manifest";
inline constexpr std::string_view kNoPlatform = "updater.no_platform";

// The manifest's platform key of the machine this program was built for.
std::string_view platformKey();

// major.minor.patch of decimal digits; any other form (missing parts, a suffix) is unreadable.
std::optional<std::array<std::uint64_t, 3>> readVersion(std::string_view text);

struct ReleaseEntry {
  std::string version;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;  // Base64 of the .minisig text
  nlohmann::json raw;     // the manifest as sent
};

// Reads the manifest for `platform`; throws CommandFailure with kBadManifest or kNoPlatform.
ReleaseEntry readManifest(std::string_view body, std::string_view platform);

}  // namespace vorn::host::updater
