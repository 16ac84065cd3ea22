// returnSaveDraft: a draft return or derived delivery note saved again, its quantities
// checked against what other documents took; answers the version the page saves with next.
#include "areas/returns/operations.generated.hpp"
#include "areas/returns/return_rules.hpp"

namespace vorn::areas::returns {

using nlohmann::json;

json returnSaveDraft(Ctx& ctx, const ReturnSaveDraftArgs& args) {
  const StoredForm form = storedForm(ctx, args.id, nullptr);
  ctx.requirePermission(documents::permissionFor(form.kind->type, documents::DocAction::kSaveDraft));
  documents::updateDraftDocument(ctx, args.id, formInput(ctx, form, args.input), args.version);
  const std::int64_t version =
      ctx.db().get("SELECT version FROM document WHERE id = ?1", args.id)->get<std::int64_t>(0);
  return {{"id", args.id}, {"version", version}};
}

}  // namespace vorn::areas::returns
