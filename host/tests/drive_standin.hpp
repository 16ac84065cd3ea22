// The cloud drive's stand-in (tests/standin/drive/cli.mjs) as a child process of a test:
// started on a free loopback port, steered through its controls, ended with the object.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "account/http_exchange.hpp"

namespace vorn::host::testing {

class DriveStandin {
 public:
  DriveStandin() {
    const std::string cli =
        (std::filesystem::path(VORN_STANDIN_CLI).parent_path() / "drive" / "cli.mjs").string();
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::execl(VORN_NODE_PROGRAM, VORN_NODE_PROGRAM, cli.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out[0]);
    if (line.empty()) throw std::runtime_error("the drive's stand-in did not start");
    port_ = std::stoi(line);
  }
  ~DriveStandin() {
    ::close(stdin_);
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  DriveStandin(const DriveStandin&) = delete;
  DriveStandin& operator=(const DriveStandin&) = delete;

  // The origin as the program takes it: with its trailing slash.
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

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
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

}  // namespace vorn::host::testing
