/*
 * Puts a finished backup into the PC's drive folder and fetches one back for a restore. Both
 * directions run their drive calls inside withDriveToken, which supplies the token, repeats the
 * work once after a refused one and turns errors into keys. An upload is compared with the local
 * file before changed folder ids are saved.
 */
#include "backup/drive_backup.hpp"

#include "backup/backup_files.hpp"
#include "backup/pipeline.hpp"
#include "core/call.hpp"

namespace vorn::host::backup {

namespace {

// An absent, non-text or empty id comes back as none, which makes ensureFolder look the folder up
// by name.
std::optional<std::string> folderId(const nlohmann::json& config, const char* which) {
  const auto ids = config.find("driveFolderIds");
  if (ids == config.end() || !ids->is_object()) return std::nullopt;
  const auto id = ids->find(which);
  if (id == ids->end() || !id->is_string() || id->get<std::string>().empty()) return std::nullopt;
  return id->get<std::string>();
}

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

void withDriveToken(DriveConnection& connection,
                    const std::function<void(const std::string& token)>& action) {
  try {
    try {
      action(connection.accessToken());
    } catch (const DriveError& e) {
      if (e.code() != "auth") throw;
      // Without this the next accessToken could return the refused token from the cache. A second
      // refusal is caught by the outer handler and ends as drive.auth.
      connection.invalidate();
      action(connection.accessToken());
    }
  } catch (const CommandFailure&) {
    throw;
  } catch (const DriveError& e) {
    throw CommandFailure("drive." + e.code());
  } catch (const std::exception&) {
    throw CommandFailure("drive.failed");
  }
}

DriveBackupDone driveBackup(const DriveBackupDeps& deps, const std::string& path,
                            const std::string& name, std::uint64_t size,
                            const nlohmann::json& config) {
  DriveBackupDone done;
  withDriveToken(*deps.connection, [&](const std::string& token) {
    done.topId =
        deps.client->ensureFolder(token, folderId(config, "top"), kDriveTopFolder, std::nullopt);
    done.pcId =
        deps.client->ensureFolder(token, folderId(config, "pc"), pcPart(deps.pcName()), done.topId);
    done.file = deps.client->upload(token, done.pcId, path, name, size);
    try {
      // Errors end here, a refused token too: letting that one out would make withDriveToken
      // repeat the finished upload.
      done.nearlyFull = deps.client->quota(token).nearlyFull();
    } catch (const std::exception&) {
      done.nearlyFull = false;  // no quota is no warning
    }
  });
  const std::string md5 = deps.md5Of(path);
  // The size must match; the MD5 is compared only when the drive sent one, ignoring letter case.
  if (done.file.size != size || (done.file.md5 && lowerAscii(*done.file.md5) != lowerAscii(md5)))
    throw CommandFailure("drive.verify");
  // A missing id differs from a found one, so the first backup saves both.
  if (folderId(config, "top") != done.topId || folderId(config, "pc") != done.pcId) {
    nlohmann::json saved = config;
    saved["driveFolderIds"] = {{"top", done.topId}, {"pc", done.pcId}};
    deps.saveConfig(saved);
  }
  return done;
}

std::string driveRestoreDownload(const DriveBackupDeps& deps, const std::string& tempFolder,
                                 const std::string& id, const std::string& name,
                                 std::optional<std::uint64_t> size) {
  // The backup name rule itself, not an ASCII-only pattern: a PC named in Sinhala or Tamil
  // makes names a restore must take back.
  if (const auto bad = checkBackupName(name)) throw CommandFailure(*bad);
  // An unknown size passes, and so does one of exactly kReadMaxBytes.
  if (size && *size > kReadMaxBytes) throw CommandFailure("file.too_large");
  const std::string target = tempFolder + "/" + name;
  withDriveToken(*deps.connection,
                 [&](const std::string& token) { deps.client->download(token, id, target); });
  return target;
}

}  // namespace vorn::host::backup
