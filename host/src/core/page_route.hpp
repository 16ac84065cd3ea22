// Routes that features add to the loopback server, and URI schemes that features add to the
// windows and, under the same path, to the server (for pages in a browser, which know no
// custom scheme). Both are served to windows only: a request reaches a route only after its
// invoke key was checked, so a route knows the calling window's label.
//
// Value types. A route's handler runs on a server thread, a scheme's on the GTK main thread
// (windows) or a server thread (the server's route for it); either must not block for long.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorn::host {

// One answer: status, headers in order, body. The default is the empty 404 every scheme
// refusal answers.
struct PageReply {
  int status = 404;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The plain-text answer the server gives its own refusals and failures ("not found",
// "storage.invalid"...): text/plain, never cached.
inline PageReply textReply(int status, std::string text) {
  return {status,
          {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"}},
          std::move(text)};
}

struct PageRequest {
  std::string label;  // the calling window
  std::string path;   // without the query
  std::string body;   // POST routes: the whole body, within the route's limit
};

enum class PageMethod { kGet, kPost };

struct PageRoute {
  PageMethod method = PageMethod::kGet;
  // The paths the route answers: exactly `path`, or every path that begins with it.
  std::string path;
  bool prefix = false;
  // The windows it answers; any other window is answered 404 "not found" before the body is
  // read. Empty: every window.
  std::vector<std::string> windows;
  // POST: the largest body, and the text of the 413 that refuses a larger one.
  std::size_t bodyLimit = 0;
  std::string tooLargeText;
  std::function<PageReply(const PageRequest&)> handle;
};

// A custom URI scheme of the windows ("promo", "vorn-print"). The server serves it too, to
// GET requests whose path begins with `routePrefix` ("/promo/", "/vorn-print"); the handler
// then sees the path after "/" + name.
struct UriScheme {
  std::string name;
  std::string routePrefix;
  // label: the window that asked (empty when that view is already gone); path: the request
  // path without its query.
  std::function<PageReply(const std::string& label, const std::string& path)> serve;
};

}  // namespace vorn::host
