/*
 * Checks the catalogue lookups and text building against files read at run time and against fixed
 * texts. The catalogue file is compared with the embedded copy, and messages.json supplies the
 * error and fill cases, the error ones each running as a test of their own.
 */
#include "data/messages.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

namespace vorn::data {
namespace {

nlohmann::json readJson(const std::string& path) {
  std::ifstream in(path);
  // EXPECT rather than ASSERT, since ASSERT returns without a value and this function must return
  // one.
  EXPECT_TRUE(in) << path;
  return nlohmann::json::parse(in);
}

TEST(MessageCatalogue, EmbeddedCopyGivesTheFilesTextForEveryKey) {
  const auto file = readJson(std::string(VORN_STRINGS_DIR) + "/catalogue.json");
  // With no entries the loop below would pass without checking a single text.
  ASSERT_FALSE(file.at("errors").empty());
  for (const auto& [key, text] : file.at("errors").items()) {
    EXPECT_EQ(messageText(key), text.get<std::string>()) << key;
  }
  EXPECT_EQ(unexpectedText(), file.at("unexpected").get<std::string>());
  // Compares the whole document, so parts the loop does not visit, such as "ui", must match too.
  EXPECT_EQ(nlohmann::json::parse(catalogueJson()), file);
}

TEST(MessageCatalogue, UnknownKeyAndDefaultOrganization) {
  EXPECT_EQ(messageText("payment.no_such_reason"), "Something went wrong. Please try again.");
  EXPECT_EQ(messageText(""), "Something went wrong. Please try again.");
  // Two keys may carry the same text.
  EXPECT_EQ(messageText("money.division_by_0"), messageText("money.not_integer"));
  EXPECT_EQ(defaultOrganizationName(), "My business");
}

class MessageVectors : public ::testing::TestWithParam<nlohmann::json> {};

TEST_P(MessageVectors, ErrorText) {
  const auto& c = GetParam();
  EXPECT_EQ(errorText(c.at("failure")), c.at("text").get<std::string>()) << c.at("id");
}

std::vector<nlohmann::json> errorTextCases() {
  auto all = readJson(std::string(VORN_VECTORS_DIR) + "/messages.json");
  return all.at("errorText").get<std::vector<nlohmann::json>>();
}

INSTANTIATE_TEST_SUITE_P(Shared, MessageVectors, ::testing::ValuesIn(errorTextCases()),
                         [](const auto& info) {
                           std::string id = info.param.at("id").template get<std::string>();
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // so "a-b" becomes "a_b"; ids must still differ after that.
                           for (char& ch : id)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return id;
                         });

TEST(MessageText, DomainErrorWithDetail) {
  EXPECT_EQ(errorText(DomainError("date.invalid", "Invalid date: 2025-02-31", "2025-02-31")),
            "Enter a valid date: 2025-02-31.");
  // The detail reaches the text; the error's own message, empty here, does not.
  EXPECT_EQ(errorText(DomainError("lock.wrong_pin", "", "2 tries left")),
            "Incorrect PIN: 2 tries left.");
  EXPECT_EQ(errorText(DomainError("date.invalid")), "Enter a valid date.");
  EXPECT_EQ(errorText(DomainError("no.such_key", "x", "detail")),
            "Something went wrong. Please try again.");
}

TEST(MessageText, FillTextSharedCases) {
  auto all = readJson(std::string(VORN_VECTORS_DIR) + "/messages.json");
  for (const auto& c : all.at("fillText")) {
    EXPECT_EQ(fillText(c.at("text").get<std::string>(), c.at("values")),
              c.at("result").get<std::string>())
        << c.at("id");
  }
  // A brace before a space and one that is never closed both stay as written.
  EXPECT_EQ(fillText("{ not a name } and {open", nlohmann::json::object()),
            "{ not a name } and {open");
}

}  // namespace
}  // namespace vorn::data
