// taxArchive: hides a tax from new documents; documents that use it keep it.
#include "areas/documents/operations.generated.hpp"
#include "areas/documents/taxes.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::documents {

using nlohmann::json;

void taxArchive(data::Database& db, const std::string& orgId, std::int64_t now, const std::string& id) {
  const auto changed = db.run(
      "UPDATE tax SET archived_at = ?3, updated_at = ?3, version = version + 1 WHERE org_id = ?1 AND id = ?2",
      orgId, id, now);
  if (changed.changes == 0) throw data::DomainError("tax.not_found", "Tax " + id + " not found");
}

nlohmann::json taxArchive(Ctx& ctx, const TaxArchiveArgs& args) {
  taxArchive(ctx.db(), ctx.orgId(), ctx.now(), args.id);
  return nullptr;
}

}  // namespace vorn::areas::documents
