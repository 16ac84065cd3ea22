// cctvForm: what the project form opens with. Every stored field of every item comes back
// as the form sends it to cctvUpdate (discount, taxes, warranty, serial picks, technician and
// commission), so a save that changes nothing keeps everything; with the stock on hand of each
// product, the staff offered as technicians and the taxes to choose from.
#include "areas/cctv/plan.hpp"
#include "areas/inventory/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::cctv {

using nlohmann::json;

namespace {

// An absent value goes out as an explicit null, so the key is still present in the answer.
json nullable(const std::optional<std::string>& value) { return value ? json(*value) : json(nullptr); }

// The lines of a description after its first: the item's own note.
std::string noteOf(const std::string& description) {
  // Cuts at the first line break only, so later breaks stay in the note: "Camera", "Gate", "North
  // side" on three lines gives "Gate" and "North side" on two. A description of one line gives an
  // empty note.
  const auto at = description.find('\n');
  return at == std::string::npos ? "" : description.substr(at + 1);
}

}  // namespace

// Serves both a new and an existing project. Without an id it skips the middle block and answers
// with no project and no items, but still with the staff, the taxes that are not archived and
// today's date.
json cctvForm(Ctx& ctx, const CctvFormArgs& args) {
  auto& db = ctx.db();
  json staff = json::array();
  for (const data::Row& r : db.all("SELECT id, name FROM staff WHERE org_id = ?1 ORDER BY lower(name), id", ctx.orgId())) {
    staff.push_back({{"id", r.get<std::string>(0)}, {"name", r.get<std::string>(1)}});
  }
  // These are the answers for a new project. The block for an existing one overwrites the project
  // and the two lock flags and appends to the items; the taxes are filled last in both cases.
  json out = {{"project", nullptr},       {"items", json::array()}, {"locked", false}, {"partyLocked", false},
              {"staff", staff},           {"taxes", json::array()}, {"today", inventory::todayOf(ctx)}};
  // Filled while the items are read and used by the tax loop at the end, so the items have to be
  // handled before the taxes.
  std::set<std::string> usedTaxes;
  if (args.id) {
    const Project project = loadProject(ctx, *args.id);
    auto head = db.get(
        "SELECT c.site, c.started_on, c.note, p.name, p.phone FROM cctv_project c JOIN party p ON p.id = c.party_id "
        "WHERE c.id = ?1",
        project.id);
    out["project"] = {{"id", project.id},
                      {"number", project.number},
                      {"name", project.name},
                      {"site", nullable(head->get<std::optional<std::string>>(0))},
                      {"partyId", project.partyId},
                      {"partyName", head->get<std::string>(3)},
                      {"partyPhone", nullable(head->get<std::optional<std::string>>(4))},
                      {"status", project.status},
                      {"startedOn", head->get<std::string>(1)},
                      {"note", nullable(head->get<std::optional<std::string>>(2))},
                      {"version", project.version}};
    // The check that completeProject makes is run here as a question: its DomainError becomes the
    // locked flag, so a project that can no longer change still opens for reading. Other kinds of
    // exception are not caught and fail the command.
    try {
      requireChangeable(ctx, project);
    } catch (const data::DomainError&) {
      out["locked"] = true;
    }
    // One payment that is not reversed is enough to lock the customer, whether or not it has been
    // applied to an invoice, since document_id is not tested.
    out["partyLocked"] = db.get("SELECT 1 FROM payment WHERE cctv_project_id = ?1 AND reversed_at IS NULL LIMIT 1",
                                project.id)
                             .has_value();
    // Loaded once for the whole project; each item below picks its own moves out of this list.
    const std::vector<Move> moves = loadMoves(ctx, project.id);
    for (const Item& item : loadItems(ctx, project.id)) {
      // Stock on hand is the sum of the product's movements that are not voided, over all projects
      // and documents. A product with no movements gives 0 rather than null because of the
      // coalesce.
      auto product = db.get(
          "SELECT p.name, (SELECT coalesce(sum(qty), 0) FROM stock_movement WHERE product_id = p.id AND voided_at IS "
          "NULL) FROM product p WHERE p.id = ?1",
          item.productId);
      for (const json& taxId : item.taxIds) usedTaxes.insert(taxId.get<std::string>());
      // Voided moves count as well, so an item whose send was undone still reports moved as true.
      // Do not read it as a sign that something is at the site now; atSite tells that.
      const bool moved =
          std::any_of(moves.begin(), moves.end(), [&](const Move& m) { return m.itemId == item.id; });
      // Null and zero differ here: onHand is null for an item that is not kept in inventory, and 0
      // for one that is but has run out. A warranty needs both its value and its unit, otherwise
      // it goes out as null. The name is the product's present one, while the note comes from the
      // description stored on the item.
      out["items"].push_back(
          {{"itemId", item.id},
           {"productId", item.productId},
           {"name", product->get<std::string>(0)},
           {"note", noteOf(item.description)},
           {"unit", nullable(item.unit)},
           {"qty", item.qty},
           {"rate", item.rate},
           {"discount", item.discountKind ? json{{"kind", *item.discountKind}, {"value", item.discountValue}}
                                          : json(nullptr)},
           {"taxIds", item.taxIds},
           {"serialIds", item.serialPicks},
           {"warranty", item.warrantyValue && item.warrantyUnit
                            ? json{{"value", *item.warrantyValue}, {"unit", *item.warrantyUnit}}
                            : json(nullptr)},
           {"technicianId", nullable(item.technicianId)},
           {"commission", item.commissionKind
                              ? json{{"kind", *item.commissionKind}, {"value", item.commissionValue}}
                              : json(nullptr)},
           {"service", item.service},
           {"trackSerials", item.trackSerials},
           {"allowFraction", item.allowFraction},
           {"onHand", item.inventory ? json(product->get<std::int64_t>(1)) : json(nullptr)},
           {"atSite", siteOf(moves, item.id).atSite()},
           {"moved", moved}});
    }
  }
  // The taxes to choose from, and archived ones an item still carries.
  for (const data::Row& r : db.all("SELECT id, name, rate_bp, archived_at IS NOT NULL FROM tax WHERE org_id = ?1 "
                                   "ORDER BY lower(name), id",
                                   ctx.orgId())) {
    const bool archived = r.get<std::int64_t>(3) != 0;
    // With taxes A and B archived and only A on an item, A is listed with its archived mark and B
    // is left out. Dropping A too would leave the form without a name or rate for a tax the item
    // still has.
    if (archived && !usedTaxes.count(r.get<std::string>(0))) continue;
    out["taxes"].push_back({{"id", r.get<std::string>(0)},
                            {"name", r.get<std::string>(1)},
                            {"rateBp", r.get<std::int64_t>(2)},
                            {"archived", archived}});
  }
  return out;
}

}  // namespace vorn::areas::cctv
