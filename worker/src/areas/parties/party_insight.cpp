// partyInsight: what the shop should know about a party as of a day, with its balance over
// the last periods and the display texts of the tab.
#include "areas/parties/insight_figures.hpp"
#include "areas/parties/operations.generated.hpp"
#include "areas/parties/party_records.hpp"
#include "data/dates.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

json partyInsight(Ctx& ctx, const PartyInsightArgs& args) {
  data::parseIsoDate(args.today);
  const json party = partyRow(ctx, args.id);
  if (party.is_null() || party["kind"] != args.kind) return nullptr;
  return partyInsightOf(ctx, party, args.today, args.trend.by, args.trend.count);
}

}  // namespace vorn::areas::parties
