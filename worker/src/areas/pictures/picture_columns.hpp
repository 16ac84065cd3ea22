// The only columns that hold picture references: one reference, or a JSON list of them
// read leniently (unparsable or not-a-list text counts as empty; non-text elements are
// dropped), or such a list kept under `key` of a JSON object (a build's extras). Table and
// column names here are fixed, never taken from input.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::areas {

struct PictureColumn {
  std::string_view table;
  std::string_view column;
  bool list;
  std::string_view key = {};  // the member of a stored object that holds the list
};

inline constexpr PictureColumn kPictureColumns[] = {
    {"organization", "logo_path", false}, {"organization", "signature_path", false},
    {"product", "image_uri", false},      {"payment", "slip_uri", false},
    {"partner_entry", "slip_uri", false}, {"expense", "slip_uri", false},
    {"document", "images", true},         {"repair_job", "photos", true},
    {"pc_build", "extras", true, "images"},
};

// The text elements of a stored picture list (under `key` of a stored object when given).
inline std::vector<std::string> pictureList(std::string_view stored, std::string_view key = {}) {
  std::vector<std::string> out;
  nlohmann::json list = nlohmann::json::parse(stored, nullptr, false);
  if (!key.empty()) {
    if (!list.is_object() || !list.contains(key)) return out;
    list = list[std::string(key)];
  }
  if (!list.is_array()) return out;
  for (const nlohmann::json& element : list) {
    if (element.is_string()) out.push_back(element.get<std::string>());
  }
  return out;
}

}  // namespace vorn::areas
