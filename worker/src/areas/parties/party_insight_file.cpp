// partyInsightFile: the insight's figures and trend as a printable two-column page.
#include "areas/parties/insight_figures.hpp"
#include "areas/parties/operations.generated.hpp"
#include "areas/parties/party_records.hpp"
#include "areas/reports/services.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

json partyInsightFile(Ctx& ctx, const PartyInsightFileArgs& args) {
  // The parsed day is not kept; the call matters only for its check, made before the first read.
  data::parseIsoDate(args.today);
  const json party = partyRow(ctx, args.id);
  // partyRow looks up by id and organization only, so the kind is compared here. partyInsight
  // answers null in the same case.
  if (party.is_null() || party["kind"] != args.kind)
    throw data::DomainError("party.not_found", "This record no longer exists.");
  const data::ReportDoc doc =
      insightDoc(partyInsightOf(ctx, party, args.today, args.trend.by, args.trend.count));
  // The file name takes the current time, not args.today, even when the insight is for another
  // day.
  return {{"html", reports::reportHtml(doc, reports::shopBrand(ctx))},
          {"fileBase", reports::reportFileBase(doc.title, ctx.now())}};
}

}  // namespace vorn::areas::parties
