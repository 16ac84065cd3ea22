/*
 * Lists the people offered for switching, in listStaff order: active members with a PIN, and an
 * active owner even without one. A staff member's own PC gets an empty list.
 */
#include "areas/staff/operations.generated.hpp"
#include "areas/staff/staff_session.hpp"
#include "areas/staff/staff_view.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

nlohmann::json staffSwitchList(Ctx& ctx, const StaffSwitchListArgs&) {
  json out = json::array();
  const StaffSession& s = session(ctx);
  if (s.facts && s.facts->ownPc) return out;
  for (const json& view : listStaff(ctx.db(), ctx.orgId())) {
    if (view["active"] != true) continue;
    if (view["role"] != "owner" && view["hasPin"] != true) continue;
    // Copies three fields only, so contact data and permissions stay out of the list.
    out.push_back({{"id", view["id"]}, {"name", view["name"]}, {"role", view["role"]}});
  }
  return out;
}

}  // namespace vorn::areas::staff
