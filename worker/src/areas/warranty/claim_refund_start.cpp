// claimRefundStart: what refunding an open claim needs next. A part of a sold build goes
// through the build's own return; a sold line through a draft sales return of it (one the
// invoice already has for that line, else a new one of one unit); a whole build's claim to
// the invoice, where the user chooses what comes back.
#include "areas/returns/services.hpp"
#include "areas/warranty/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::warranty {

using data::DomainError;
using Opt = std::optional<std::string>;

nlohmann::json claimRefundStart(Ctx& ctx, const ClaimRefundStartArgs& args) {
  auto& db = ctx.db();
  auto claim = db.get("SELECT build_id, document_id, document_line_id, serial_id, outcome, cover_id "
                      "FROM warranty_claim WHERE id = ?1 AND org_id = ?2",
                      args.id, ctx.orgId());
  if (!claim) throw DomainError("claim.not_found", "This claim no longer exists");
  if (claim->get<std::string>(4) != "open") throw DomainError("claim.closed", "This claim is already closed");
  const Opt buildId = claim->get<Opt>(0), documentId = claim->get<Opt>(1), lineId = claim->get<Opt>(2);
  // The unit the cover holds now (a replacement moves it), else the one claimed.
  Opt serialId = claim->get<Opt>(3);
  if (auto coverId = claim->get<Opt>(5)) {
    if (auto cover = db.get("SELECT serial_id FROM warranty_cover WHERE id = ?1", *coverId)) {
      serialId = cover->get<Opt>(0);
    }
  }
  if (buildId && lineId) {
    return {{"kind", "build"}, {"buildId", *buildId}, {"lineId", *lineId}, {"serialId", serialId ? nlohmann::json(*serialId) : nullptr}};
  }
  if (lineId && documentId) {
    if (auto draft = db.get("SELECT d.id FROM document d JOIN document_line l ON l.document_id = d.id "
                            "WHERE d.org_id = ?1 AND d.type = 'sales_return' AND d.status = 'draft' "
                            "AND d.deleted_at IS NULL AND d.source_document_id = ?2 AND l.source_line_id = ?3 "
                            "ORDER BY d.created_at DESC, d.id DESC LIMIT 1",
                            ctx.orgId(), *documentId, *lineId)) {
      return {{"kind", "draft"}, {"id", draft->get<std::string>(0)}};
    }
    returns::ReturnedLine line;
    line.sourceLineId = *lineId;
    line.qty = 1000;
    if (serialId) line.serialIds.push_back(*serialId);
    return {{"kind", "draft"}, {"id", returns::createReturnFromSource(ctx, *documentId, {line})}};
  }
  if (documentId) return {{"kind", "choose"}, {"documentId", *documentId}};
  throw DomainError("claim.return_mismatch", "This claim has nothing a return could take back");
}

}  // namespace vorn::areas::warranty
