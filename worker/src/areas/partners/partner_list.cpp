// partnerList: active partners by name with their stock and all-time balance; the
// archived ones after them, with no figures, when asked.
#include "areas/partner_stock/services.hpp"
#include "areas/partners/account.hpp"
#include "areas/partners/operations.generated.hpp"
#include "data/collation.hpp"

namespace vorn::areas::partners {

using nlohmann::json;

// Reads the organization's partners in one pass ordered by name, and works out the stock and
// account of the active ones that match the search. Archived rows are gathered aside and appended
// at the end, so both groups keep the order of the query. The figures cost a stock and an account
// read per active match.
json partnerList(Ctx& ctx, const PartnerListArgs& args) {
  auto& db = ctx.db();
  const std::string search = args.search ? data::foldName(*args.search) : std::string();
  const bool archived = args.archived;
  json rows = json::array();
  json archivedRows = json::array();
  bool hasArchived = false;
  for (const data::Row& row :
       db.all("SELECT id, name, phone, archived_at FROM partner WHERE org_id = ?1 "
              "ORDER BY name COLLATE vorn_name, id",
              ctx.orgId())) {
    const std::string id = row.get<std::string>(0);
    const std::string name = row.get<std::string>(1);
    const bool isArchived = !row.isNull(3);
    // Noted before the search filter, so the flag also tells of archived partners that the search
    // or args.archived keeps out of the rows.
    hasArchived = hasArchived || isArchived;
    // An empty search keeps everyone; otherwise the folded text may stand anywhere in the folded
    // name.
    if (!search.empty() && data::foldName(name).find(search) == std::string::npos) continue;
    const auto phone = row.get<std::optional<std::string>>(2);
    json out = {
        {"partnerId", id},   {"name", name},          {"phone", phone ? json(*phone) : json()},
        {"stockQty", 0},     {"stockValue", 0},       {"balance", 0},
        {"lastOn", nullptr}, {"archived", isArchived}};
    if (isArchived) {
      if (archived) archivedRows.push_back(std::move(out));
      continue;
    }
    data::Quantity qty = 0;
    data::Money value = 0;
    for (const partner_stock::HeldProduct& held : partner_stock::productsHeldBy(ctx, id)) {
      qty += held.qty;
      value += held.value;
    }
    const Account account = partnerAccount(ctx, id);
    out["stockQty"] = qty;
    out["stockValue"] = value;
    out["balance"] = account.balance;
    // A partner without account lines keeps lastOn null.
    if (!account.lines.empty()) out["lastOn"] = account.lines.back().on;
    rows.push_back(std::move(out));
  }
  for (json& row : archivedRows) rows.push_back(std::move(row));
  return {{"rows", rows}, {"hasArchived", hasArchived}};
}

}  // namespace vorn::areas::partners
