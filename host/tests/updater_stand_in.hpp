// The update endpoint's stand-in for the updater's tests: HTTPS on 127.0.0.1 with a
// certificate of a throw-away CA (made with openssl), and releases signed with minisign under
// key pairs made for the run. Serves fixed answers by path; an answer may announce more bytes
// than it sends (a cut download). "@ORIGIN@" in an answer reads as the stand-in's own origin
// (the manifests name releases on it before its port is known). Counts the connections it
// accepted.
// One thread accepts, one thread per connection answers one request; the answers are fixed
// before start.
#pragma once

#include "loopback_acceptor.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vorn::host::testing {

// Runs a shell command for the fixture; a failure ends the test run with what it printed.
inline void shell(const std::string& command) {
  if (std::system(("(" + command + ") >/dev/null 2>&1").c_str()) != 0)
    throw std::runtime_error("fixture command failed: " + command);
}

inline std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string base64(const std::string& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], digits[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {digits[v >> 18], digits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], '='};
  }
  return out;
}

// A CA, a server certificate for 127.0.0.1 signed by it, in `folder`.
struct ThrowAwayCa {
  explicit ThrowAwayCa(const std::filesystem::path& folder)
      : caFile(folder / "ca.pem"), certFile(folder / "server.pem"), keyFile(folder / "server.key") {
    const std::string f = folder.string();
    shell("cd '" + f + "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
          "-keyout ca.key -out ca.pem -days 2 -subj /CN=vorn-test-ca");
    writeText(folder / "san.cnf", "subjectAltName=IP:127.0.0.1\n");
    shell("cd '" + f + "' && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
          "-keyout server.key -out server.csr -subj /CN=127.0.0.1 && "
          "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
          "-out server.pem -days 2 -extfile san.cnf");
  }
  std::filesystem::path caFile, certFile, keyFile;
};

// A minisign key pair made for the run; `pubkey` is how a build carries it (Base64 of the
// public-key file).
struct SigningKey {
  SigningKey(const std::filesystem::path& folder, const std::string& name)
      : pub(folder / (name + ".pub")), sec(folder / (name + ".key")) {
    shell("minisign -G -f -W -p '" + pub.string() + "' -s '" + sec.string() + "'");
    pubkey = base64(readText(pub));
  }
  // Base64 of the .minisig text of `file` signed with this key and `trustedComment`.
  std::string sign(const std::filesystem::path& file, const std::string& trustedComment,
                   bool legacy = false) const {
    const std::filesystem::path sig = file.string() + ".minisig";
    std::filesystem::remove(sig);
    shell("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + sec.string() + "' -m '" +
          file.string() + "' -x '" + sig.string() + "' -t '" + trustedComment + "'");
    return base64(readText(sig));
  }
  std::filesystem::path pub, sec;
  std::string pubkey;
};

struct StandInAnswer {
  StandInAnswer(std::string body = {}, std::optional<std::size_t> announcedLength = std::nullopt)
      : body(std::move(body)), announcedLength(announcedLength) {}
  std::string body;
  std::optional<std::size_t> announcedLength;  // more than body: the connection is cut
  int status = 200;
};

class UpdateStandIn {
 public:
  UpdateStandIn(const ThrowAwayCa& ca, std::map<std::string, StandInAnswer> answers)
      : answers_(std::move(answers)) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_ || SSL_CTX_use_certificate_file(ctx_, ca.certFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, ca.keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("stand-in cannot load its certificate");
    acceptor_.start([this](int client) { answer(client); });
  }

  ~UpdateStandIn() {
    acceptor_.stop();
    SSL_CTX_free(ctx_);
  }

  std::string origin() const { return "https://127.0.0.1:" + std::to_string(acceptor_.port()); }
  int accepted() const { return acceptor_.accepted(); }
  std::vector<std::string> requested() const {
    std::lock_guard g(lock_);
    return requested_;
  }

 private:
  void answer(int client) {
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, client);
    if (SSL_accept(ssl) == 1) {
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      const auto start = request.find(' ') + 1;
      const std::string path = request.substr(start, request.find(' ', start) - start);
      {
        std::lock_guard g(lock_);
        requested_.push_back(path);
      }
      auto it = answers_.find(path);
      std::string response;
      if (it == answers_.end()) {
        response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      } else {
        const StandInAnswer& a = it->second;
        std::string body = a.body;
        for (std::size_t at; (at = body.find("@ORIGIN@")) != std::string::npos;)
          body.replace(at, 8, origin());
        response = "HTTP/1.1 " + std::to_string(a.status) + " X\r\nContent-Length: " +
                   std::to_string(a.announcedLength.value_or(body.size())) +
                   "\r\nConnection: close\r\n\r\n" + body;
      }
      std::size_t sent = 0;
      while (sent < response.size()) {
        int n = SSL_write(ssl, response.data() + sent, static_cast<int>(response.size() - sent));
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
  }

  std::map<std::string, StandInAnswer> answers_;
  SSL_CTX* ctx_ = nullptr;
  mutable std::mutex lock_;
  std::vector<std::string> requested_;
  ::vorn::testsupport::LoopbackAcceptor acceptor_;
};

}  // namespace vorn::host::testing
