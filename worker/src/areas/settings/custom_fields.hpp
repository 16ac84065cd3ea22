// The shop's custom fields (`custom_field`): up to five labels of at most 40 characters per
// scope ("invoice" or "item"), unique without regard to letter case. Worker thread only.
#pragma once

#include <string>

#include "data/operation_context.hpp"

namespace vorn::areas::settings {

// Adds (empty id) or renames a custom field after its checks; a scope other than "item" is
// "invoice", and an existing field keeps its own.
void writeCustomField(data::OperationContext& ctx, const std::string& id, const std::string& label,
                      const std::string& scope);

}  // namespace vorn::areas::settings
