// The picture service's two requests, with libcurl: a form upload of one picture and a
// capped download of one. Neither carries the account's token (the upload's form carries the
// signature the hosted API made for it). Only https is spoken (test builds also http, for a
// stand-in on loopback); redirects are not followed; each request has a total time-out.
// Blocking: runs on the online service's own threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace vorn::host::online {

inline constexpr std::chrono::seconds kPictureTimeout{60};

// POSTs a multipart form: every field as text, then `file` with the bytes, the content type
// and the file name. Answers whether the service took it (a 2xx status).
bool postPictureForm(const std::string& url,
                     const std::vector<std::pair<std::string, std::string>>& fields,
                     const std::string& fileName, const std::string& contentType,
                     const std::string& bytes);

// GETs `url` into memory. Answers false on any failure: no answer, a status other than 2xx,
// or more than `maxBytes` (the transfer stops there).
bool fetchPicture(const std::string& url, std::size_t maxBytes, std::string& out);

}  // namespace vorn::host::online
