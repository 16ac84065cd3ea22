// A tiny HTTP/1.0 server on 127.0.0.1 for the desktop-layer tests: serves fixed pages by path
// and records every path it was asked for. One thread per connection answers one
// request (WebKit opens spare connections that may never send one); the page
// table is fixed before start, the record is locked.
#pragma once

#include "loopback_acceptor.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vorn::platform::testsupport {

struct TestPage {
  // Not explicit, so a page table can give a page as just a braced body; the headers are extra
  // ones, sent beside those the server writes itself.
  TestPage(std::string body, std::vector<std::pair<std::string, std::string>> headers = {})
      : body(std::move(body)), headers(std::move(headers)) {}
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string contentType = "text/html; charset=utf-8";
};

using TestPages = std::map<std::string, TestPage>;

class TestHttpServer {
 public:
  explicit TestHttpServer(TestPages pages) : pages_(std::move(pages)) {
    // Started in the constructor body, when the page table, the lock and the record already exist,
    // because a connection may call answer() from here on.
    acceptor_.start([this](int client) { answer(client); });
  }

  // Stopped before the members go, since connection threads use the pages, the lock and the
  // record.
  ~TestHttpServer() { acceptor_.stop(); }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(acceptor_.port()); }

  std::vector<std::string> requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
  }

 private:
  void answer(int client) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      // The poll has no time limit, so the wake descriptor is what ends the wait on a connection
      // that never sends a request.
      pollfd fds[2] = {{client, POLLIN, 0}, {acceptor_.wakeFd(), POLLIN, 0}};
      if (::poll(fds, 2, -1) <= 0 || fds[1].revents) return;
      ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<size_t>(n));
    }
    // For "GET /page HTTP/1.0" the first space is at 3, so start is 4 and the next space at 9
    // gives the five characters "/page". A query would stay part of the path.
    auto start = request.find(' ') + 1;
    std::string path = request.substr(start, request.find(' ', start) - start);
    {
      std::lock_guard lock(mutex_);
      // Recorded before the lookup and the reply, so unknown paths count too and a test that has
      // seen the page finds its path here.
      requested_.push_back(path);
    }
    auto it = pages_.find(path);
    std::string response;
    if (it == pages_.end()) {
      response = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else {
      response = "HTTP/1.0 200 OK\r\nContent-Type: " + it->second.contentType +
                 "\r\nContent-Length: " + std::to_string(it->second.body.size()) +
                 "\r\nCache-Control: no-store\r\nConnection: close\r\n";
      for (const auto& [name, value] : it->second.headers) response += name + ": " + value + "\r\n";
      response += "\r\n" + it->second.body;
    }
    const char* p = response.data();
    size_t left = response.size();
    while (left > 0) {
      // send may take only part of the data, hence the loop; MSG_NOSIGNAL turns a closed
      // connection into an error instead of a signal that would end the test program.
      ssize_t n = ::send(client, p, left, MSG_NOSIGNAL);
      if (n <= 0) return;
      p += n;
      left -= static_cast<size_t>(n);
    }
  }

  TestPages pages_;
  mutable std::mutex mutex_;
  std::vector<std::string> requested_;
  ::vorn::testsupport::LoopbackAcceptor acceptor_;
};

}  // namespace vorn::platform::testsupport
