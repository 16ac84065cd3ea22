// The cloud drive's client: the few Google Drive API v3 calls backups need (find or make a
// folder, upload a file into a folder, read the quota, download a file), made in process over
// the transport (drive_transport.hpp) with an access token the caller hands in.
//
// A failing drive call throws DriveError with one of four codes ("offline", "auth", "full",
// "failed"); a failure of the host's own side (a file outside the trusted folders, a file that
// cannot be read, a download that cannot be written) keeps its own key as a CommandFailure.
//
// Stateless apart from the transport's settings; blocking; any thread but a server's.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "backup/drive_transport.hpp"

namespace vorn::host::backup {

class DriveError : public std::runtime_error {
 public:
  DriveError(std::string code, const std::string& message)
      : std::runtime_error(message), code_(std::move(code)) {}
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

struct DriveFile {
  std::string id;
  std::string name;
  std::uint64_t size = 0;
  std::string createdTime;
  std::optional<std::string> md5;
};

struct DriveQuota {
  double usage = 0;
  std::optional<double> limit;  // none when the drive gives none, or 0
  // Usage of 90% or more of a positive limit.
  bool nearlyFull() const { return limit && *limit > 0 && usage / *limit >= 0.9; }
};

inline constexpr std::string_view kDriveFolderType = "application/vnd.google-apps.folder";
inline constexpr std::string_view kDriveFileFields = "id,name,size,createdTime,md5Checksum";

// A value placed in a search query: in single quotes, backslashes doubled, quotes escaped.
std::string driveQueryValue(std::string_view value);
// Percent-encoding of one query parameter or path segment (all but A-Z a-z 0-9 - _ . ~).
std::string percentEncode(std::string_view text);
// The JSON object of a reply, or the DriveError its status or text means.
nlohmann::json readDriveReply(const DriveReply& reply);

class DriveClient {
 public:
  explicit DriveClient(DriveTransport transport) : t_(std::move(transport)) {}

  // The known folder while it exists and is not trashed, else the oldest folder of that name
  // (in the parent, when one is given), else a new one.
  std::string ensureFolder(const std::string& token, const std::optional<std::string>& knownId,
                           const std::string& name, const std::optional<std::string>& parent);
  // A resumable upload of the file into the folder; answers the drive's record of it.
  DriveFile upload(const std::string& token, const std::string& folderId, const std::string& path,
                   const std::string& name, std::uint64_t size);
  DriveQuota quota(const std::string& token);
  // The file's bytes into the target (a path of a trusted folder), whole or not at all.
  void download(const std::string& token, const std::string& id, const std::string& target);

  const DriveTransport& transport() const { return t_; }

 private:
  DriveReply request(const std::string& method, const std::string& url, const std::string& token,
                     const std::optional<nlohmann::json>& body, DriveHeaders extra = {});
  std::string driveBase() const { return t_.origin + "drive/v3"; }
  std::string uploadBase() const { return t_.origin + "upload/drive/v3"; }

  DriveTransport t_;
};

}  // namespace vorn::host::backup
