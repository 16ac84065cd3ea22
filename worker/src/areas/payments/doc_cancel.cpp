// docCancel: the one entry for cancelling and deleting a document from the pages. It
// answers whether it was done or what stands in the way, and with a mode it first reverses
// the document's payments or keeps them as the party's advance.
#include "areas/documents/services.hpp"
#include "areas/payments/operations.generated.hpp"
#include "areas/payments/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::payments {

using data::DomainError;
using nlohmann::json;

nlohmann::json docCancel(Ctx& ctx, const DocCancelArgs& args) {
  auto& db = ctx.db();
  const std::string& id = args.id;
  const std::string& purpose = args.purpose;
  const std::optional<std::string>& mode = args.mode;
  if (purpose != "cancel" && purpose != "delete")
    throw DomainError("document.invalid_input", "Unknown purpose");
  if (mode && *mode != "advance" && *mode != "delete")
    throw DomainError("document.invalid_input", "Unknown mode");

  auto doc = db.get(
      "SELECT type, status FROM document WHERE org_id = ?1 AND id = ?2 AND deleted_at IS NULL",
      ctx.orgId(), id);
  if (!doc) throw DomainError("document.not_found", "Document " + id + " not found");
  const std::string type = doc->get<std::string>(0);
  const std::string status = doc->get<std::string>(1);
  const json done = {{"outcome", "done"}};

  if (status != "issued") {
    if (purpose == "cancel") {
      documents::voidDocument(ctx, id, "Cancelled");
    } else if (status == "void") {
      ctx.requirePermission(documents::permissionFor(type, documents::DocAction::kVoid));
      documents::markDocumentDeleted(ctx, id);
    } else {
      documents::deleteDocument(ctx, id);
    }
    return done;
  }

  // Whoever may not cancel the document learns nothing of what it is tied to.
  ctx.requirePermission(documents::permissionFor(type, documents::DocAction::kVoid));
  const std::vector<documents::VoidBlocker> blockers = documents::findVoidBlockers(ctx, id);
  if (blockers.empty()) {
    if (purpose == "delete") {
      documents::deleteDocument(ctx, id);
    } else {
      documents::voidDocument(ctx, id, "Cancelled");
    }
    return done;
  }
  if (std::any_of(blockers.begin(), blockers.end(),
                  [](const auto& b) { return b.kind == "return"; })) {
    return {{"outcome", "hasReturn"}};
  }
  // Only the document's own payments are reversed here; a refund from a sales return's
  // credit note holds the return like any other dependent record.
  const bool onlyOwnPayments = std::all_of(blockers.begin(), blockers.end(), [&](const auto& b) {
    return b.kind == "payment" &&
           db.get("SELECT 1 FROM payment WHERE id = ?1 AND document_id = ?2", b.id, id);
  });
  if (onlyOwnPayments) {
    if (!mode) return {{"outcome", "askPayments"}};
    if (purpose == "delete") {
      deleteWithPayments(ctx, id, mode);
    } else {
      voidWithPayments(ctx, id, "Cancelled", *mode);
    }
    return done;
  }
  // Each dependent with its id too, so that the page can offer to reverse a credit adjustment.
  json labels = json::array();
  json dependents = json::array();
  for (const auto& blocker : blockers) {
    labels.push_back(blocker.label);
    dependents.push_back({{"kind", blocker.kind}, {"id", blocker.id}, {"label", blocker.label}});
  }
  return {{"outcome", "blocked"}, {"labels", labels}, {"dependents", dependents}};
}

}  // namespace vorn::areas::payments
