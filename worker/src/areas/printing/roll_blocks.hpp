// A bill model (bill_model.hpp) as the block list of a receipt roll, in the shape the host's
// ESC/POS renderer and the page's roll HTML read: one object per block with its `kind`.
// Pure function, safe on any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace vorn::areas::printing {

// What follows the system's name on the credit block: "  |  " and the support telephone
// number the build was made with, or nothing when it was made without one.
std::string creditAfter();

nlohmann::json rollBlocks(const nlohmann::json& model);

// A money text without its "Rs " or "LKR " prefix; a leading "(-) " or "-" is kept.
std::string rollMoney(const std::string& text);

}  // namespace vorn::areas::printing
