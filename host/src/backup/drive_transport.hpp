// The cloud drive's transport: one JSON call, the chunked upload of a backup file into a
// resumable upload the caller opened, and the download of a drive file into a trusted backup
// folder, each over a libcurl client of its own that lives for the one call and keeps nothing.
// The access token comes with every call and is never stored.
//
// Each function accepts only addresses under its own prefix of the drive's origin (the root,
// "upload/", "drive/v3/files/"), follows no redirect, and gives every transfer a connect
// time-out and a stall time-out (too few bytes moved in a window) rather than a limit on the
// whole request, so a large backup on a slow line still goes through. Reply texts of failed or
// redirected requests come back with tokens, secrets and query strings scrubbed out.
//
// Blocking and stateless: any thread but a server's (the commands run them on the blocking
// pool, the drive client on the scheduler's thread). Failures are thrown as CommandFailure
// with their key ("drive.bad_url", "drive.offline", "drive.read_failed", "drive.auth",
// "drive.download_failed", "drive.write_failed" and the file gate's keys).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backup/commands.generated.hpp"

namespace vorn::host::backup {

using DriveHeaders = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::uint64_t kDriveChunkBytes = 8ull << 20;  // 8 MiB per upload request
inline constexpr int kDriveMaxFailures = 3;                    // in a row, ends an upload
// A reply text larger than this is no answer of the drive's JSON API.
inline constexpr std::size_t kDriveReplyMaxBytes = 32u << 20;

// The drive's API origin of this build ("https://www.googleapis.com/"; test builds may name a
// loopback stand-in in VORN_TEST_DRIVE_ORIGIN), always ending in "/".
std::string driveOrigin();

// How one call is made: the origin its prefixes hang from, the app folder of the file gate,
// the time-outs, and who hears an upload's progress (may be empty; a throw is ignored).
struct DriveTransport {
  std::string origin;
  std::filesystem::path appFolder;
  std::chrono::milliseconds connectTimeout{15'000};
  // A transfer that moves fewer than stallBytes (up and down together) in stallWindow fails.
  std::chrono::milliseconds stallWindow{60'000};
  std::uint64_t stallBytes = 1024;
  std::function<void(std::uint64_t sent, std::uint64_t total)> progress;

  std::string rootPrefix() const { return origin; }
  std::string uploadPrefix() const { return origin + "upload/"; }
  std::string filesPrefix() const { return origin + "drive/v3/files/"; }
};

// DriveCall, DrivePut and DriveGet are the commands' argument records (commands.json):
// DriveCall {method, url, token, headers ([name, value] pairs, may be absent), body (may be
// absent)}, DrivePut {url, path, token, contentType}, DriveGet {url, token, toPath}.

// A reply: its status, the headers whose values are visible ASCII and tab (lowercase names,
// grouped by name in order of first appearance, each value once), and the body as text.
struct DriveReply {
  int status = 0;
  DriveHeaders headers;
  std::string text;
  nlohmann::ordered_json toJson() const;
  // The first value of a header (lowercase name), or none.
  std::optional<std::string> header(std::string_view name) const;
};

// The address rule: begins with `prefix` byte for byte and holds no control character
// (U+0000-U+001F, U+007F-U+009F), backslash or Unicode white space.
bool driveAddressAllowed(std::string_view url, std::string_view prefix);
// The three scrubbing passes of a failed reply's text: what follows "Bearer ", the string
// values of the token-bearing JSON members, and every query string.
std::string scrubDriveText(std::string_view text);
// The confirmed end of a 308 reply's range header plus one ("bytes=0-8388607" gives
// 8388608); 0 for no header, no number or an overflow.
std::uint64_t driveRangeEnd(std::optional<std::string> range);
// The body decoded by its content type's charset (UTF-8 when none is named; malformed
// sequences become U+FFFD).
std::string decodeDriveText(std::string_view body, std::string_view contentType);

// drive_request: one GET or POST under the root prefix; any status is an answer.
DriveReply driveRequest(const DriveTransport& t, const DriveCall& call);
// drive_put_file: the file (through the file gate, opened without following a link) sent in
// 8 MiB chunks with their content-range, resumed from what the drive confirms, probed after a
// failed chunk, ended by the third failure in a row. Answers the final reply.
DriveReply drivePutFile(const DriveTransport& t, const DrivePut& put);
// drive_download: the body streamed to "<name>.part" beside the target under the copy lock,
// flushed, renamed over the target, the folder flushed; nothing is left behind on failure.
void driveDownload(const DriveTransport& t, const DriveGet& get);

}  // namespace vorn::host::backup
