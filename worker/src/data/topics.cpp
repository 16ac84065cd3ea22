/*
 * Parses the embedded topic JSON on first use into one static set of lists, from which the public
 * functions answer. Initialisation runs once even when several threads call together; if it
 * throws, the next call tries again.
 */
#include "data/topics.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vorn::data {

std::string_view topicsJson();  // the embedded topics.json

namespace {

// `names` owns the text and both view lists point into its strings, so it must not change once
// `all` is filled.
struct TopicLists {
  std::vector<std::string> names;
  std::vector<std::string_view> all;
  std::vector<std::string_view> documents;
};

const TopicLists& lists() {
  static const TopicLists read = [] {
    const nlohmann::json file = nlohmann::json::parse(topicsJson());
    TopicLists t;
    for (const auto& name : file.at("all")) t.names.push_back(name);
    t.all.assign(t.names.begin(), t.names.end());
    for (const auto& name : file.at("documents")) {
      auto found = std::find(t.names.begin(), t.names.end(), name.get<std::string>());
      if (found == t.names.end()) throw std::logic_error("topics.json: a document topic that is no topic");
      t.documents.push_back(*found);
    }
    return t;
  }();
  return read;
}

}  // namespace

std::span<const std::string_view> allTopics() { return lists().all; }

bool isTopic(std::string_view name) {
  return std::find(lists().all.begin(), lists().all.end(), name) != lists().all.end();
}

std::span<const std::string_view> documentTopics() { return lists().documents; }

}  // namespace vorn::data
