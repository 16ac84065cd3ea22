// The updater's HTTPS requests, with libcurl: the manifest into memory, a release into an
// open file. Only https: is spoken (redirects too); a test build may name the CA file that
// signs its stand-in endpoint. Blocking: runs on the host's blocking pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::host::updater {

inline constexpr std::string_view kCheckFailed = "updater.check_failed";
inline constexpr std::string_view kDownloadFailed = "updater.download_failed";
inline constexpr std::string_view kTooLarge = "updater.too_large";

struct FetchLimits {
  std::chrono::milliseconds timeout;
  std::uint64_t maxBytes;
  std::string caFile;  // empty: the system's CA store
};

// GETs `url` into memory; throws CommandFailure(kCheckFailed) on any failure (an HTTP status
// other than 2xx among them) and kTooLarge past maxBytes.
std::string fetchText(const std::string& url, const FetchLimits& limits);

// What a download reports as it goes, on the downloading thread: the announced length once
// (none when the endpoint announces none), then the bytes of each piece written. Answering
// false from `keepGoing` stops the download (the handle was released).
struct DownloadProgress {
  std::function<void(std::optional<std::uint64_t> length)> started;
  std::function<void(std::uint64_t bytes)> progress;
  std::function<bool()> keepGoing;
};

// GETs `url` into the open file `fd`; throws kDownloadFailed (or kTooLarge). Answers the bytes
// written.
std::uint64_t fetchToFile(const std::string& url, int fd, const FetchLimits& limits,
                          const DownloadProgress& report);

}  // namespace vorn::host::updater
