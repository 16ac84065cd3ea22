// The hosted API's stand-in (tests/standin/cli.mjs) as a child process of a test: started on a
// free loopback port, steered through its controls, ended with the object. Also a browser for
// sign-ins: it follows an authorization address's redirects to the listener on this PC.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "account/http_exchange.hpp"

namespace vorn::host::testing {

class Standin {
 public:
  Standin() {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::execl(VORN_NODE_PROGRAM, VORN_NODE_PROGRAM, VORN_STANDIN_CLI, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out[0]);
    if (line.empty()) throw std::runtime_error("the stand-in did not start");
    port_ = std::stoi(line);
  }
  ~Standin() {
    ::close(stdin_);
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  Standin(const Standin&) = delete;
  Standin& operator=(const Standin&) = delete;

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  nlohmann::json control(const std::string& name,
                         const nlohmann::json& body = nlohmann::json::object()) const {
    account::HttpRequest r;
    r.method = name == "state" ? "GET" : "POST";
    r.url = origin() + "/_control/" + name;
    if (r.method == "POST") r.body = body.dump();
    const account::HttpAnswer a = account::exchange(r);
    if (!a.answered || a.status != 200) throw std::runtime_error("control " + name + " failed");
    return nlohmann::json::parse(a.body);
  }
  int count(const std::string& methodAndPath) const {
    return control("state")["counts"].value(methodAndPath, 0);
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

// Follows redirects from an authorization address as a browser would, up to the listener's
// page; answers the last answer (the listener's).
inline account::HttpAnswer browse(std::string url) {
  account::HttpAnswer a;
  for (int hop = 0; hop < 5; ++hop) {
    account::HttpRequest r;
    r.url = url;
    r.timeout = std::chrono::milliseconds(5000);
    a = account::exchange(r);
    if (!a.answered || a.status < 300 || a.status > 399 || a.location.empty()) return a;
    url = a.location;
  }
  return a;
}

}  // namespace vorn::host::testing
