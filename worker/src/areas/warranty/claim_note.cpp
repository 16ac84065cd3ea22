// claimNote: a note added to a claim's history.
#include "areas/inventory/services.hpp"
#include "areas/warranty/claims.hpp"
#include "areas/warranty/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::warranty {

nlohmann::json claimNote(Ctx& ctx, const ClaimNoteArgs& args) {
  // The organisation is checked here because the update further down finds the claim by id alone.
  if (!ctx.db().get("SELECT 1 FROM warranty_claim WHERE id = ?1 AND org_id = ?2", args.id, ctx.orgId())) {
    throw data::DomainError("claim.not_found", "This claim no longer exists");
  }
  const std::string text = trimmed(args.text);
  if (text.empty()) throw data::DomainError("claim.note_required", "Write a note");
  // Only a trimmed, non-empty text gets this far. The entry is dated today and carries neither a
  // serial nor a document.
  claimEvent(ctx, args.id, "note", inventory::todayOf(ctx), std::nullopt, std::nullopt, text);
  // The claim's outcome stays as it is, so a closed claim takes notes too.
  ctx.db().run("UPDATE warranty_claim SET updated_at = ?2 WHERE id = ?1", args.id, ctx.now());
  return nullptr;
}

}  // namespace vorn::areas::warranty
