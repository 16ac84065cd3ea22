// The argument readers the editor's operations share. Worker thread only.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "areas/editor/services.hpp"

namespace vorn::areas::editor {

// A value that may be missing, as JSON (null when it is).
template <class T>
nlohmann::json orNull(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json();
}

// The ids of a JSON list of texts (anything else is skipped).
std::vector<std::string> idList(const nlohmann::json& value);
// A text argument, "" when absent or not text.
std::string textArg(const nlohmann::json& args, const char* key);
// A limit argument within 1..max, `fallback` when absent or not a number.
int limitArg(const nlohmann::json& args, int fallback, int max);

}  // namespace vorn::areas::editor
