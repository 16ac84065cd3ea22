// partyStatement: a party's documents and payments in date order with a running balance, for
// a period or all time, with the same as the report document the tab shows.
#include "areas/parties/operations.generated.hpp"
#include "areas/parties/party_records.hpp"
#include "areas/parties/statement_rows.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

json partyStatement(Ctx& ctx, const PartyStatementArgs& args) {
  const auto [from, to] = args.range ? statementRange(args.range->from, args.range->to)
                                     : statementRange(std::nullopt, std::nullopt);
  const json party = partyRow(ctx, args.id);
  if (party.is_null() || party["kind"] != args.kind) return nullptr;
  const Ledger ledger = partyStatementOf(ctx, party, from, to);
  return {{"statement", statementJson(ledger)}, {"doc", reportDocJson(statementDoc(ledger))}};
}

}  // namespace vorn::areas::parties
