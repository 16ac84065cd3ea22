// What the editor's operations share: the JSON of a value that may be missing and the text
// argument editorLoad reads. Worker thread only.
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

}  // namespace vorn::areas::editor
