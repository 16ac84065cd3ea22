// returnDiscard: a draft return deleted; with onlyUntouched, only one never saved since it
// was made (the page leaving a fresh return it did not change).
#include "areas/returns/operations.generated.hpp"
#include "areas/returns/return_rules.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::returns {

using nlohmann::json;

json returnDiscard(Ctx& ctx, const ReturnDiscardArgs& args) {
  const StoredForm form = storedForm(ctx, args.id, nullptr);
  ctx.requirePermission(documents::permissionFor(form.kind->type, documents::DocAction::kSaveDraft));
  if (args.onlyUntouched) {
    if (form.status == "draft" && form.version == 1) documents::dropDraftDocument(ctx, args.id);
    return nullptr;
  }
  if (form.status != "draft") throw data::DomainError("document.not_draft", "Only a draft can be discarded");
  documents::dropDraftDocument(ctx, args.id);
  return nullptr;
}

}  // namespace vorn::areas::returns
