/*
 * Converts the name set to and from its JSON file; nothing is cached, so each load reads the file
 * again.
 */
#include "online/sent_register.hpp"

#include <nlohmann/json.hpp>

#include "core/atomic_file.hpp"

namespace vorn::host::online {

std::set<std::string> SentRegister::load() const {
  std::string text;
  if (readWholeFile(file_, text)) return {};
  // With exceptions off, broken JSON yields a discarded value, which is no array.
  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_array()) return {};
  std::set<std::string> names;
  for (const auto& v : parsed) {
    if (!v.is_string()) return {};
    names.insert(v.get<std::string>());
  }
  return names;
}

void SentRegister::save(const std::set<std::string>& names) const {
  (void)writeFileAtomic(file_, nlohmann::json(names).dump());
}

}  // namespace vorn::host::online
