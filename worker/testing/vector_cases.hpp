// Test support: the shared case files of tests/vectors/, read once each, and the one loop
// that runs a group of cases against a runner. A case holds "id", "args" and either
// "result" or "error" ({code, message}); cases marked "only": "ts" hold inputs only the
// page can carry and are skipped here. Used by the worker's tests only.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "data/domain_error.hpp"

namespace vorn::data {

using VectorRunner = std::function<nlohmann::json(const nlohmann::json& args)>;

// Parses tests/vectors/<file>; the caller keeps the result (normally in a static).
inline nlohmann::json loadVectorFile(const std::string& file) {
  const std::string path = std::string(VORN_VECTORS_DIR) + "/" + file;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  return nlohmann::json::parse(in);
}

inline void runVectorCases(const nlohmann::json& cases, const VectorRunner& run) {
  for (const nlohmann::json& c : cases) {
    if (c.value("only", "") == "ts") continue;
    SCOPED_TRACE(c.at("id").get<std::string>());
    try {
      const nlohmann::json result = run(c.at("args"));
      if (c.contains("error")) {
        ADD_FAILURE() << "expected " << c["error"].dump() << ", got " << result.dump();
      } else {
        EXPECT_EQ(result, c.at("result"));
      }
    } catch (const DomainError& e) {
      if (!c.contains("error")) {
        ADD_FAILURE() << "unexpected " << e.code() << ": " << e.message();
        continue;
      }
      EXPECT_EQ(e.code(), c["error"].at("code").get<std::string>());
      EXPECT_EQ(e.message(), c["error"].at("message").get<std::string>());
    }
  }
}

}  // namespace vorn::data
