// cctvProject: one project as its page shows it: the customer, the items with what was sent,
// returned and is at the site, the entries of sends and returns, the advances, the invoice
// and what needs attention.
#include <map>

#include "areas/cctv/plan.hpp"

namespace vorn::areas::cctv {

using nlohmann::json;

namespace {

json nullable(const std::optional<std::string>& value) { return value ? json(*value) : json(nullptr); }

}  // namespace

json cctvProject(Ctx& ctx, const CctvProjectArgs& args) {
  auto& db = ctx.db();
  const Project project = loadProject(ctx, args.id);
  const std::vector<Item> items = loadItems(ctx, project.id);
  const std::vector<Move> moves = loadMoves(ctx, project.id);
  const Billing billing = billingOf(items, moves);
  auto head = db.get(
      "SELECT c.site, c.started_on, c.note, p.name, p.phone FROM cctv_project c JOIN party p ON p.id = c.party_id "
      "WHERE c.id = ?1",
      project.id);
  json warnings = json::array();
  json itemRows = json::array();
  for (const Item& item : items) {
    const Site site = siteOf(moves, item.id);
    if (site.returned > site.sent) warnings.push_back("over_returned");
    Quantity billed = 0;
    for (const BillLine& line : billing.lines) {
      if (line.item == &item) billed = line.qty;
    }
    const std::optional<Quantity> remaining = remainingOf(item, moves);
    itemRows.push_back({{"id", item.id},
                        {"position", item.position},
                        {"productId", item.productId},
                        {"description", item.description},
                        {"unit", nullable(item.unit)},
                        {"qty", item.qty},
                        {"rate", item.rate},
                        {"service", item.service},
                        {"serialPicks", item.serialPicks},
                        {"sent", site.sent},
                        {"returned", site.returned},
                        {"atSite", site.atSite()},
                        {"serialIds", site.serialIds},
                        {"remaining", remaining ? json(*remaining) : json(nullptr)},
                        {"billed", billed}});
  }
  json entries = json::array();
  std::map<std::string, std::size_t> entryAt;
  for (const Move& move : moves) {
    auto found = entryAt.find(move.entryId);
    if (found == entryAt.end()) {
      entryAt[move.entryId] = entries.size();
      entries.push_back({{"entryId", move.entryId},
                         {"kind", move.kind},
                         {"occurredOn", move.occurredOn},
                         {"note", nullable(move.note)},
                         {"undone", true},
                         {"lines", json::array()}});
      found = entryAt.find(move.entryId);
    }
    json& entry = entries[found->second];
    if (!move.voided) entry["undone"] = false;
    entry["lines"].push_back({{"itemId", move.itemId}, {"qty", move.qty}, {"serialIds", move.serialIds}});
  }
  json advances = json::array();
  for (const data::Row& r : db.all("SELECT id, amount, paid_on, voucher_no, document_id FROM payment WHERE "
                                   "cctv_project_id = ?1 AND reversed_at IS NULL AND kind = 'receipt' ORDER BY "
                                   "paid_on, created_at, id",
                                   project.id)) {
    advances.push_back({{"id", r.get<std::string>(0)},
                        {"amount", r.get<std::int64_t>(1)},
                        {"paidOn", r.get<std::string>(2)},
                        {"voucherNo", nullable(r.get<std::optional<std::string>>(3))},
                        {"applied", !r.isNull(4)}});
  }
  json invoice = nullptr;
  if (project.invoiceId) {
    if (auto d = db.get("SELECT id, number, status, total FROM document WHERE id = ?1", *project.invoiceId)) {
      invoice = {{"id", d->get<std::string>(0)},
                 {"number", nullable(d->get<std::optional<std::string>>(1))},
                 {"status", d->get<std::string>(2)},
                 {"total", d->get<std::int64_t>(3)}};
    }
  }
  const std::vector<std::string> live = liveInvoices(ctx, project);
  if (live.size() > 1) warnings.push_back("two_invoices");
  if (project.status == "void" && !live.empty()) warnings.push_back("cancelled_with_invoice");
  json others = json::array();
  for (const std::string& id : live) {
    if (id != project.invoiceId) others.push_back(id);
  }
  return {{"id", project.id},
          {"number", project.number},
          {"name", project.name},
          {"site", nullable(head->get<std::optional<std::string>>(0))},
          {"partyId", project.partyId},
          {"partyName", head->get<std::string>(3)},
          {"partyPhone", nullable(head->get<std::optional<std::string>>(4))},
          {"status", project.status},
          {"startedOn", head->get<std::string>(1)},
          {"completedOn", nullable(project.completedOn)},
          {"note", nullable(head->get<std::optional<std::string>>(2))},
          {"version", project.version},
          {"items", itemRows},
          {"entries", entries},
          {"advances", advances},
          {"invoice", invoice},
          {"otherInvoices", others},
          {"warnings", warnings}};
}

}  // namespace vorn::areas::cctv
