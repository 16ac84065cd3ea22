// The integrations' answers as the pages get them: one that breaks the shape fails "server"
// rather than reaching a page half read.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "account/integrations.hpp"

namespace vorn::host::account {
namespace {

using nlohmann::json;

// Checks readIntegration against one well-formed answer and eight broken ones. good builds a fresh
// answer for each use; the tests read it as it is or damage one part first. Its second field has
// no placeholder, which gives the first test a default to look at.
json good() {
  return json::parse(R"({"id": "mail", "name": "E-mail", "status": "connected", "hint": null, "checkedAt": 5,
    "fields": [{"key": "from", "label": "From address", "secret": false, "placeholder": "shop@example.com"},
               {"key": "apiKey", "label": "API key", "secret": true}]})");
}

TEST(Integrations, ReadsAnIntegrationAndFillsAMissingPlaceholder) {
  const json read = readIntegration(good());
  EXPECT_EQ(read["fields"][1], (json{{"key", "apiKey"}, {"label", "API key"}, {"secret", true}, {"placeholder", ""}}));
  EXPECT_EQ(read["status"], "connected");
  EXPECT_EQ(read["checkedAt"], 5);
}

TEST(Integrations, RefusesEveryBrokenShape) {
  const std::vector<std::pair<const char*, std::function<void(json&)>>> cases = {
      {"no-id", [](json& i) { i.erase("id"); }},
      {"empty-name", [](json& i) { i["name"] = ""; }},
      {"unknown-status", [](json& i) { i["status"] = "maybe"; }},
      {"fields-not-a-list", [](json& i) { i["fields"] = json::object(); }},
      {"field-without-key", [](json& i) { i["fields"][0].erase("key"); }},
      {"secret-not-a-flag", [](json& i) { i["fields"][0]["secret"] = "yes"; }},
      {"hint-a-number", [](json& i) { i["hint"] = 3; }},
      {"checked-at-a-text", [](json& i) { i["checkedAt"] = "today"; }},
  };
  // Each case damages its own copy in a single place, so a refusal can be put down to that change,
  // and the id names it in the message.
  for (const auto& [id, breakIt] : cases) {
    json i = good();
    breakIt(i);
    try {
      readIntegration(i);
      // Reached when readIntegration returns instead of throwing; without it a broken shape that
      // is accepted would pass unnoticed.
      ADD_FAILURE() << id << ": read";
    } catch (const ApiError& e) {
      EXPECT_EQ(e.code(), "server") << id;
    }
  }
}

}  // namespace
}  // namespace vorn::host::account
