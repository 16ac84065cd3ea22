// Shared pieces of the store tests: a fresh folder per test, whole-file reads and writes,
// and a responder that records the one answer of a command.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/command.hpp"
#include "temp_dir.hpp"

namespace vorn::host::testing {

namespace fs = std::filesystem;

using vorn::testing::TempDir;

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The failure text a store call throws, or "" when it succeeds.
inline std::string failureOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const CommandFailure& e) {
    return e.what();
  }
  return "";
}

inline void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

class Recorder : public Responder {
 public:
  void json(nlohmann::json v) override {
    value = std::move(v);
    ++answers;
  }
  void bytes(std::string d, std::string) override {
    data = std::move(d);
    ++answers;
  }
  void fail(std::string t) override {
    failure = std::move(t);
    ++answers;
  }
  nlohmann::json value;
  std::string data, failure;
  int answers = 0;
};

// Points the per-application folder at `folder` for the life of the object.
class AppHome {
 public:
  explicit AppHome(const fs::path& folder) {
    if (const char* old = std::getenv("VORN_POS_HOME")) old_ = old;
    ::setenv("VORN_POS_HOME", folder.c_str(), 1);
  }
  ~AppHome() {
    if (old_.empty())
      ::unsetenv("VORN_POS_HOME");
    else
      ::setenv("VORN_POS_HOME", old_.c_str(), 1);
  }

 private:
  std::string old_;
};

}  // namespace vorn::host::testing
