// claimOpen: a customer's claim on a cover, the cover claimed and the history begun.
#include "areas/inventory/services.hpp"
#include "areas/warranty/claims.hpp"
#include "areas/warranty/operations.generated.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::warranty {

using data::DomainError;

nlohmann::json claimOpen(Ctx& ctx, const ClaimOpenArgs& args) {
  auto& db = ctx.db();
  // The join to the invoice brings its status and deletion mark along, since a cover is only as
  // good as the sale behind it.
  auto cover = db.get(
      "SELECT c.status, c.build_id, c.document_id, c.document_line_id, c.end_on, c.product_id, c.serial_id, "
      "c.party_id, d.status, d.deleted_at FROM warranty_cover c JOIN document d ON d.id = c.document_id "
      "WHERE c.id = ?1 AND c.org_id = ?2",
      args.coverId, ctx.orgId());
  if (!cover) throw DomainError("claim.cover_not_found", "This warranty cover no longer exists");
  const std::string issue = trimmed(args.issue);
  if (issue.empty()) throw DomainError("claim.issue_required", "Describe the problem");
  // Without a given date the claim counts as made today.
  const std::string on = args.on.value_or(inventory::todayOf(ctx));
  const std::string status = cover->get<std::string>(0);
  // A cover can be refused though its own status is fine: its invoice must still be issued and not
  // deleted.
  if (status == "void" || cover->get<std::string>(8) != "issued" || !cover->isNull(9)) {
    throw DomainError("claim.cover_void", "This cover is no longer valid");
  }
  if (status == "claimed") throw DomainError("claim.already_open", "This cover already has an open claim");
  const std::string endOn = cover->get<std::string>(4);
  std::optional<std::string> reason;
  // The dates compare as text, so both need a form that sorts by date. A claim on the end day
  // itself passes; from the next day on it needs an override reason. Within the warranty the
  // reason stays null, even if one was sent.
  if (on > endOn) {
    reason = trimmed(args.overrideReason.value_or(""));
    if (reason->empty()) throw DomainError("claim.expired", "The warranty ended on " + endOn);
  }
  std::optional<std::string> notes;
  if (args.notes && !trimmed(*args.notes).empty()) notes = trimmed(*args.notes);

  const std::string id = data::newId();
  // The end date is copied from the cover, so the claim keeps the one it was judged by. The
  // subquery stores null when the cover's serial number has no row any more.
  db.run("INSERT INTO warranty_claim (id, org_id, build_id, document_id, document_line_id, cover_id, cover_end_on, "
         "product_id, serial_id, party_id, claimed_on, issue, outcome, override_reason, notes, created_by, "
         "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
         "(SELECT id FROM product_serial WHERE id = ?9), ?10, ?11, ?12, 'open', ?13, ?14, ?15, ?16, ?16)",
         id, ctx.orgId(), cover->get<std::optional<std::string>>(1), cover->get<std::string>(2),
         cover->get<std::optional<std::string>>(3), args.coverId, endOn, cover->get<std::optional<std::string>>(5),
         cover->get<std::optional<std::string>>(6), cover->get<std::string>(7), on, issue, reason, notes,
         ctx.currentStaffId(), ctx.now());
  // This status is what makes a second claimOpen on the cover fail, until claimResolve sets it
  // back to active.
  db.run("UPDATE warranty_cover SET status = 'claimed', updated_at = ?2 WHERE id = ?1", args.coverId, ctx.now());
  claimEvent(ctx, id, "opened", on, std::nullopt, std::nullopt, issue);
  return {{"id", id}};
}

}  // namespace vorn::areas::warranty
