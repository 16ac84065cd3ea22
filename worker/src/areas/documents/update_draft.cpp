// updateDraft: saves a draft again, its header and totals replaced and all its lines
// written anew.
#include "areas/documents/doc_kinds.hpp"
#include "areas/documents/drafts.hpp"
#include "areas/documents/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::documents {

using data::DomainError;
using nlohmann::json;

// Guards against saving over someone else's edit: with version 5 stored, an editor that loaded 4
// is refused. A caller that gives no version skips the check.
void checkLoadedVersion(std::int64_t stored, std::optional<std::int64_t> loaded) {
  if (loaded && *loaded != stored) {
    throw DomainError("document.changed",
                      "This document was changed meanwhile. Open it again to see the changes.");
  }
}

// A missing version and a null one both mean that no check is wanted. A number with a fraction
// part, even 3.0, is refused, since json holds it as a float.
std::optional<std::int64_t> versionArg(const json& args) {
  auto given = args.find("version");
  if (given == args.end() || given->is_null()) return std::nullopt;
  if (!given->is_number_integer()) {
    throw DomainError("document.invalid_input", "The version must be a whole number");
  }
  return given->get<std::int64_t>();
}

// Needs the caller's transaction: the old lines are deleted before the new ones are written, so a
// failure in between must roll back.
void updateDraftDocument(data::OperationContext& ctx, const std::string& id, const DraftInput& value,
                         std::optional<std::int64_t> version) {
  auto stored = ctx.db().get(
      "SELECT type, status, number, party_id, source_document_id, version FROM document "
      "WHERE org_id = ?1 AND id = ?2 AND deleted_at IS NULL",
      ctx.orgId(), id);
  // A deleted document, or one of another organisation, is answered the same way as an unknown id.
  if (!stored) throw DomainError("document.not_found", "Document " + id + " not found");
  if (stored->get<std::string>(1) != "draft") {
    throw DomainError("document.not_draft",
                      stored->get<std::optional<std::string>>(2).value_or(id) + " is not a draft");
  }
  checkLoadedVersion(stored->get<std::int64_t>(5), version);
  DocumentInput input = documentInputOf(value);
  input.type = stored->get<std::string>(0);  // a saved document keeps its kind
  // An input that names no source keeps the stored one, so leaving it out does not detach the
  // draft.
  if (!input.sourceDocumentId) input.sourceDocumentId = stored->get<std::optional<std::string>>(4);
  // The permission depends on the kind, so it is asked only after the stored kind has replaced the
  // one in the input.
  ctx.requirePermission(permissionFor(input.type, DocAction::kSaveDraft));

  // Only a changed party is checked, so an invoice tied to a repair job or CCTV project can still
  // be saved with the same customer.
  if (input.partyId != stored->get<std::string>(3)) {
    if (ctx.db().get("SELECT 1 FROM repair_job WHERE invoice_document_id = ?1", id)) {
      throw DomainError("repair.party_locked", "This invoice belongs to a repair job, so its customer cannot change");
    }
    if (ctx.db().get("SELECT 1 FROM cctv_project WHERE invoice_document_id = ?1", id)) {
      throw DomainError("cctv.party_locked", "This invoice belongs to a CCTV project, so its customer cannot change");
    }
  }
  // Comes before the first delete, so a refusal here is thrown while the old lines are still in
  // place.
  const DocumentTotals totals = checkAndTotal(ctx, input, &id);
  const StoredHeader header = storedHeader(input);
  const std::optional<std::string> by = ctx.currentStaffId();

  ctx.db().run("DELETE FROM document_line WHERE document_id = ?1", id);
  // Type, status and number are not in the list, so the document stays a draft of its kind. The id
  // alone is enough here because the read above matched the organisation. Raising the version
  // makes checkLoadedVersion refuse an editor that still holds the old one.
  ctx.db().run(
      "UPDATE document SET party_id = @party, issue_date = @issue, due_date = @due, is_pos = @pos, "
      "subtotal = @subtotal, discount_total = @discount, taxable_total = @taxable, inclusive_tax_total = "
      "@inclusive, exclusive_tax_total = @exclusive, withholding_total = @withholding, shipping = @shipping, "
      "adjustment = @adjustment, total = @total, discount_level = @level, discount_kind = @dkind, "
      "discount_value = @dvalue, note = @note, terms = @terms, head_note = @head, foot_note = @foot, "
      "custom_values = @custom, signature = @signature, images = @images, image_show_on_pdf = @show, "
      "image_size = @size, image_description = @description, ship_to = @shipTo, hide_ship_to = @hideShipTo, "
      "planned_number = @planned, source_document_id = @source, updated_at = @now, version = version + 1 "
      "WHERE id = @id",
      documentRowParams(ctx, id, input, totals, header, by));
  // Takes the same input and totals as the header, so the lines and the stored sums come from one
  // calculation.
  writeLines(ctx, id, input, totals);
}

json updateDraft(Ctx& ctx, const UpdateDraftArgs& args) {
  // The permission depends on the kind; updateDraftDocument checks it itself, inside the
  // command's own transaction (see createDraft).
  updateDraftDocument(ctx, args.id, args.input, args.version);
  return nullptr;
}

}  // namespace vorn::areas::documents
