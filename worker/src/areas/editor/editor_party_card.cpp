/*
 * Looks up one party by id within the caller's organisation and answers its contact fields as
 * JSON, the SQL aliases supplying camelCase names, or null when nothing matches.
 */
#include "areas/editor/editor_products.hpp"
#include "areas/editor/operations.generated.hpp"

namespace vorn::areas::editor {

using nlohmann::json;

nlohmann::json editorPartyCard(Ctx& ctx, const EditorPartyCardArgs& args) {
  auto row = ctx.db().get(
      "SELECT id, kind, name, phone, email, address, shipping_address AS shippingAddress, tax_id AS taxId, "
      "contact_name AS contactName FROM party WHERE id = ?1 AND org_id = ?2",
      args.id.value_or(""), ctx.orgId());
  return row ? row->toJson() : json();
}

}  // namespace vorn::areas::editor
