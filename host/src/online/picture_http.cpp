/*
 * Runs single blocking transfers, each on a fresh libcurl handle that is cleaned up on every way
 * out. easyFor() sets what both requests share, and the two public functions add a form or a
 * capped buffer. succeeded() then weighs the transfer and the status together, so the caller
 * learns just yes or no.
 */
#include "online/picture_http.hpp"

#include <curl/curl.h>

#include <memory>

namespace vorn::host::online {
namespace {

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

Easy easyFor(const std::string& url) {
  Easy easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) return easy;
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
#ifdef VORN_TEST_SEAMS
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
#endif
  // A 3xx answer is thus the final one and counts as a failure in succeeded(). Following it would
  // lead away from the address that PictureShare has tested.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its time-outs, which do not suit a process with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(std::chrono::milliseconds(kPictureTimeout).count()));
  return easy;
}

// The limit holds for everything gathered in `out`, not for a single piece.
struct Sink {
  std::string* out;
  std::size_t max;
  bool tooLarge = false;
};

// Called once for each piece received. With max 10 and 8 bytes held, a piece of 3 is refused
// whole; returning less than n makes libcurl abort with a write error.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  if (sink->out->size() + n > sink->max) {
    sink->tooLarge = true;
    return 0;  // stops the transfer
  }
  sink->out->append(data, n);
  return n;
}

// Without a write function libcurl would print the answer's body to standard output. Returning the
// full size reports it as taken.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

bool succeeded(CURL* h, CURLcode code) {
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return code == CURLE_OK && status >= 200 && status < 300;
}

}  // namespace

bool postPictureForm(const std::string& url,
                     const std::vector<std::pair<std::string, std::string>>& fields,
                     const std::string& fileName, const std::string& contentType,
                     const std::string& bytes) {
  Easy easy = easyFor(url);
  if (!easy) return false;
  // The form must live until the transfer is over. Declared after `easy`, it is freed before the
  // handle.
  std::unique_ptr<curl_mime, decltype(&curl_mime_free)> form(curl_mime_init(easy.get()),
                                                             &curl_mime_free);
  if (!form) return false;
  for (const auto& [name, value] : fields) {
    curl_mimepart* part = curl_mime_addpart(form.get());
    curl_mime_name(part, name.c_str());
    curl_mime_data(part, value.data(), value.size());
  }
  curl_mimepart* file = curl_mime_addpart(form.get());
  curl_mime_name(file, "file");
  // The size is passed because picture bytes may contain zeros, where a text length would stop.
  curl_mime_data(file, bytes.data(), bytes.size());
  curl_mime_type(file, contentType.c_str());
  curl_mime_filename(file, fileName.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_MIMEPOST, form.get());
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &discard);
  return succeeded(easy.get(), curl_easy_perform(easy.get()));
}

bool fetchPicture(const std::string& url, std::size_t maxBytes, std::string& out) {
  out.clear();
  Easy easy = easyFor(url);
  if (!easy) return false;
  Sink sink{&out, maxBytes};
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &sink);
  // Ends the transfer early when the server announces a larger size; collect() keeps the limit
  // when none is announced.
  curl_easy_setopt(easy.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
  const bool ok = succeeded(easy.get(), curl_easy_perform(easy.get())) && !sink.tooLarge;
  // A transfer that broke off may have left part of a picture in `out`.
  if (!ok) out.clear();
  return ok;
}

}  // namespace vorn::host::online
