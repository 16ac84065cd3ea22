// An estimate or an invoice made from a build: one draft line per part at the build's spread
// prices, pointing back to the build and its part. Worker thread only, inside the caller's
// transaction; a refusal writes nothing once the caller rolls back.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/operation_context.hpp"

namespace vorn::areas::builds {

struct StalePicks {
  std::string partId;
  std::vector<std::string> serials;  // the serial numbers' texts
};

struct MadeDocument {
  std::string id;
  // Parts whose stored serial picks left stock (an estimate goes on without them).
  std::vector<StalePicks> stale;
};

// `type` is "invoice" or "estimate". Refuses "build.void", "build.already_sold", "build.empty",
// "build.no_customer" (an invoice without a customer), "build.party_not_found",
// "build.part_not_found", "serial.not_tracked", "serial.too_many", "serial.duplicate" and,
// for an invoice, "serial.unavailable".
MadeDocument makeDocumentFromBuild(data::OperationContext& ctx, const std::string& buildId, const std::string& type,
                                   const std::optional<std::string>& partyId,
                                   const std::optional<std::map<std::string, std::vector<std::string>>>& picks);

}  // namespace vorn::areas::builds
