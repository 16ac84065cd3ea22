// The printing tests' real parts: a "network receipt printer" on loopback that records every
// byte of every connection it gets, and a cupsd of the test's own (its own configuration
// folder and socket) with raw queues whose device is that recorder.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.hpp"

namespace vorn::host::testing {

// Accepts connections on 127.0.0.1 and keeps what each one sent, as one document, once the
// sender has closed its side.
class ReceiptRecorder {
 public:
  using Clock = std::chrono::steady_clock;

  ReceiptRecorder() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 8) != 0)
      throw std::runtime_error("recorder: cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~ReceiptRecorder() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }

  // Waits up to `limit` for the n-th document (1-based); empty when it did not come.
  std::optional<std::string> document(std::size_t n, std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock g(lock_);
    if (!changed_.wait_for(g, limit, [&] { return documents_.size() >= n; })) return std::nullopt;
    return documents_[n - 1];
  }
  // When the last byte of the n-th document arrived.
  Clock::time_point lastByteAt(std::size_t n) {
    std::lock_guard g(lock_);
    return lastBytes_.at(n - 1);
  }
  std::size_t count() {
    std::lock_guard g(lock_);
    return documents_.size();
  }

 private:
  void serve() {
    while (!stopping_) {
      int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      std::string bytes;
      Clock::time_point last = Clock::now();
      char buffer[65536];
      for (;;) {
        ssize_t n = ::read(c, buffer, sizeof buffer);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        last = Clock::now();
      }
      ::close(c);
      std::lock_guard g(lock_);
      documents_.push_back(std::move(bytes));
      lastBytes_.push_back(last);
      changed_.notify_all();
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> documents_;
  std::vector<Clock::time_point> lastBytes_;
};

// A cupsd of the test's own, reached through its Unix socket. started() is false when no cupsd
// is installed or it would not start; the tests then fail with that reason.
class CupsServer {
 public:
  CupsServer() {
    root_ = folder_.path();
    // The backends run as the spooler's own user and must reach the spool folder.
    ::chmod(root_.c_str(), 0755);
    for (const char* sub : {"spool", "cache", "state", "tmp", "log", "ppd"}) {
      std::filesystem::create_directories(root_ / sub);
      ::chmod((root_ / sub).c_str(), 0755);
    }
    socket_ = (root_ / "cups.sock").string();
    std::ofstream(root_ / "cupsd.conf") << "Listen " << socket_ << "\n"
                                        << "LogLevel warn\nWebInterface No\nBrowsing No\n"
                                        << "DefaultAuthType None\nJobRetryInterval 1\n"
                                        << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                        << "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                        << "  </Limit>\n</Policy>\n";
    std::ofstream(root_ / "cups-files.conf")
        << "ServerRoot " << root_.string() << "\nRequestRoot " << (root_ / "spool").string()
        << "\nCacheDir " << (root_ / "cache").string() << "\nStateDir " << (root_ / "state").string()
        << "\nTempDir " << (root_ / "tmp").string() << "\nErrorLog " << (root_ / "log/error_log").string()
        << "\nAccessLog " << (root_ / "log/access_log").string()
        << "\nPageLog " << (root_ / "log/page_log").string() << "\nServerBin /usr/lib/cups\n"
        << "DataDir /usr/share/cups\n";
    start();
  }
  ~CupsServer() { stop(); }
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  bool started() const { return pid_ > 0; }
  const std::string& socket() const { return socket_; }

  void start() {
    if (pid_ > 0) return;
    pid_t pid = ::fork();
    if (pid == 0) {
      std::string conf = (root_ / "cupsd.conf").string(), files = (root_ / "cups-files.conf").string();
      ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr);
      ::_exit(127);
    }
    pid_ = pid;
    // Ready once its socket takes a connection.
    for (int i = 0; i < 200; ++i) {
      if (accepts()) return;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    stop();
  }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  // Runs lpadmin (or another CUPS client) against this server; its exit status.
  int client(const std::string& arguments) const {
    std::string command = "CUPS_SERVER='" + socket_ + "' " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str());
  }
  // A raw queue whose device is the recorder.
  bool addRawQueue(const std::string& name, int port) const {
    return client("/usr/sbin/lpadmin -p '" + name + "' -E -v socket://127.0.0.1:" + std::to_string(port)) == 0;
  }

 private:
  bool accepts() const {
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    socket_.copy(addr.sun_path, sizeof addr.sun_path - 1);
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(s);
    return ok;
  }

  vorn::testing::TempDir folder_;
  std::filesystem::path root_;
  std::string socket_;
  pid_t pid_ = -1;
};

}  // namespace vorn::host::testing
