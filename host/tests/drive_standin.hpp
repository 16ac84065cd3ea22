// The cloud drive's stand-in (tests/standin/drive/cli.mjs) as a child process of a test:
// started on a free loopback port, steered through its controls, ended with the object.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "account/http_exchange.hpp"
#include "node_server_child.hpp"

namespace vorn::host::testing {

class DriveStandin {
 public:
  DriveStandin()
      : child_((std::filesystem::path(VORN_STANDIN_CLI).parent_path() / "drive" / "cli.mjs").string()) {}
  DriveStandin(const DriveStandin&) = delete;
  DriveStandin& operator=(const DriveStandin&) = delete;

  // The origin as the program takes it: with its trailing slash.
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(child_.port()) + "/"; }

  nlohmann::json control(const std::string& name,
                         const nlohmann::json& body = nlohmann::json::object()) const {
    account::HttpRequest r;
    r.method = name == "state" ? "GET" : "POST";
    r.url = origin() + "_control/" + name;
    if (r.method == "POST") r.body = body.dump();
    const account::HttpAnswer a = account::exchange(r);
    if (!a.answered || a.status != 200)
      throw std::runtime_error("drive control " + name + " failed");
    return nlohmann::json::parse(a.body);
  }
  void fail(const std::string& answer, const std::string& method = "", const std::string& path = "",
            int times = 1) const {
    nlohmann::json f{{"answer", answer}, {"times", times}};
    if (!method.empty()) f["method"] = method;
    if (!path.empty()) f["path"] = path;
    control("fail", f);
  }
  // The requests seen so far, as "METHOD path" with the content range when one was sent.
  std::vector<std::string> requests() const {
    std::vector<std::string> seen;
    const nlohmann::json state = control("state");
    for (const auto& r : state["requests"]) {
      std::string line = r["method"].get<std::string>() + " " + r["path"].get<std::string>();
      if (r["range"].is_string()) line += " " + r["range"].get<std::string>();
      seen.push_back(std::move(line));
    }
    return seen;
  }

 private:
  NodeServerChild child_;
};

}  // namespace vorn::host::testing
