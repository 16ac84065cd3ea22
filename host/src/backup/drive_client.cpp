/*
 * Speaks the drive's REST calls over the transport and turns replies into records or DriveError
 * codes. request builds a JSON call and returns the reply with whatever status it has;
 * readDriveReply then judges status and text, which leaves ensureFolder free to treat a 404 as a
 * vanished folder. File bytes go through the transport's own upload and download functions
 * instead. Transport failures pass through rethrowTransport in both cases, so callers see the same
 * codes for an unreachable drive.
 */
#include "backup/drive_client.hpp"

#include <algorithm>

#include "core/call.hpp"

namespace vorn::host::backup {

namespace {

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The transport's own failures: an unreachable drive is the drive's "offline"; a download the
// drive refused is its "auth" or its status; every other key is the host's and stays its own.
[[noreturn]] void rethrowTransport(const CommandFailure& e) {
  const std::string key = e.what();
  if (key == "drive.offline") throw DriveError("offline", "Google Drive could not be reached");
  if (key == "drive.auth") throw DriveError("auth", "Google Drive did not accept the sign-in");
  if (key == "drive.download_failed") throw DriveError("failed", "Google Drive answered 500");
  throw e;
}

std::optional<std::string> textMember(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The API writes 64-bit sizes as JSON strings, so both forms are read. Nineteen digits at most
// keeps stoull in range: 9999999999999999999 is still below the 64-bit limit of about 1.8e19. A
// missing or malformed size counts as 0.
std::uint64_t sizeOf(const nlohmann::json& j) {
  auto it = j.find("size");
  if (it == j.end()) return 0;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (!it->is_string()) return 0;
  const std::string s = it->get<std::string>();
  if (s.empty() || s.size() > 19 ||
      !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::stoull(s);
}

// Missing text fields become empty, but a missing checksum stays none, so a caller can tell that
// there is nothing to compare.
DriveFile fileOf(const nlohmann::json& j) {
  DriveFile f;
  f.id = textMember(j, "id").value_or("");
  f.name = textMember(j, "name").value_or("");
  f.size = sizeOf(j);
  f.createdTime = textMember(j, "createdTime").value_or("");
  f.md5 = textMember(j, "md5Checksum");
  return f;
}

double numberOf(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return 0;
  if (it->is_number()) return it->get<double>();
  if (it->is_string()) {
    try {
      return std::stod(it->get<std::string>());
    } catch (const std::exception&) {
      return 0;
    }
  }
  return 0;
}

}  // namespace

std::string driveQueryValue(std::string_view value) {
  std::string out = "'";
  for (char c : value) {
    // O'Brien becomes 'O\'Brien'; an unescaped quote would end the value early and change the
    // query.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\'') {
      out += "\\'";
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
}

std::string percentEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // Without the unsigned cast a byte above 127 could be negative, and the shift would index
    // outside hex. The two UTF-8 bytes C3 A9 become %C3%A9.
    const auto u = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out.push_back(c);
    } else {
      out += {'%', hex[u >> 4], hex[u & 15]};
    }
  }
  return out;
}

nlohmann::json readDriveReply(const DriveReply& reply) {
  if (reply.status < 200 || reply.status > 299) {
    if (reply.status == 401) throw DriveError("auth", "Google Drive did not accept the sign-in");
    // The search words below are in lower case, so the reply is lowered first;
    // storageQuotaExceeded then matches. A 403 without such a word ends as failed.
    const std::string text = lowerAscii(reply.text);
    if (reply.status == 403 && (text.find("storagequotaexceeded") != std::string::npos ||
                                text.find("quotaexceeded") != std::string::npos))
      throw DriveError("full", "Google Drive is full");
    throw DriveError("failed", "Google Drive answered " + std::to_string(reply.status));
  }
  // With exceptions turned off, bad JSON gives a discarded value, which becomes a DriveError
  // instead of the parser's own exception.
  nlohmann::json parsed = nlohmann::json::parse(reply.text, nullptr, false);
  if (parsed.is_discarded())
    throw DriveError("failed", "Google Drive sent an answer that could not be read");
  return parsed;
}

DriveReply DriveClient::request(const std::string& method, const std::string& url,
                                const std::string& token, const std::optional<nlohmann::json>& body,
                                DriveHeaders extra) {
  DriveCall call;
  call.method = method;
  call.url = url;
  call.token = token;
  std::vector<std::vector<std::string>> headers{
      {"Content-Type", "application/json; charset=UTF-8"}};
  for (auto& [name, value] : extra) headers.push_back({name, value});
  call.headers = std::move(headers);
  if (body) call.body = body->dump();
  try {
    return driveRequest(t_, call);
  } catch (const CommandFailure& e) {
    rethrowTransport(e);
  }
}

std::string DriveClient::ensureFolder(const std::string& token,
                                      const std::optional<std::string>& knownId,
                                      const std::string& name,
                                      const std::optional<std::string>& parent) {
  if (knownId) {
    // A 200 settles the folder unless it is trashed, and a 404 goes on to the search by name. A
    // refusal such as 401 throws instead of leading to a search and a new folder.
    const DriveReply known =
        request("GET", driveBase() + "/files/" + percentEncode(*knownId) + "?fields=id,trashed",
                token, std::nullopt);
    if (known.status == 200) {
      const nlohmann::json j = readDriveReply(known);
      // A reply without the trashed field gives null here, which is not true, so the folder is
      // kept.
      if (j.value("trashed", nlohmann::json()) != true) return *knownId;
    } else if (known.status != 404) {
      (void)readDriveReply(known);
    }
  }
  std::string q = "mimeType=" + driveQueryValue(kDriveFolderType) +
                  " and name=" + driveQueryValue(name) + " and trashed=false";
  if (parent) q += " and " + driveQueryValue(*parent) + " in parents";
  // Of several folders with the same name the first created is taken, so repeated runs without a
  // known id settle on the same one.
  const nlohmann::json found =
      readDriveReply(request("GET",
                             driveBase() + "/files?q=" + percentEncode(q) +
                                 "&orderBy=createdTime&pageSize=1&fields=files(id)",
                             token, std::nullopt));
  if (auto files = found.find("files");
      files != found.end() && files->is_array() && !files->empty()) {
    if (auto id = textMember((*files)[0], "id"); id && !id->empty()) return *id;
  }
  nlohmann::json folder{{"name", name}, {"mimeType", kDriveFolderType}};
  if (parent) folder["parents"] = nlohmann::json::array({*parent});
  const nlohmann::json made =
      readDriveReply(request("POST", driveBase() + "/files?fields=id", token, folder));
  const auto id = textMember(made, "id");
  if (!id || id->empty())
    throw DriveError("failed", "Google Drive sent an answer that could not be read");
  return *id;
}

DriveFile DriveClient::upload(const std::string& token, const std::string& folderId,
                              const std::string& path, const std::string& name,
                              std::uint64_t size) {
  const nlohmann::json meta{{"name", name},
                            {"parents", nlohmann::json::array({folderId})},
                            {"mimeType", "application/octet-stream"}};
  // Two steps: this request sends the metadata and the announced length, and the bytes then go to
  // the address in the location header. The fields asked for here are the ones fileOf reads from
  // the final reply.
  const DriveReply opened = request(
      "POST", uploadBase() + "/files?uploadType=resumable&fields=" + std::string(kDriveFileFields),
      token, meta,
      {{"X-Upload-Content-Type", "application/octet-stream"},
       {"X-Upload-Content-Length", std::to_string(size)}});
  // The opening answers with its location and no body to read.
  if (opened.status < 200 || opened.status > 299) (void)readDriveReply(opened);
  const std::optional<std::string> location = opened.header("location");
  if (!location || location->empty())
    throw DriveError("failed", "Google Drive did not start the upload");
  DriveReply done;
  try {
    done = drivePutFile(t_, DrivePut{*location, path, token, "application/octet-stream"});
  } catch (const CommandFailure& e) {
    rethrowTransport(e);
  }
  return fileOf(readDriveReply(done));
}

DriveQuota DriveClient::quota(const std::string& token) {
  const nlohmann::json about = readDriveReply(
      request("GET", driveBase() + "/about?fields=storageQuota", token, std::nullopt));
  // A missing storageQuota becomes an empty object, giving usage 0 and no limit, so nearlyFull is
  // false. With usage 14 and limit 15 the ratio is 0.93 and it is true.
  const nlohmann::json storage = about.value("storageQuota", nlohmann::json::object());
  DriveQuota q;
  if (!storage.is_object()) return q;
  q.usage = numberOf(storage, "usage");
  const double limit = numberOf(storage, "limit");
  if (limit != 0) q.limit = limit;
  return q;
}

void DriveClient::download(const std::string& token, const std::string& id,
                           const std::string& target) {
  try {
    driveDownload(
        t_, DriveGet{driveBase() + "/files/" + percentEncode(id) + "?alt=media", token, target});
  } catch (const CommandFailure& e) {
    rethrowTransport(e);
  }
}

}  // namespace vorn::host::backup
