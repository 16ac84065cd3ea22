/*
 * Loads the staff form's data in one answer: the member, null when no id is given or none is
 * found, and the shop's unarchived partners to link.
 */
#include "areas/staff/operations.generated.hpp"
#include "areas/staff/staff_session.hpp"
#include "areas/staff/staff_view.hpp"
#include "data/collation.hpp"

#include <algorithm>

namespace vorn::areas::staff {

using nlohmann::json;

nlohmann::json staffForm(Ctx& ctx, const StaffFormArgs& args) {
  json member = nullptr;
  if (args.id) {
    if (auto view = findStaff(ctx.db(), ctx.orgId(), *args.id)) member = *view;
  }
  std::vector<json> partners;
  for (const auto& row : ctx.db().all(
           "SELECT id, name FROM partner WHERE org_id = ?1 AND archived_at IS NULL",
           ctx.orgId())) {
    partners.push_back({{"id", row.get<std::string>(0)}, {"name", row.get<std::string>(1)}});
  }
  // The query sets no order, so the names are sorted here: "anna" comes before "Zed", where plain
  // byte order would put the capital first.
  std::stable_sort(partners.begin(), partners.end(), [](const json& a, const json& b) {
    return data::compareNames(a["name"].get<std::string>(), b["name"].get<std::string>()) < 0;
  });
  return json{{"member", member}, {"partners", partners}};
}

}  // namespace vorn::areas::staff
