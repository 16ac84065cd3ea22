/*
 * Loads the text values from the file once, then serves reads from memory. An update changes a
 * copy, writes it to the file and only then replaces the values in memory, so a failed write
 * leaves memory as it was. One mutex covers reads and updates.
 */
#include "page_storage/page_storage.hpp"

#include <fstream>
#include <sstream>

#include "core/atomic_file.hpp"

namespace vorn::host {

PageStorage::PageStorage(std::filesystem::path file) : file_(std::move(file)) {
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;
  std::stringstream ss;
  ss << in.rdbuf();
  auto parsed = nlohmann::json::parse(ss.str(), nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return;  // an unreadable file starts empty; it is replaced on the next write
  for (auto& [k, v] : parsed.items())
    if (v.is_string()) values_[k] = v;
}

nlohmann::json PageStorage::all() const {
  std::lock_guard g(lock_);
  return values_;
}

std::error_code PageStorage::update(const nlohmann::json& set, const std::vector<std::string>& remove) {
  std::lock_guard g(lock_);
  nlohmann::json next = values_;
  if (set.is_object())
    for (auto& [k, v] : set.items()) next[k] = v;
  // Removal comes after setting, so a key named in both ends up absent.
  for (const auto& k : remove) next.erase(k);
  if (auto ec = writeFileAtomic(file_, next.dump(), 0600)) return ec;
  values_ = std::move(next);
  return {};
}

}  // namespace vorn::host
