// What other areas use of the printing area: a bill by its id as the model, as a page and as
// roll blocks, for the flows that print or share bills beside their own work. Runs on the
// data worker thread inside the caller's read; an unknown id fails as the operations do.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "data/operation_context.hpp"

namespace vorn::areas::printing {

// {html, fileTitle, fileBase} of a document id or a payment key ("v:…", "p:…").
nlohmann::json billPage(data::OperationContext& ctx, const std::string& id);
// The roll block list of the same bill.
nlohmann::json billRoll(data::OperationContext& ctx, const std::string& id);

}  // namespace vorn::areas::printing
