// createDraft: a new draft document with its lines and totals.
#include "areas/documents/doc_kinds.hpp"
#include "areas/documents/drafts.hpp"
#include "areas/documents/operations.generated.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::documents {

using nlohmann::json;

std::string createDraftDocument(data::OperationContext& ctx, const DraftInput& value) {
  DocumentInput input = documentInputOf(value);
  ctx.requirePermission(permissionFor(kindOf(input.type).type, DocAction::kSaveDraft));
  const DocumentTotals totals = checkAndTotal(ctx, input, nullptr);
  const StoredHeader header = storedHeader(input);
  const std::optional<std::string> by = ctx.currentStaffId();

  const std::string id = data::newId();
  ctx.db().run(
      "INSERT INTO document (id, org_id, type, status, party_id, issue_date, due_date, is_pos, subtotal, "
      "discount_total, taxable_total, inclusive_tax_total, exclusive_tax_total, withholding_total, shipping, "
      "adjustment, total, discount_level, discount_kind, discount_value, note, terms, head_note, foot_note, "
      "custom_values, signature, images, image_show_on_pdf, image_size, image_description, ship_to, "
      "hide_ship_to, planned_number, source_document_id, created_by, created_at, updated_at) VALUES (@id, "
      "@org, @type, 'draft', @party, @issue, @due, @pos, @subtotal, @discount, @taxable, @inclusive, "
      "@exclusive, @withholding, @shipping, @adjustment, @total, @level, @dkind, @dvalue, @note, @terms, "
      "@head, @foot, @custom, @signature, @images, @show, @size, @description, @shipTo, @hideShipTo, "
      "@planned, @source, @by, @now, @now)",
      documentRowParams(ctx, id, input, totals, header, by));
  writeLines(ctx, id, input, totals);
  return id;
}

data::Money draftTotal(data::OperationContext& ctx, const DraftInput& value) {
  const DocumentInput input = documentInputOf(value);
  return checkAndTotal(ctx, input, nullptr).total;
}

json createDraft(Ctx& ctx, const CreateDraftArgs& args) {
  // The permission depends on the kind (purchase kinds: purchases.manage, else
  // sales.create); createDraftDocument checks it itself. A command runs inside one
  // transaction already; a savepoint of its own would only copy every page the save touches
  // into the savepoint's journal.
  return createDraftDocument(ctx, args.input);
}

}  // namespace vorn::areas::documents
