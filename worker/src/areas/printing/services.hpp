// What other areas use of the printing area: a bill by its id as the model, as a page and as
// roll blocks, for the flows that print or share bills beside their own work. Runs on the
// data worker thread inside the caller's read; an unknown id fails as the operations do.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "data/money.hpp"

#include "data/operation_context.hpp"

namespace vorn::areas::printing {

// {html, fileTitle, fileBase} of a document id or a payment key ("v:…", "p:…").
nlohmann::json billPage(data::OperationContext& ctx, const std::string& id);
// The roll block list of the same bill.
nlohmann::json billRoll(data::OperationContext& ctx, const std::string& id);

// The shop as the bill pages head it, for other papers in the bill look (the payslip): the
// name and the lines under it (trimmed), the logo's picture address (empty for none) and the
// bill colour.
struct BillShop {
  std::string name;
  std::vector<std::string> lines;
  std::string logo;
  std::string accent;
};
BillShop billShop(data::OperationContext& ctx);

// An amount in words by the shop's word settings (amountWordFormat, amountWordMajor,
// amountWordMinor), with the caller's units where the shop set none.
std::string shopAmountInWords(data::OperationContext& ctx, data::Money minor, const std::string& defaultMajor,
                              const std::string& defaultMinor);

// The bill pages' escaping of text and attribute values: &, <, > and ".
std::string escapeBillText(std::string_view text);

// --- PC builds ---------------------------------------------------------------------------

// A build's bill ("b:" and the build id) is the estimate the build would make. Builds use
// this area, so the builds area fills this at every attach: it writes that estimate as a
// draft in the caller's transaction and answers its id; the bill model reads it inside a
// savepoint and rolls it back, so printing the preview writes nothing.
struct BuildBillHooks {
  std::string (*buildEstimateDraft)(data::OperationContext& ctx, const std::string& buildId) = nullptr;
};
void fillBuildBillHooks(const BuildBillHooks& hooks);

}  // namespace vorn::areas::printing
