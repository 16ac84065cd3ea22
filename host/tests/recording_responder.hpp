// A responder for the bridge's tests that keeps what a command answered and counts the answers.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/bridge.hpp"

namespace vorn::host::testing {

class RecordingResponder : public Responder {
 public:
  void json(nlohmann::json v) override { value = std::move(v); ++answers; }
  void bytes(std::string d, std::string) override { data = std::move(d); ++answers; }
  void fail(std::string t) override { failure = std::move(t); ++answers; }
  nlohmann::json value;
  std::string data, failure;
  int answers = 0;
};

}  // namespace vorn::host::testing
