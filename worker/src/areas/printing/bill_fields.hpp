// Tolerant reads of the bill model's fields (a missing field or one of another type reads
// as empty) and the date text every bill prints. Shared by the model and its two renderers.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "data/display_format.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::printing {

inline std::string str(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

inline bool on(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return false;
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

inline const nlohmann::json& field(const nlohmann::json& object, const char* key) {
  static const nlohmann::json none;
  if (!object.is_object()) return none;
  auto it = object.find(key);
  return it != object.end() ? *it : none;
}

// An ISO date in the shop's date format; a text that is no date prints as it is.
inline std::string dateText(const std::string& iso) {
  try {
    return data::formatDateText(iso);
  } catch (const data::DomainError&) {
    return iso;
  }
}

}  // namespace vorn::areas::printing
