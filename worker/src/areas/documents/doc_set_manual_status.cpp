// docSetManualStatus: marks an issued estimate expired or invoiced, or an order fulfilled or
// back to none, by hand.
#include <algorithm>

#include "areas/documents/doc_kinds.hpp"
#include "areas/documents/operations.generated.hpp"
#include "areas/documents/source_lines.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::documents {

using data::DomainError;
using nlohmann::json;

json docSetManualStatus(Ctx& ctx, const DocSetManualStatusArgs& args) {
  const data::Row doc = sourceDocument(ctx, args.id);
  const DocKind& kind = kindOf(doc.get<std::string>("type"));
  const std::string title(kind.title);
  if (kind.manualStatuses.empty()) {
    throw DomainError("document.manual_status_invalid", "A " + title + " has no status to mark");
  }
  // Marking changes an issued document, so it needs what editing one of its kind needs.
  ctx.requirePermission(permissionFor(kind.type, DocAction::kEditIssued));
  if (doc.get<std::string>("status") != "issued") {
    throw DomainError("document.not_issued",
                      doc.get<std::optional<std::string>>("number").value_or(doc.get<std::string>("id")) +
                          " is not issued");
  }
  const std::optional<std::string>& status = args.status;
  const bool known =
      status && std::find(kind.manualStatuses.begin(), kind.manualStatuses.end(), *status) != kind.manualStatuses.end();
  // An estimate's progress always ends somewhere; an order may go back to following its
  // invoices.
  if (!status ? kind.type == "estimate" : !known) {
    throw DomainError("document.manual_status_invalid", "A " + title + " cannot be marked " + status.value_or("pending"));
  }
  ctx.db().run("UPDATE document SET manual_status = ?1, updated_at = ?2, version = version + 1 WHERE id = ?3",
               status ? data::Param(*status) : data::Param(nullptr),
               ctx.now(), doc.get<std::string>("id"));
  return nullptr;
}

}  // namespace vorn::areas::documents
