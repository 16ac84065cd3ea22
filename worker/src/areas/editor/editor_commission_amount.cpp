// editorCommissionAmount: what a typed commission comes to on the bill being edited.
#include <regex>

#include "areas/documents/services.hpp"
#include "areas/editor/editor_products.hpp"
#include "areas/editor/operations.generated.hpp"
#include "data/collation.hpp"
#include "data/domain_error.hpp"
#include "data/money.hpp"

namespace vorn::areas::editor {

using nlohmann::json;

namespace {

// A percent as typed: digits, then at most two decimals; its basis points, none otherwise.
std::optional<std::int64_t> percentBp(const std::string& text) {
  // Seven digits at most keep std::stoll and the multiplication far from overflow. A sign or a
  // bare "7." does not match.
  static const std::regex shape(R"(([0-9]{1,7})(?:\.([0-9]{1,2}))?)");
  std::smatch match;
  if (!std::regex_match(text, match, shape)) return std::nullopt;
  // Padding makes the decimals hundredths: "7.5" gives "50" and so 750, while "7" has an empty
  // group, gives "00" and so 700.
  std::string decimals = match[2].str();
  while (decimals.size() < 2) decimals += '0';
  return std::stoll(match[1].str()) * 100 + std::stoll(decimals);
}


}  // namespace

// Input that cannot be used, zero included, comes back as valid false with amount 0, so half-typed
// text does not fail the call.
nlohmann::json editorCommissionAmount(Ctx& ctx, const EditorCommissionAmountArgs& args) {
  const std::string value = data::trimText(args.value);
  const data::Money base = documents::commissionBase(documents::commissionDiscounted(ctx), args.totals.subtotal,
                                                    args.totals.discountTotal);
  const json invalid = {{"valid", false}, {"amount", 0}};
  if (args.kind == "percent") {
    const auto bp = percentBp(value);
    if (!bp || *bp <= 0) return invalid;
    return {{"valid", true}, {"amount", documents::commissionAmount("percent", *bp, base)}};
  }
  data::Money amount = 0;
  // parseMoney reports bad text by throwing a DomainError, which is turned into the same invalid
  // answer here.
  try {
    amount = data::parseMoney(value);
  } catch (const data::DomainError&) {
    return invalid;
  }
  if (amount <= 0) return invalid;
  return {{"valid", true}, {"amount", amount}};
}

}  // namespace vorn::areas::editor
