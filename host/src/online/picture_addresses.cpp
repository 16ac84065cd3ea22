/*
 * Tells whether one address lies under another by letting libcurl split both and comparing the
 * parts. Both sides go through the same parse(), so the letter case of the host or a written
 * default port makes no difference. A part that cannot be had makes the whole parse fail, and
 * underBase() then answers false.
 */
#include "online/picture_addresses.hpp"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>

namespace vorn::host::online {
namespace {

struct Parsed {
  std::string scheme, host, port, path;
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::optional<Parsed> parse(const std::string& address) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  // With no flags set, libcurl does not guess a scheme, so "res.example.com/a" fails here.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
    char* value = nullptr;
    if (curl_url_get(url.get(), which, &value, flags) != CURLUE_OK) return std::nullopt;
    std::string out(value);
    // curl_url_get hands over its own allocation, which is copied first and must go back through
    // curl_free.
    curl_free(value);
    return out;
  };
  // A user part has no business in a picture address.
  if (part(CURLUPART_USER, 0)) return std::nullopt;
  auto scheme = part(CURLUPART_SCHEME, 0);
  auto host = part(CURLUPART_HOST, 0);
  auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  // libcurl has resolved dot segments by now: "/a/../b" is compared as "/b". An address without a
  // path gives "/", so underBase() can call back() on the prefix.
  auto path = part(CURLUPART_PATH, 0);
  if (!scheme || !host || !port || !path) return std::nullopt;
  return Parsed{lower(*scheme), lower(*host), *port, *path};
}

#ifdef VORN_TEST_SEAMS
std::string fromEnvironment(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value && *value ? value : otherwise;
}
#endif

}  // namespace

PictureBases pictureBases() {
  constexpr const char* kUpload = "https://api.cloudinary.com/v1_1/";
  constexpr const char* kDelivery = "https://res.cloudinary.com/";
#ifdef VORN_TEST_SEAMS
  return {fromEnvironment("VORN_TEST_PICTURE_UPLOAD_BASE", kUpload),
          fromEnvironment("VORN_TEST_PICTURE_DELIVERY_BASE", kDelivery)};
#else
  return {kUpload, kDelivery};
#endif
}

bool underBase(const std::string& address, const std::string& base) {
  const auto a = parse(address);
  const auto b = parse(base);
  if (!a || !b) return false;
  if (a->scheme != b->scheme || a->host != b->host || a->port != b->port) return false;
  const std::string& prefix = b->path;
  if (a->path.compare(0, prefix.size(), prefix) != 0) return false;
  // A base path "/v1" takes "/v1" and "/v1/a" but not "/v10". The equal length is tested first, so
  // the index stays inside the path.
  return a->path.size() == prefix.size() || prefix.back() == '/' || a->path[prefix.size()] == '/';
}

}  // namespace vorn::host::online
