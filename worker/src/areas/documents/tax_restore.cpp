// taxRestore: brings an archived tax back unless an active tax has taken its name.
#include "areas/documents/operations.generated.hpp"
#include "areas/documents/taxes.hpp"
#include "data/domain_error.hpp"
#include "data/values_text.hpp"

namespace vorn::areas::documents {

using nlohmann::json;

// Clears a tax's archive mark once no other active tax of the shop holds its name, compared
// trimmed and in lower case. The name check has to come before the update, since an archived tax
// does not reserve its name.
void taxRestore(data::Database& db, const std::string& orgId, std::int64_t now, const std::string& id) {
  auto tax = db.get("SELECT name FROM tax WHERE org_id = ?1 AND id = ?2", orgId, id);
  if (!tax) throw data::DomainError("tax.not_found", "Tax " + id + " not found");
  const std::string name = tax->get<std::string>(0);
  // Leaving out the tax's own id lets an already active tax pass; it is then updated as well and
  // its version rises.
  if (db.get("SELECT 1 FROM tax WHERE org_id = ?1 AND archived_at IS NULL AND id <> ?2 "
             "AND lower(trim(name)) = lower(trim(?3))",
             orgId, id, name)) {
    throw data::DomainError("tax.duplicate_name", "An active tax named " + data::quoted(name) + " already exists");
  }
  db.run("UPDATE tax SET archived_at = NULL, updated_at = ?3, version = version + 1 WHERE org_id = ?1 AND id = ?2",
         orgId, id, now);
}

nlohmann::json taxRestore(Ctx& ctx, const TaxRestoreArgs& args) {
  taxRestore(ctx.db(), ctx.orgId(), ctx.now(), args.id);
  return nullptr;
}

}  // namespace vorn::areas::documents
