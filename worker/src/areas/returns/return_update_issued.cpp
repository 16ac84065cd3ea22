// returnUpdateIssued: an issued return or derived delivery note changed in place, its
// quantities checked against what other documents took (its own left out).
#include "areas/payments/services.hpp"
#include "areas/returns/operations.generated.hpp"
#include "areas/returns/return_rules.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::returns {

using nlohmann::json;

json returnUpdateIssued(Ctx& ctx, const ReturnUpdateIssuedArgs& args) {
  const StoredForm form = storedForm(ctx, args.id, nullptr);
  ctx.requirePermission(documents::permissionFor(form.kind->type, documents::DocAction::kEditIssued));
  if (form.status == "void") throw data::DomainError("document.void_immutable", "A void document cannot be changed");
  if (form.status != "issued") throw data::DomainError("document.not_issued", "The document is not issued");
  payments::updateIssuedDocument(ctx, args.id, formInput(ctx, form, args.input), args.version);
  return nullptr;
}

}  // namespace vorn::areas::returns
