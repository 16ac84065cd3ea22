// The hosted API's stand-in (tests/standin/cli.mjs) as a child process of a test: started on a
// free loopback port, steered through its controls, ended with the object. Also a browser for
// sign-ins: it follows an authorization address's redirects to the listener on this PC.
#pragma once

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "account/http_exchange.hpp"
#include "node_server_child.hpp"

namespace vorn::host::testing {

class Standin {
 public:
  Standin() : child_(VORN_STANDIN_CLI) {}
  Standin(const Standin&) = delete;
  Standin& operator=(const Standin&) = delete;

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(child_.port()); }
  int port() const { return child_.port(); }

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
  NodeServerChild child_;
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
