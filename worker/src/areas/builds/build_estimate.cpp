// buildEstimate: a draft estimate of a build, for its customer or the walk-in client; parts
// whose picked serial numbers left stock are named so the page can say so.
#include "areas/builds/build_documents.hpp"
#include "areas/builds/operations.generated.hpp"

namespace vorn::areas::builds {

nlohmann::json buildEstimate(Ctx& ctx, const BuildEstimateArgs& args) {
  const MadeDocument made = makeDocumentFromBuild(ctx, args.id, "estimate", std::nullopt, std::nullopt);
  nlohmann::json stale = nlohmann::json::array();
  for (const StalePicks& part : made.stale) stale.push_back({{"partId", part.partId}, {"serials", part.serials}});
  return {{"docId", made.id}, {"stale", stale}};
}

}  // namespace vorn::areas::builds
