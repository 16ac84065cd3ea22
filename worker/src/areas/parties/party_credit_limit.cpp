#include "areas/parties/operations.generated.hpp"
#include "areas/parties/services.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

// An update of the credit limit alone, with its check.
json partyCreditLimit(Ctx& ctx, const PartyCreditLimitArgs& args) {
  updateParty(ctx, args.id, {{"creditLimit", args.creditLimit}});
  return nullptr;
}

}  // namespace vorn::areas::parties
