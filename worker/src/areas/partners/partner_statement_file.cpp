// partnerStatementFile: the statement of all time as the printable page and the older
// Excel page, with the name the files are saved under.
#include "areas/partners/operations.generated.hpp"
#include "areas/partners/statement.hpp"
#include "areas/reports/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::partners {

using nlohmann::json;

json partnerStatementFile(Ctx& ctx, const PartnerStatementFileArgs& args) {
  const json partner = partnerRow(ctx, args.id);
  if (partner.is_null())
    throw data::DomainError("partner.not_found", "This partner no longer exists.");
  const data::ReportDoc doc = statementDoc(partner["name"], partnerAccount(ctx, partner["id"]));
  const auto brand = reports::shopBrand(ctx);
  return {{"html", reports::reportHtml(doc, brand)},
          {"excel", reports::reportHtml(doc, brand, false, true)},
          {"fileBase", reports::reportFileBase(doc.title, ctx.now())}};
}

}  // namespace vorn::areas::partners
