// The shop's choice of how bills look, as the invoice template and document colour pages
// edit it: the template draft (template, hidden list, colour and the print options of bills)
// read from the organization and its settings, and the checks a draft passes before it is
// previewed or saved. Runs on the data worker thread inside the caller's read or write.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "data/operation_context.hpp"

namespace vorn::areas::printing {

// The print options of bills among the shop's settings, in the order the page shows them.
const std::vector<std::string>& billPrintSettings();

// [{id, label}] in picker order: Template 1 and 2 first, then the storage order.
nlohmann::json templatePicker();

// The saved draft: {template, hidden, invoiceTheme, billBlackWhite, and the print options}.
nlohmann::json savedTemplateDraft(data::OperationContext& ctx);

// A draft's look, checked: "organization.invalid_template" (empty or unknown),
// "organization.invalid_theme" (not # and six hexadecimal digits) or
// "organization.invalid_section" (an unknown hidden entry). A hidden entry named twice is kept once.
struct BillLook {
  std::string templateId;
  std::string theme;  // lower case
  bool blackWhite = false;
  std::vector<std::string> hidden;
};
BillLook checkedLook(const std::string& templateId, const std::string& theme, bool blackWhite,
                     const std::vector<std::string>& hidden);

// The colour as stored: {invoiceTheme, billBlackWhite, follows, effective, followColor}.
nlohmann::json colourState(data::OperationContext& ctx);

}  // namespace vorn::areas::printing
