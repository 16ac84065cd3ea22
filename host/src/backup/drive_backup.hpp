// The cloud drive as a backup target: a made backup uploaded into the PC's folder of the
// owner's drive and checked there by size and MD5, and a drive file downloaded into the host's
// temporary backup folder for a restore.
//
// The folder tree: a top folder in the drive's root ("VORN POS Backups (PC)") and in it one
// folder per PC, named by the backup names' PC part. Their ids are remembered in the backup
// settings and found again by name (or made) when they vanish.
//
// Every action takes an access token from the connection and runs; when the drive refuses
// the token it runs once more from its start with a fresh one. What fails in the end is thrown
// as CommandFailure: the host's own keys as they are, the drive's as "drive.<code>", anything
// else as "drive.failed".
//
// Blocking; the scheduler's thread (or a blocking-pool job). No state of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "backup/drive_client.hpp"
#include "backup/drive_connection.hpp"

namespace vorn::host::backup {

inline constexpr const char* kDriveTopFolder = "VORN POS Backups (PC)";

// What the drive backup needs beside the connection and the client.
struct DriveBackupDeps {
  DriveConnection* connection = nullptr;
  DriveClient* client = nullptr;
  // This PC's name, whose PC part names its folder.
  std::function<std::string()> pcName;
  // The MD5 of a made backup (lowercase hex); throws CommandFailure.
  std::function<std::string(const std::string& path)> md5Of;
  // Stores the backup settings (saveBackupConfig); throws CommandFailure.
  std::function<void(const nlohmann::json& config)> saveConfig;
};

struct DriveBackupDone {
  DriveFile file;
  std::string topId;
  std::string pcId;
  bool nearlyFull = false;
};

// Runs the action with a token, once more with a fresh one when the drive refuses it, and
// turns what fails into the key the user sees.
void withDriveToken(DriveConnection& connection,
                    const std::function<void(const std::string& token)>& action);

// The cloud drive's connection and client of the running host; made by install() only when
// the build's switch is on.
struct DriveService {
  DriveService(DriveConnection::Deps deps, DriveTransport transport)
      : connection(std::move(deps)), client(std::move(transport)) {}
  DriveConnection connection;
  DriveClient client;
};

// Uploads the made backup (path, name, size) into the PC's folder and checks it; saves the
// folder ids into `config` (the backup settings as last read) when they changed.
DriveBackupDone driveBackup(const DriveBackupDeps& deps, const std::string& path,
                            const std::string& name, std::uint64_t size,
                            const nlohmann::json& config);

// Downloads a drive file for a restore into the temporary backup folder; answers its path.
// The name must be a backup file name ("file.bad_name", "file.bad_type"); a file larger than
// a restore may read is refused before anything is fetched ("file.too_large").
std::string driveRestoreDownload(const DriveBackupDeps& deps, const std::string& tempFolder,
                                 const std::string& id, const std::string& name,
                                 std::optional<std::uint64_t> size);

}  // namespace vorn::host::backup
