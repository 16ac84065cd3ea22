// The planned items of a project: checked and written by create and update, and the
// project-level steps create shares with the commands (send everything, complete).
#pragma once

#include <optional>
#include <string>

#include "areas/cctv/operations.generated.hpp"
#include "areas/cctv/site.hpp"

namespace vorn::areas::cctv {

// Checks the details and every item ("cctv.name_required", "cctv.party_required",
// "cctv.party_not_found", "cctv.invalid_item", "staff.not_found", "commission.invalid_value",
// "cctv.item_has_moves", "cctv.qty_below_sent") and writes the items of the project.
void savePlan(data::OperationContext& ctx, const std::string& projectId, const CctvProjectInput& input);
// "cctv.name_required", "cctv.party_required", "cctv.party_not_found".
void checkDetails(data::OperationContext& ctx, const CctvProjectInput& input);

// One send entry (the given lines, or everything left to send); answers the entry id.
std::string sendToSite(data::OperationContext& ctx, const std::string& projectId,
                       const std::optional<std::string>& occurredOn, const std::optional<std::string>& note,
                       const std::optional<std::vector<CctvMoveLine>>& lines);
// Completion into an issued invoice; answers its id and number.
std::pair<std::string, std::string> completeProject(data::OperationContext& ctx, const std::string& projectId,
                                                    const std::optional<std::string>& completedOn);

}  // namespace vorn::areas::cctv
