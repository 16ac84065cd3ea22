// The shop's own names for bill labels (the settings key `fieldLabels`): 40 label keys,
// each with its default label and, where it differs, a base label that also counts as
// unchanged. Worker thread only; the table is constant data.
#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vorn::areas::settings {

struct FieldLabel {
  std::string_view key;
  std::string_view original;  // the label shown by default
  std::string_view base;      // another label that counts as unchanged, or empty
};

inline constexpr std::size_t kFieldLabelMax = 30;

const std::array<FieldLabel, 40>& fieldLabelTable();


// Cuts a text to `max` characters (code points).
std::string cutText(std::string_view text, std::size_t max);

}  // namespace vorn::areas::settings
