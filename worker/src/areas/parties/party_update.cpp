/*
 * Passes the patch's given fields to updateParty, or an empty object when the request has no
 * patch.
 */
#include "areas/parties/operations.generated.hpp"
#include "areas/parties/party_records.hpp"
#include "areas/parties/services.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

json partyUpdate(Ctx& ctx, const PartyUpdateArgs& args) {
  return updateParty(ctx, args.id, args.patch ? givenFields(*args.patch) : json::object());
}

}  // namespace vorn::areas::parties
