// partyStatementFile: the statement as the printable page and the older Excel page, with the
// name the files are saved under.
#include "areas/parties/operations.generated.hpp"
#include "areas/parties/party_records.hpp"
#include "areas/parties/statement_rows.hpp"
#include "areas/reports/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

json partyStatementFile(Ctx& ctx, const PartyStatementFileArgs& args) {
  const auto [from, to] = args.range ? statementRange(args.range->from, args.range->to)
                                     : statementRange(std::nullopt, std::nullopt);
  const json party = partyRow(ctx, args.id);
  if (party.is_null() || party["kind"] != args.kind)
    throw data::DomainError("party.not_found", "This record no longer exists.");
  const data::ReportDoc doc = statementDoc(partyStatementOf(ctx, party, from, to));
  const auto brand = reports::shopBrand(ctx);
  return {{"html", reports::reportHtml(doc, brand)},
          {"excel", reports::reportHtml(doc, brand, false, true)},
          {"fileBase", reports::reportFileBase(doc.title, ctx.now())}};
}

}  // namespace vorn::areas::parties
