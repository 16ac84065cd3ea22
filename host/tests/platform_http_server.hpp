// A tiny HTTP/1.0 server on 127.0.0.1 for the desktop-layer tests: serves fixed pages by path
// and records every path it was asked for. One thread accepts, one thread per connection
// answers one request (WebKit opens spare connections that may never send one); the page
// table is fixed before start, the record is locked.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vorn::platform::testsupport {

struct TestPage {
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
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("test server cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { serve(); });
  }

  ~TestHttpServer() {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
    thread_.join();
    for (auto& t : connections_) t.join();
    ::close(listener_);
    ::close(wake_);
  }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::vector<std::string> requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
  }

 private:
  void serve() {
    for (;;) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 || fds[1].revents) return;
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      connections_.emplace_back([this, client] {
        answer(client);
        ::close(client);
      });
    }
  }

  void answer(int client) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd fds[2] = {{client, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (::poll(fds, 2, -1) <= 0 || fds[1].revents) return;
      ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<size_t>(n));
    }
    auto start = request.find(' ') + 1;
    std::string path = request.substr(start, request.find(' ', start) - start);
    {
      std::lock_guard lock(mutex_);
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
      ssize_t n = ::send(client, p, left, MSG_NOSIGNAL);
      if (n <= 0) return;
      p += n;
      left -= static_cast<size_t>(n);
    }
  }

  TestPages pages_;
  int listener_ = -1;
  int wake_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::vector<std::thread> connections_;  // only the accepting thread adds to it
  mutable std::mutex mutex_;
  std::vector<std::string> requested_;
};

}  // namespace vorn::platform::testsupport
