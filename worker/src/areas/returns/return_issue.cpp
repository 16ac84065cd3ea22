// returnIssue: a draft return or derived delivery note saved as the page shows it, then
// issued (a sales return's credit note with it); answers its number.
#include "areas/payments/services.hpp"
#include "areas/returns/operations.generated.hpp"
#include "areas/returns/return_rules.hpp"

namespace vorn::areas::returns {

using nlohmann::json;

json returnIssue(Ctx& ctx, const ReturnIssueArgs& args) {
  const StoredForm form = storedForm(ctx, args.id, nullptr);
  ctx.requirePermission(documents::permissionFor(form.kind->type, documents::DocAction::kIssue));
  documents::updateDraftDocument(ctx, args.id, formInput(ctx, form, args.input), args.version);
  return payments::issueAndRecordPayments(ctx, args.id, std::nullopt, std::nullopt, {});
}

}  // namespace vorn::areas::returns
