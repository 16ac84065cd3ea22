// The party list behind partyPage and partyExport: the parties of a kind with their figures,
// filtered by a name search and the archived switch, in one of five orders, read from a
// {pos, id} cursor. Runs on the data worker thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "areas/parties/shapes.generated.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::parties {

struct PartyFilter {
  std::string kind;
  std::string search;  // folded and trimmed; empty for none
  bool archived = false;
  std::string sort;  // orgName, clientName, balance, total, unpaid
};

// From the arguments of partyPage and partyExport; an unknown sort is the default one.
PartyFilter partyFilter(const std::string& kind, const std::optional<std::string>& search,
                        bool archived, const std::optional<std::string>& sort);

// Up to `limit` rows (all without one) after the cursor (none for the start), each the party
// row with `balance`, `unpaid`, `documents` and its `cursor` {pos, id}, and `more`.
nlohmann::json partyList(data::OperationContext& ctx, const PartyFilter& filter,
                         const std::optional<PartyCursor>& after, std::optional<std::int64_t> limit);

}  // namespace vorn::areas::parties
