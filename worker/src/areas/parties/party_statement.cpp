// partyStatement: a page of a party's documents and payments in date order with their running
// balance, for a period or all time. Each page carries the statement's figures and its report
// frame (title, columns, opening, total and balance rows); its entries carry their report
// cells. A page costs one pass of sums over the party's entries (the figures and the balance
// brought forward to the page) and a walk of the page's own entries.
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
  std::optional<StatementKey> after;
  if (args.after) after = StatementKey{args.after->date, static_cast<int>(args.after->source),
                                      args.after->created, args.after->id};
  data::Money balance = 0;
  const StatementFrame frame =
      statementFrame(ctx, party, from, to, after ? &*after : nullptr, &balance);
  const int limit = static_cast<int>(args.limit);
  std::vector<LedgerEntry> entries =
      statementEntries(ctx, party, from, to, after ? &*after : nullptr, limit + 1, balance);
  const bool more = entries.size() > static_cast<std::size_t>(limit);
  if (more) entries.pop_back();
  json rows = json::array();
  for (const LedgerEntry& e : entries) rows.push_back(entryJson(e));
  data::ReportDoc doc = statementDoc(frame);
  closeStatementDoc(doc, frame);
  return {{"statement", frameJson(frame)},
          {"doc", reportDocJson(doc)},
          {"rows", std::move(rows)},
          {"more", more}};
}

}  // namespace vorn::areas::parties
