// A node server started by a test as its child: `node <script>` on a free loopback port, which
// the script prints as its first line. The server ends with the object (its input closed, then
// SIGTERM).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace vorn::host::testing {

class NodeServerChild {
 public:
  explicit NodeServerChild(const std::string& script) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::execl(VORN_NODE_PROGRAM, VORN_NODE_PROGRAM, script.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out[0]);
    if (line.empty()) throw std::runtime_error(script + " did not start");
    port_ = std::stoi(line);
  }
  ~NodeServerChild() {
    ::close(stdin_);
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  NodeServerChild(const NodeServerChild&) = delete;
  NodeServerChild& operator=(const NodeServerChild&) = delete;

  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

}  // namespace vorn::host::testing
