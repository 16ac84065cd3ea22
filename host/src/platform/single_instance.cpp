// One running copy per per-application folder. The first launch holds an exclusive flock on
// ".instance.lock" for its whole life and listens on ".instance.sock"; a later launch finds
// the lock taken, connects, sends one message (a 4-byte big-endian length and a JSON object
// {"args": [...], "cwd": "..."}) and ends. Only the lock holder ever creates or removes the
// socket file, so a socket file found by the holder is stale and is replaced.

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "desktop.hpp"

namespace vorn::platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kLockName = ".instance.lock";
constexpr const char* kSocketName = ".instance.sock";
// A launch message holds command-line arguments and a folder name; anything bigger is not
// one of ours.
constexpr std::uint32_t kMaxMessage = 1 << 20;
// How long a later launch keeps trying while the running instance is starting or ending.
constexpr auto kRetryFor = std::chrono::milliseconds(2000);
constexpr auto kRetryEvery = std::chrono::milliseconds(50);
// A client that connects but does not send its message in this time is dropped.
constexpr int kReadTimeoutMs = 2000;

[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// sockaddr_un holds at most 107 bytes of path; a longer folder is reached through the
// folder's descriptor in /proc so that deep test or portable folders still work.
struct SocketAddress {
  sockaddr_un addr{};
  socklen_t len = 0;
  Fd dir;  // keeps the /proc path valid while it is used
};

SocketAddress socketAddress(const fs::path& folder) {
  SocketAddress a;
  a.addr.sun_family = AF_UNIX;
  std::string path = (folder / kSocketName).string();
  if (path.size() >= sizeof(a.addr.sun_path)) {
    a.dir = Fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (a.dir.get() < 0) fail("cannot open " + folder.string());
    path = "/proc/self/fd/" + std::to_string(a.dir.get()) + "/" + kSocketName;
  }
  std::memcpy(a.addr.sun_path, path.c_str(), path.size() + 1);
  a.len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return a;
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool readAll(int fd, char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string currentFolder() {
  std::error_code ec;
  auto cwd = fs::current_path(ec);
  return ec ? std::string() : cwd.string();
}

// One attempt to hand this launch to the running instance.
bool sendToRunning(const fs::path& folder, const std::vector<std::string>& args) {
  Fd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (sock.get() < 0) return false;
  SocketAddress address = socketAddress(folder);
  if (::connect(sock.get(), reinterpret_cast<sockaddr*>(&address.addr), address.len) != 0) {
    return false;
  }
  std::string body = nlohmann::json{{"args", args}, {"cwd", currentFolder()}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (body.size() > kMaxMessage) return false;
  std::uint32_t n = static_cast<std::uint32_t>(body.size());
  char header[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                    static_cast<char>(n >> 8), static_cast<char>(n)};
  return writeAll(sock.get(), header, 4) && writeAll(sock.get(), body.data(), body.size());
}

class UnixSingleInstance final : public SingleInstance {
 public:
  UnixSingleInstance(fs::path folder, Fd lock)
      : folder_(std::move(folder)), lock_(std::move(lock)) {
    SocketAddress address = socketAddress(folder_);
    ::unlink(address.addr.sun_path);  // stale: its owner no longer holds the lock
    listener_ = Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener_.get() < 0) fail("cannot create the instance socket");
    if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address.addr), address.len) != 0) {
      fail("cannot bind " + (folder_ / kSocketName).string());
    }
    // Nobody can connect before listen(), so the socket is private before it is reachable.
    if (::chmod(address.addr.sun_path, 0600) != 0 || ::listen(listener_.get(), 16) != 0) {
      int saved = errno;
      ::unlink(address.addr.sun_path);
      errno = saved;
      fail("cannot listen on " + (folder_ / kSocketName).string());
    }
    wake_ = Fd(::eventfd(0, EFD_CLOEXEC));
    if (wake_.get() < 0) fail("cannot create an eventfd");
  }

  ~UnixSingleInstance() override {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_.get(), &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    // Remove the socket while the lock is still held, so no later owner's socket is removed.
    SocketAddress address = socketAddress(folder_);
    ::unlink(address.addr.sun_path);
    listener_.reset();
  }

  void listen(std::function<void(std::vector<std::string>, std::string)> fn) override {
    if (thread_.joinable()) return;
    thread_ = std::thread([this, fn = std::move(fn)] { serve(fn); });
  }

 private:
  void serve(const std::function<void(std::vector<std::string>, std::string)>& fn) {
    for (;;) {
      pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      Fd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (client.get() < 0) continue;
      auto message = readMessage(client.get());
      if (message) fn(std::move(message->first), std::move(message->second));
    }
  }

  static std::optional<std::pair<std::vector<std::string>, std::string>> readMessage(int fd) {
    ucred peer{};
    socklen_t peerLen = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerLen) != 0 || peer.uid != ::getuid()) {
      return std::nullopt;
    }
    timeval timeout{kReadTimeoutMs / 1000, (kReadTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    unsigned char header[4];
    if (!readAll(fd, reinterpret_cast<char*>(header), 4)) return std::nullopt;
    std::uint32_t size = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                         (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
    if (size > kMaxMessage) return std::nullopt;
    std::string body(size, '\0');
    if (!readAll(fd, body.data(), size)) return std::nullopt;
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    auto args = json.find("args");
    auto cwd = json.find("cwd");
    if (args == json.end() || !args->is_array() || cwd == json.end() || !cwd->is_string()) {
      return std::nullopt;
    }
    std::vector<std::string> list;
    for (const auto& a : *args) {
      if (!a.is_string()) return std::nullopt;
      list.push_back(a.get<std::string>());
    }
    return std::make_pair(std::move(list), cwd->get<std::string>());
  }

  fs::path folder_;
  Fd lock_;
  Fd listener_;
  Fd wake_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::acquire(const fs::path& folder,
                                                        const std::vector<std::string>& args) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw std::system_error(ec, "cannot create " + folder.string());
  // Close-on-exec: a browser or re-exec'd copy started by this process must not inherit the
  // lock and keep it after this process ends.
  // Never through a link planted in the folder.
  Fd lockFile(::open((folder / kLockName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (lockFile.get() < 0) {
    if (errno == ELOOP) fail((folder / kLockName).string() + " is a symbolic link; it is never followed");
    fail("cannot open " + (folder / kLockName).string());
  }

  auto deadline = Clock::now() + kRetryFor;
  for (;;) {
    if (::flock(lockFile.get(), LOCK_EX | LOCK_NB) == 0) {
      return std::make_unique<UnixSingleInstance>(folder, std::move(lockFile));
    }
    if (errno != EWOULDBLOCK && errno != EINTR) fail("cannot lock the instance lock file");
    if (sendToRunning(folder, args)) return nullptr;
    // The holder is still starting (no socket yet) or ending (socket gone, lock not yet
    // released): try both again shortly, then give up without opening anything.
    if (Clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(kRetryEvery);
  }
}

}  // namespace vorn::platform
