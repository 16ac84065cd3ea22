// The pages' local storage, kept by the host: the loopback origin's port changes at every
// start, so the web view's own storage would forget everything. One JSON object of text
// values in a file of the per-application folder, written atomically on every change.
// A managed state of the page_storage feature; thread-safe, shared by the server's threads.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

namespace vorn::host {

class PageStorage {
 public:
  explicit PageStorage(std::filesystem::path file);
  // Every key and its text value.
  nlohmann::json all() const;
  // Sets and removes keys in one write. Values must be texts.
  std::error_code update(const nlohmann::json& set, const std::vector<std::string>& remove);

 private:
  std::filesystem::path file_;
  mutable std::mutex lock_;
  nlohmann::json values_ = nlohmann::json::object();
};

}  // namespace vorn::host
