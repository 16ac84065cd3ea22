#include "areas/parties/operations.generated.hpp"
#include "areas/parties/services.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

json partyUpdate(Ctx& ctx, const Args& args) {
  return updateParty(ctx, args.at("id").get<std::string>(), args.value("patch", json::object()));
}

}  // namespace vorn::areas::parties
