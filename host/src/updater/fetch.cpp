/*
 * Makes blocking GET requests whose body goes through a write callback into a sink, either a
 * string or an open file. makeEasy() applies the shared limits, then the fetch function attaches
 * its callback and a sink on its own stack, which curl_easy_perform uses until it returns. A
 * callback aborts by returning fewer bytes than it was given and notes the cause in the sink. The
 * size flag is read before curl's own code, so that the right error is thrown.
 */
#include "updater/fetch.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "core/call.hpp"

namespace vorn::host::updater {

namespace {

// curl's global setup has to come before the first handle, and downloads may start on several pool
// threads at once.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

Easy makeEasy(const std::string& url, const FetchLimits& limits) {
  initCurlOnce();
  Easy easy(curl_easy_init(), &curl_easy_cleanup);
  // The empty handle goes back to the caller, which throws its own error key.
  if (!easy) return easy;
  CURL* c = easy.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // Keeps curl from using signals for timeouts, which do not suit a process with many threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Without this, the body of a 404 page would arrive as if it were the manifest or the release.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.timeout.count()));
  // Connecting gets at most 30 seconds of the whole: a timeout of 120,000 ms gives 30,000 here,
  // one of 10,000 stays 10,000.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::min<std::int64_t>(limits.timeout.count(), 30'000)));
  // Refuses early when the announced length is too big; the sinks count the bytes as well, for
  // endpoints that announce none.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
  curl_easy_setopt(c, CURLOPT_USERAGENT, "VORN POS updater");
  if (!limits.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, limits.caFile.c_str());
  return easy;
}

struct TextSink {
  std::string body;
  std::uint64_t max;
  bool tooLarge = false;
};

size_t toText(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<TextSink*>(user);
  const size_t total = size * n;
  // Tested before appending, so the body never passes the limit: with 90 of 100 bytes held, a
  // piece of 10 fits and one of 11 aborts.
  if (sink->body.size() + total > sink->max) {
    sink->tooLarge = true;
    return 0;
  }
  sink->body.append(data, total);
  return total;
}

struct FileSink {
  CURL* easy;
  int fd;
  std::uint64_t max;
  const DownloadProgress* report;
  std::uint64_t written = 0;
  bool started = false;
  bool tooLarge = false;
  bool writeFailed = false;
  bool stopped = false;
};

size_t toFile(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<FileSink*>(user);
  const size_t n = size * count;
  // Asked once per piece, so a stalled connection notices a stop only when more data comes or the
  // timeout ends it.
  if (sink->report->keepGoing && !sink->report->keepGoing()) {
    sink->stopped = true;
    return 0;
  }
  if (!sink->started) {
    sink->started = true;
    // The length is known once the first piece arrives; -1 means none was announced and is
    // reported as no value.
    curl_off_t length = -1;
    curl_easy_getinfo(sink->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (sink->report->started)
      sink->report->started(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                                        : std::nullopt);
  }
  if (sink->written + n > sink->max) {
    sink->tooLarge = true;
    return 0;
  }
  std::size_t done = 0;
  while (done < n) {
    // write() may take only part: of 16,384 bytes it may accept 10,000, and the next round sends
    // the remaining 6,384. An interrupted call is repeated; a result of 0 counts as failure, so
    // the loop cannot spin.
    ssize_t w = ::write(sink->fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      sink->writeFailed = true;
      return 0;
    }
    done += static_cast<std::size_t>(w);
  }
  sink->written += n;
  if (sink->report->progress) sink->report->progress(n);
  return n;
}

}  // namespace

std::string fetchText(const std::string& url, const FetchLimits& limits) {
  Easy easy = makeEasy(url, limits);
  if (!easy) throw CommandFailure(std::string(kCheckFailed));
  TextSink sink{{}, limits.maxBytes};
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, toText);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &sink);
  CURLcode rc = curl_easy_perform(easy.get());
  // An abort by the sink reaches us as a general write error, so the flag must be looked at first.
  if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) throw CommandFailure(std::string(kTooLarge));
  if (rc != CURLE_OK) throw CommandFailure(std::string(kCheckFailed));
  return std::move(sink.body);
}

std::uint64_t fetchToFile(const std::string& url, int fd, const FetchLimits& limits,
                          const DownloadProgress& report) {
  Easy easy = makeEasy(url, limits);
  if (!easy) throw CommandFailure(std::string(kDownloadFailed));
  FileSink sink{easy.get(), fd, limits.maxBytes, &report};
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, toFile);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(easy.get(), CURLOPT_BUFFERSIZE, 256L * 1024L);
  CURLcode rc = curl_easy_perform(easy.get());
  if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) throw CommandFailure(std::string(kTooLarge));
  if (rc != CURLE_OK) throw CommandFailure(std::string(kDownloadFailed));
  return sink.written;
}

}  // namespace vorn::host::updater
