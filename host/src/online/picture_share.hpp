// The exchange of shop pictures between PCs through the shop's picture service: upload of the
// pictures this PC has, download of the ones it lacks. The hosted API hands out, 20 names at a
// time, signed upload forms and delivery addresses; the pictures themselves travel between
// this PC and the picture service only. Names already uploaded or downloaded are kept in the
// sent register and count as uploaded at once.
//
// Checks of its own, beside the hosted API's answers: an upload or delivery address must lie
// under the service's base (picture_addresses.hpp); only names that were asked for are read
// or written; a picture is sent and kept only when its bytes begin with the signature of a
// JPEG, PNG or WebP picture; a download stops at the picture store's size limit.
//
// Blocking (network, and the picture store through Deps): runs on the online service's own
// threads. upload and download are serialised by one lock, which also guards the register.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "online/picture_addresses.hpp"
#include "online/sent_register.hpp"

namespace vorn::host::online {

inline constexpr std::size_t kPictureChunk = 20;
inline constexpr std::size_t kPictureMaxBytes = 10'485'760;  // the picture store's own limit

// The content type a picture's first bytes announce; empty for anything else.
std::string pictureType(const std::string& bytes);

class PictureShare {
 public:
  struct Deps {
    // A hosted API call as the account (POST with a body); throws ApiError.
    std::function<nlohmann::json(const std::string& path, const nlohmann::json& body)> post;
    // The bytes of the named pictures present on this PC (absent names are left out); throws.
    std::function<std::vector<std::pair<std::string, std::string>>(
        const std::vector<std::string>& names)>
        read;
    // Writes one picture into the picture store; throws.
    std::function<void(const std::string& name, const std::string& bytes)> write;
    // The picture service's requests (picture_http.hpp by default).
    std::function<bool(
        const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields,
        const std::string& fileName, const std::string& contentType, const std::string& bytes)>
        postForm;
    std::function<bool(const std::string& url, std::size_t maxBytes, std::string& out)> fetch;
    PictureBases bases;
  };

  PictureShare(Deps deps, SentRegister reg) : deps_(std::move(deps)), register_(std::move(reg)) {}

  // {uploaded, failed}. Fails "pictures.unavailable" when the shop has no picture service,
  // "server" for an upload address outside the service.
  nlohmann::json upload(const std::vector<std::string>& names);
  // {downloaded, missing, failed}. Fails "pictures.unavailable" likewise.
  nlohmann::json download(const std::vector<std::string>& names);

 private:
  Deps deps_;
  SentRegister register_;
  std::mutex lock_;
};

}  // namespace vorn::host::online
