/*
 * Turns one organization's term rows into a JSON array, empty when there are none; termList only
 * passes in the caller's database and organization.
 */
#include "areas/settings/operations.generated.hpp"
#include "areas/settings/terms.hpp"

namespace vorn::areas::settings {

using nlohmann::json;

json listTerms(data::Database& db, const std::string& orgId) {
  json out = json::array();
  // The id settles ties between terms created at the same moment, keeping the order stable.
  for (const auto& row : db.all(
           "SELECT id, text, is_default FROM term_template WHERE org_id = ?1 "
           "ORDER BY is_default DESC, created_at, id",
           orgId)) {
    out.push_back({{"id", row.get<std::string>(0)},
                   {"text", row.get<std::string>(1)},
                   {"isDefault", row.get<bool>(2)}});
  }
  return out;
}

nlohmann::json termList(Ctx& ctx, const TermListArgs&) {
  return listTerms(ctx.db(), ctx.orgId());
}

}  // namespace vorn::areas::settings
