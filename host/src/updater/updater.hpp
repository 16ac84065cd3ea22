// The host's updater: finds a newer release at the update endpoint, downloads it into a
// private file of the per-application folder, verifies its minisign signature, and puts it
// in place of the installed program. The page drives it through its commands (install.cpp)
// and decides when to look and when to install.
//
// A found release is a handle (a resource id) until it is installed or closed; closing one
// stops its download and deletes its file. A build without an update key has its updater
// off: every check fails with "updater.off" before any request is made.
//
// One instance per process, a managed state; any thread (each handle has its own lock, and
// a download or install runs on the blocking pool, one per command call).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vorn::host::updater {

inline constexpr std::string_view kOff = "updater.off";
inline constexpr std::string_view kInsecureEndpoint = "updater.insecure_endpoint";
inline constexpr std::string_view kUnknownRelease = "updater.unknown_release";
inline constexpr std::string_view kBusy = "updater.busy";
inline constexpr std::string_view kNotDownloaded = "updater.not_downloaded";
inline constexpr std::string_view kInstallFailed = "updater.install_failed";

inline constexpr auto kCheckTimeout = std::chrono::milliseconds(30'000);
inline constexpr auto kDownloadTimeout = std::chrono::milliseconds(600'000);
inline constexpr std::uint64_t kMaxManifestBytes = 1u << 20;
// One executable with its front end embedded is tens of MiB; anything near this is not ours.
inline constexpr std::uint64_t kMaxReleaseBytes = 512ull << 20;
// Progress events are sent at most this often (each carries the bytes since the last one).
inline constexpr auto kProgressEvery = std::chrono::milliseconds(100);

// The event a download sends to the main window: {"rid", "event", "data"?}.
inline constexpr std::string_view kDownloadEvent = "updater-download";

struct UpdaterSettings {
  std::string endpoint;  // the manifest's address
  std::string pubkey;    // Base64 of a minisign public-key file; empty: updater off
  std::string caFile;    // test builds' stand-in CA; empty: the system's
  std::string currentVersion;
  std::filesystem::path installedProgram;
  std::filesystem::path downloads;  // private folder for releases being fetched
  std::uint64_t maxReleaseBytes = kMaxReleaseBytes;
};

class Updater {
 public:
  using Emit = std::function<void(const nlohmann::json& payload)>;

  explicit Updater(UpdaterSettings settings);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  const UpdaterSettings& settings() const { return settings_; }
  // Where download events go (the main window); none until the server runs.
  void setEvents(Emit emit);

  // Deletes what an earlier run left: releases half fetched, and new programs half written
  // beside the installed one.
  void removeLeftovers() const;

  // The newer release the endpoint announces as {rid, currentVersion, version, date, body,
  // rawJson}, or null when it announces none newer. Throws the refusal.
  nlohmann::json check(std::chrono::milliseconds timeout);
  // Fetches and verifies the release; throws the refusal (the fetched bytes are deleted).
  void download(std::int64_t rid, std::chrono::milliseconds timeout);
  // Puts the verified release in place of the installed program. Throws kInstallFailed
  // (or a signature refusal); the installed program is then untouched.
  void install(std::int64_t rid);
  // download() then install(), as one call: the release goes in place only once it verified.
  void downloadAndInstall(std::int64_t rid, std::chrono::milliseconds timeout);
  // Releases the handle: stops its download, deletes its file. An unknown id is no fault.
  void close(std::int64_t rid);

  struct Release;

 private:
  std::shared_ptr<Release> find(std::int64_t rid) const;
  void emit(const nlohmann::json& payload) const;

  UpdaterSettings settings_;
  mutable std::mutex lock_;
  std::map<std::int64_t, std::shared_ptr<Release>> releases_;
  std::int64_t nextRid_ = 1;
  Emit emit_;
};

}  // namespace vorn::host::updater
