// A bill model (bill_model.hpp) as one self-contained HTML page in the shop's template and
// colour. Every text and attribute value of the model goes through escapeHtml; the page
// holds no script and no font, only inline styles and the picture references the page side
// turns into data addresses before printing. Pure function, safe on any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace vorn::areas::printing {

std::string renderBillPage(const nlohmann::json& model);

}  // namespace vorn::areas::printing
