// buildSell: a draft invoice of a build, with the serial numbers of its parts; the user adds
// payments and issues it in the document pages.
#include "areas/builds/build_documents.hpp"
#include "areas/builds/operations.generated.hpp"

namespace vorn::areas::builds {

nlohmann::json buildSell(Ctx& ctx, const BuildSellArgs& args) {
  const MadeDocument made = makeDocumentFromBuild(ctx, args.id, "invoice", args.partyId, args.serialPicks);
  return {{"documentId", made.id}};
}

}  // namespace vorn::areas::builds
