// cctvProject: one project as its page shows it: the customer, the items with what was sent,
// returned and is at the site, the entries of sends and returns, the advances, the invoice
// and what needs attention, with the payment modes an advance may take.
#include <algorithm>
#include <map>
#include <set>

#include "areas/cctv/plan.hpp"
#include "areas/payment_methods/services.hpp"

namespace vorn::areas::cctv {

using nlohmann::json;

namespace {

// Turns an absent value into an explicit null, so the page finds the key either way.
json nullable(const std::optional<std::string>& value) { return value ? json(*value) : json(nullptr); }

}  // namespace

// Only reads, and reports trouble as warning codes instead of throwing, so a project in a bad
// state can still be opened. The moves are loaded once and feed the item figures, the entries and
// the serial number check.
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
  // Kept as one flag over all items, so the warning appears once however many items are affected.
  bool overReturned = false;
  json itemRows = json::array();
  for (const Item& item : items) {
    const Site site = siteOf(moves, item.id);
    // completeProject throws on this same condition; here it only leads to a warning.
    overReturned = overReturned || site.returned > site.sent;
    // Stays 0 when the billing has no line for the item.
    Quantity billed = 0;
    for (const BillLine& line : billing.lines) {
      // Compares addresses: a bill line points at an element of the items vector given to
      // billingOf. The loop must therefore go over that same vector by reference; a copy of the
      // item would never match and billed would stay 0.
      if (line.item == &item) billed = line.qty;
    }
    // No value goes out as null, which is not the same as 0 remaining.
    const std::optional<Quantity> remaining = remainingOf(item, moves);
    itemRows.push_back({{"id", item.id},
                        {"position", item.position},
                        {"productId", item.productId},
                        {"description", item.description},
                        {"unit", nullable(item.unit)},
                        {"qty", item.qty},
                        {"rate", item.rate},
                        {"service", item.service},
                        {"batchTracked", item.batchTracked},
                        {"serialPicks", item.serialPicks},
                        {"sent", site.sent},
                        {"returned", site.returned},
                        {"atSite", site.atSite()},
                        {"serialIds", site.serialIds},
                        {"remaining", remaining ? json(*remaining) : json(nullptr)},
                        {"billed", billed}});
  }
  json entries = json::array();
  // Holds each entry's position in the array, not a pointer to it, because adding an entry can
  // move the others in memory.
  std::map<std::string, std::size_t> entryAt;
  for (const Move& move : moves) {
    auto found = entryAt.find(move.entryId);
    if (found == entryAt.end()) {
      // The size before the push is the index the new entry will get. Kind, date and note are
      // taken from the entry's first move.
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
    // An entry starts as undone and one live move is enough to clear that. With two of three moves
    // voided it is still not undone; with all three voided it is.
    if (!move.voided) entry["undone"] = false;
    // Voided moves are listed too, so the lines of an undone entry remain visible.
    entry["lines"].push_back({{"itemId", move.itemId}, {"qty", move.qty}, {"serialIds", move.serialIds}});
  }
  if (overReturned) warnings.push_back("over_returned");
  json advances = json::array();
  // Advances already applied to a document are included and marked, unlike in cctvPreview, which
  // adds up just those still free. Summing this list would therefore not give the preview's
  // figure.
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
    // If the recorded document is not found, the invoice stays null although the project has an id
    // for it.
    if (auto d = db.get("SELECT id, number, status, total FROM document WHERE id = ?1", *project.invoiceId)) {
      invoice = {{"id", d->get<std::string>(0)},
                 {"number", nullable(d->get<std::optional<std::string>>(1))},
                 {"status", d->get<std::string>(2)},
                 {"total", d->get<std::int64_t>(3)}};
    }
  }
  // Read once and used for three of the warnings below and for the list of other invoices.
  const std::vector<std::string> live = liveInvoices(ctx, project);
  if (live.size() > 1) warnings.push_back("two_invoices");
  // The recorded invoice bills each item at another quantity than the project's billing (an
  // invoice edited after completion, or moves changed since on another device).
  if (project.invoiceId && std::find(live.begin(), live.end(), *project.invoiceId) != live.end()) {
    // Reached only while the recorded invoice is among the live ones. Lines of one item are added
    // up first, so an invoice that splits an item into 2 and 3 compares as 5 and does not warn.
    std::map<std::string, Quantity> invoiced;
    for (const data::Row& r : db.all("SELECT cctv_item_id, sum(qty) FROM document_line WHERE document_id = ?1 AND "
                                     "cctv_item_id IS NOT NULL GROUP BY cctv_item_id",
                                     *project.invoiceId)) {
      invoiced[r.get<std::string>(0)] = r.get<std::int64_t>(1);
    }
    // Both the items and their quantities are compared, so an item on one side only is a mismatch:
    // 4 of A invoiced against 4 of A and 1 of B in the billing warns. Lines not tied to a project
    // item are not part of the comparison.
    std::map<std::string, Quantity> billed;
    for (const BillLine& line : billing.lines) billed[line.item->id] = line.qty;
    if (invoiced != billed) warnings.push_back("invoice_quantity_mismatch");
  }
  // While the site holds stock, each serial number there is linked to this project and out of
  // stock, and no other serial number is linked to it.
  if (project.status == "open" || project.status == "at_site") {
    // Gathered over all items before the checks, because the second check asks whether a serial
    // number belongs to any of them.
    std::set<std::string> atSite;
    for (const Item& item : items) {
      for (const std::string& serialId : siteOf(moves, item.id).serialIds) atSite.insert(serialId);
    }
    bool conflict = false;
    // First direction, from the moves to the serial records. A missing record, a status other than
    // "void", or a link to another project or to none counts as a conflict.
    for (const std::string& serialId : atSite) {
      auto serial = db.get("SELECT status, cctv_project_id FROM product_serial WHERE id = ?1", serialId);
      if (!serial || serial->get<std::string>(0) != "void" ||
          serial->get<std::optional<std::string>>(1) != project.id) {
        conflict = true;
      }
    }
    // Second direction, from the records to the moves. It catches a serial number still linked to
    // the project though no item has it at the site, which the loop above cannot see.
    for (const data::Row& r : db.all("SELECT id FROM product_serial WHERE cctv_project_id = ?1", project.id)) {
      if (!atSite.count(r.get<std::string>(0))) conflict = true;
    }
    if (conflict) warnings.push_back("serial_conflict");
  }
  // This warning looks at the live invoices, not at the recorded id, so it also covers an invoice
  // the project no longer records.
  if (project.status == "void" && !live.empty()) warnings.push_back("cancelled_with_invoice");
  json methods = json::array();
  // Archived methods are not offered for a new advance.
  for (const data::Row& r : db.all("SELECT id, name FROM payment_method WHERE org_id = ?1 AND archived_at IS NULL "
                                   "ORDER BY lower(name), id",
                                   ctx.orgId())) {
    methods.push_back({{"id", r.get<std::string>(0)}, {"name", r.get<std::string>(1)}});
  }
  json others = json::array();
  for (const std::string& id : live) {
    // A project without a recorded invoice has nothing equal to the id, so all its live invoices
    // are listed as others.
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
          {"warnings", warnings},
          {"methods", methods},
          {"defaultMethodId", nullable(payment_methods::preselectedPaymentMethod(ctx))}};
}

}  // namespace vorn::areas::cctv
