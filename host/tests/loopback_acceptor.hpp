// A listening socket on 127.0.0.1 at a free port for the tests' own servers. One thread
// accepts; each connection gets a thread that runs the handler and then closes it. `stop`
// wakes the accepting thread (and any handler polling `wakeFd`) and waits for every thread;
// a server whose handler reads its own members calls it first in its destructor.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace vorn::testsupport {

class LoopbackAcceptor {
 public:
  using Handler = std::function<void(int client)>;

  // Listens at once, so the port is known before anything is served.
  LoopbackAcceptor() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      if (listener_ >= 0) ::close(listener_);
      throw std::runtime_error("test server cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    wake_ = ::eventfd(0, EFD_CLOEXEC);
  }

  LoopbackAcceptor(const LoopbackAcceptor&) = delete;
  LoopbackAcceptor& operator=(const LoopbackAcceptor&) = delete;

  ~LoopbackAcceptor() {
    stop();
    ::close(listener_);
    ::close(wake_);
  }

  void start(Handler handler) {
    handler_ = std::move(handler);
    thread_ = std::thread([this] { acceptAll(); });
  }

  void stop() {
    if (!thread_.joinable()) return;
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
    thread_.join();
    for (auto& t : connections_) t.join();
    connections_.clear();
  }

  std::uint16_t port() const { return port_; }
  int wakeFd() const { return wake_; }
  int accepted() const { return accepted_; }

 private:
  void acceptAll() {
    for (;;) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 || fds[1].revents) return;
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ++accepted_;
      connections_.emplace_back([this, client] {
        handler_(client);
        ::close(client);
      });
    }
  }

  int listener_ = -1;
  int wake_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<int> accepted_{0};
  Handler handler_;
  std::thread thread_;
  std::vector<std::thread> connections_;  // only the accepting thread adds to it
};

}  // namespace vorn::testsupport
