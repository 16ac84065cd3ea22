#include "areas/parties/operations.generated.hpp"
#include "areas/parties/services.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

// An update of the credit limit alone, with its check.
json partyCreditLimit(Ctx& ctx, const Args& args) {
  updateParty(ctx, args.at("id").get<std::string>(),
              {{"creditLimit", args.value("creditLimit", json())}});
  return nullptr;
}

}  // namespace vorn::areas::parties
