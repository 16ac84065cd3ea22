// Projects, their moves and the site's stock: see site.hpp.
#include "areas/cctv/site.hpp"

#include <algorithm>

#include "areas/inventory/services.hpp"
#include "areas/partner_stock/services.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::cctv {

using data::DomainError;
using data::Row;
using nlohmann::json;

namespace {

// Loads projects, items and moves, and derives from them what is at the site, what may change and
// what is to be billed. The move list is the base: siteOf adds up the live moves of one item, and
// remainingOf and billingOf build on its result. postMoveStock and voidMoveStock carry a move over
// into the inventory, with each movement linked back to its move, while serialToSite and
// serialToStock shift single serial numbers. The functions that write do not check first whether
// the project is locked; requireChangeable is the separate check for that.
json parseJson(const std::optional<std::string>& text, json fallback) {
  if (!text || text->empty()) return fallback;
  // With exceptions switched off, broken text gives a discarded value, which is replaced by the
  // fallback on the next line.
  json parsed = json::parse(*text, nullptr, false);
  return parsed.is_discarded() ? fallback : parsed;
}

// Adds to the part of the same batch or appends a new one, so parts stay in the order they were
// first seen; siteOf relies on that order. Two empty batch ids count as equal, which gathers stock
// without a batch in one part.
void addBatch(std::vector<BatchPart>& parts, const std::optional<std::string>& batchId, Quantity qty) {
  for (BatchPart& part : parts) {
    if (part.batchId == batchId) {
      part.qty += qty;
      return;
    }
  }
  parts.push_back({batchId, qty});
}

void addOwner(std::vector<OwnerPart>& parts, const OwnerPart& owner, Quantity qty) {
  for (OwnerPart& part : parts) {
    if (part.partnerId == owner.partnerId) {
      part.qty += qty;
      // Only a positive quantity, a send, renews the cost. A return takes quantity off and leaves
      // the cost of the latest send in place.
      if (qty > 0) part.unitCost = owner.unitCost;
      return;
    }
  }
  parts.push_back({owner.partnerId, qty, owner.unitCost});
}

}  // namespace

// Finds the project only within the current organisation; an id from another one is reported as
// not found, just like a missing one.
Project loadProject(data::OperationContext& ctx, const std::string& id) {
  auto row = ctx.db().get(
      "SELECT id, number, name, party_id, status, invoice_document_id, completed_on, version "
      "FROM cctv_project WHERE id = ?1 AND org_id = ?2",
      id, ctx.orgId());
  if (!row) throw DomainError("cctv.not_found", "This CCTV project no longer exists.");
  // The values fill Project by position, so the column order of the query and the field order of
  // the struct must change together.
  return {row->get<std::string>(0),
          row->get<std::string>(1),
          row->get<std::string>(2),
          row->get<std::string>(3),
          row->get<std::string>(4),
          row->get<std::optional<std::string>>(5),
          row->get<std::optional<std::string>>(6),
          row->get<std::int64_t>(7)};
}

// The inner join drops an item whose product row does not exist. Broken JSON in the taxes or
// serial picks is read as an empty list instead of failing the load.
std::vector<Item> loadItems(data::OperationContext& ctx, const std::string& projectId) {
  std::vector<Item> items;
  for (const Row& row : ctx.db().all(
           "SELECT i.id, i.position, i.product_id, i.description, i.unit, i.qty, i.rate, "
           "i.discount_kind, i.discount_value, i.taxes, i.serial_picks, i.service, i.technician_id, "
           "i.commission_kind, i.commission_value, i.remaining_note, p.inventory_enabled, "
           "p.track_serials, p.allow_fraction, i.warranty_value, i.warranty_unit, p.batch_mode != 'off' FROM "
           "cctv_project_item i JOIN product p ON p.id = "
           "i.product_id WHERE i.project_id = ?1 ORDER BY i.position, i.id",
           projectId)) {
    Item item;
    item.id = row.get<std::string>(0);
    item.position = static_cast<int>(row.get<std::int64_t>(1));
    item.productId = row.get<std::string>(2);
    item.description = row.get<std::string>(3);
    item.unit = row.get<std::optional<std::string>>(4);
    item.qty = row.get<std::int64_t>(5);
    item.rate = row.get<std::int64_t>(6);
    item.discountKind = row.get<std::optional<std::string>>(7);
    item.discountValue = row.get<std::int64_t>(8);
    item.taxIds = parseJson(row.get<std::optional<std::string>>(9), json::array());
    item.serialPicks = parseJson(row.get<std::optional<std::string>>(10), json::array());
    item.service = row.get<std::int64_t>(11) != 0;
    item.technicianId = row.get<std::optional<std::string>>(12);
    item.commissionKind = row.get<std::optional<std::string>>(13);
    item.commissionValue = row.get<std::int64_t>(14);
    item.remainingNote = row.get<std::optional<std::string>>(15);
    // A service never moves stock, even if its product has inventory switched on. batchTracked
    // below builds on this value, so it has to be set first.
    item.inventory = row.get<std::int64_t>(16) != 0 && !item.service;
    item.trackSerials = row.get<std::int64_t>(17) != 0;
    item.allowFraction = row.get<std::int64_t>(18) != 0;
    item.warrantyValue = row.get<std::optional<std::int64_t>>(19);
    item.warrantyUnit = row.get<std::optional<std::string>>(20);
    item.batchTracked = item.inventory && row.get<std::int64_t>(21) != 0;
    items.push_back(std::move(item));
  }
  return items;
}

// Voided moves are returned too, marked as such, so each caller has to leave them out itself. The
// order by time, with rowid for equal times, is what siteOf uses to tell which batches and serial
// numbers were sent first.
std::vector<Move> loadMoves(data::OperationContext& ctx, const std::string& projectId) {
  std::vector<Move> moves;
  for (const Row& row : ctx.db().all(
           "SELECT id, item_id, entry_id, kind, qty, parts, occurred_on, note, created_at, "
           "voided_at IS NOT NULL FROM cctv_move WHERE project_id = ?1 ORDER BY created_at, rowid",
           projectId)) {
    Move move;
    move.id = row.get<std::string>(0);
    move.itemId = row.get<std::string>(1);
    move.entryId = row.get<std::string>(2);
    move.kind = row.get<std::string>(3);
    move.qty = row.get<std::int64_t>(4);
    const json parts = parseJson(row.get<std::string>(5), json::object());
    for (const json& b : parts.value("batches", json::array())) {
      move.batches.push_back({b["batchId"].is_string() ? std::optional<std::string>(b["batchId"].get<std::string>())
                                                        : std::nullopt,
                              b.value("qty", Quantity{0})});
    }
    for (const json& o : parts.value("owners", json::array())) {
      move.owners.push_back({o.value("partnerId", ""), o.value("qty", Quantity{0}), o.value("unitCost", Money{0})});
    }
    for (const json& s : parts.value("serialIds", json::array())) move.serialIds.push_back(s.get<std::string>());
    // Stays empty when no whole number is stored, which keeps an unknown cost apart from a cost of
    // zero.
    if (parts.contains("unitCost") && parts["unitCost"].is_number_integer()) move.unitCost = parts["unitCost"].get<Money>();
    move.noStock = parts.value("noStock", false);
    move.occurredOn = row.get<std::string>(6);
    move.note = row.get<std::optional<std::string>>(7);
    move.createdAt = row.get<std::int64_t>(8);
    move.voided = row.get<std::int64_t>(9) != 0;
    moves.push_back(std::move(move));
  }
  return moves;
}

// The counterpart of the parsing in loadMoves: the key names must be the same in both. A null
// batchId stands for stock without a batch.
json partsJson(const Move& move) {
  json parts = json::object();
  json batches = json::array();
  for (const BatchPart& b : move.batches) {
    batches.push_back({{"batchId", b.batchId ? json(*b.batchId) : json(nullptr)}, {"qty", b.qty}});
  }
  json owners = json::array();
  for (const OwnerPart& o : move.owners) {
    owners.push_back({{"partnerId", o.partnerId}, {"qty", o.qty}, {"unitCost", o.unitCost}});
  }
  parts["batches"] = batches;
  parts["owners"] = owners;
  parts["serialIds"] = move.serialIds;
  // A move that took no stock stores the flag in place of a cost, so after reading it back its
  // unitCost is empty.
  if (move.noStock) {
    parts["noStock"] = true;
  } else {
    parts["unitCost"] = move.unitCost.value_or(0);
  }
  return parts;
}

// Adds up sends and takes off returns for one item, then trims batches, owners and serial numbers
// to what is still there. It relies on the moves being in the order loadMoves gives them.
Site siteOf(const std::vector<Move>& moves, const std::string& itemId) {
  Site site;
  std::map<std::string, int> serialCount;
  std::vector<std::string> serialOrder;
  // Holds the sum of cost times quantity, which could outgrow 64 bits with large amounts.
  __int128 sendValue = 0;
  Quantity stockSent = 0;
  for (const Move& move : moves) {
    if (move.voided || move.itemId != itemId) continue;
    const bool send = move.kind == "send";
    // Every kind other than "send" is counted as a return.
    const Quantity sign = send ? 1 : -1;
    if (send) {
      site.sent += move.qty;
      if (!site.firstSendOn || move.occurredOn < *site.firstSendOn) site.firstSendOn = move.occurredOn;
      // Sends without stock raise the sent quantity but stay out of the average, as they carry no
      // cost.
      if (!move.noStock) {
        site.tookStock = true;
        sendValue += static_cast<__int128>(move.unitCost.value_or(0)) * move.qty;
        stockSent += move.qty;
      }
    } else {
      site.returned += move.qty;
    }
    for (const BatchPart& b : move.batches) addBatch(site.batches, b.batchId, sign * b.qty);
    for (const OwnerPart& o : move.owners) addOwner(site.owners, o, sign * o.qty);
    for (const std::string& serial : move.serialIds) {
      // The count map is sorted by id, so the order of first appearance is kept separately.
      if (!serialCount.count(serial)) serialOrder.push_back(serial);
      serialCount[serial] += static_cast<int>(sign);
    }
  }
  // Adding half the divisor rounds to the nearest value. 1000 at a cost of 100 and 2000 at 101
  // give 302000; with 1500 added and divided by 3000 that is 101, where plain division would give
  // 100.
  if (stockSent > 0) site.averageSendCost = static_cast<Money>((sendValue + stockSent / 2) / stockSent);
  // Cut the batches to what is at the site, keeping the earliest sent first.
  Quantity left = std::max<Quantity>(site.atSite(), 0);
  std::vector<BatchPart> batches;
  for (const BatchPart& b : site.batches) {
    const Quantity take = std::min(left, b.qty);
    if (take > 0) batches.push_back({b.batchId, take});
    // A batch whose sum went negative is dropped, and the maximum keeps it from raising what is
    // left for the others.
    left -= std::max<Quantity>(take, 0);
  }
  site.batches = std::move(batches);
  std::erase_if(site.owners, [](const OwnerPart& o) { return o.qty <= 0; });
  // One serial number stands for 1000 of quantity, so 2500 at the site allows at most two.
  const std::size_t units = static_cast<std::size_t>(std::max<Quantity>(site.atSite(), 0) / 1000);
  for (const std::string& serial : serialOrder) {
    // A serial number sent, returned and sent again counts 1 - 1 + 1 = 1 and is at the site; after
    // a send and a return it counts 0 and is left out.
    if (serialCount[serial] > 0 && site.serialIds.size() < units) site.serialIds.push_back(serial);
  }
  return site;
}

// Looks at the invoice linked on the project and at those named by its completed events, so an
// invoice the project row no longer points to is found as well. The comparison in ORDER BY yields
// 1 or 0, and descending order puts the linked invoice first; repairProject depends on that.
std::vector<std::string> liveInvoices(data::OperationContext& ctx, const Project& project) {
  std::vector<std::string> out;
  for (const Row& row : ctx.db().all(
           "SELECT d.id FROM document d WHERE d.type = 'invoice' AND d.status = 'issued' AND "
           "d.deleted_at IS NULL AND (d.id = ?2 OR d.id IN (SELECT document_id FROM cctv_event "
           "WHERE project_id = ?1 AND kind = 'completed' AND document_id IS NOT NULL)) "
           "ORDER BY d.id = ?2 DESC, d.issue_date, d.created_at, d.id",
           project.id, project.invoiceId.value_or(""))) {
    out.push_back(row.get<std::string>(0));
  }
  return out;
}

// Call this before changing a project. The cancelled event and the live invoices are checked
// besides the status, since the status column alone may not yet reflect them.
void requireChangeable(data::OperationContext& ctx, const Project& project) {
  if ((project.status != "open" && project.status != "at_site") ||
      ctx.db().get("SELECT 1 FROM cctv_event WHERE project_id = ?1 AND kind = 'cancelled'", project.id)) {
    throw DomainError("cctv.locked", "This project is completed, so it cannot change.");
  }
  if (!liveInvoices(ctx, project).empty()) {
    throw DomainError("cctv.has_invoice", "This project has an invoice, so it cannot change.");
  }
}

// Any live move counts, even when everything sent has come back, so such a project is still
// at_site.
std::string statusByMoves(data::OperationContext& ctx, const std::string& projectId) {
  return ctx.db().get("SELECT 1 FROM cctv_move WHERE project_id = ?1 AND voided_at IS NULL LIMIT 1", projectId)
             ? "at_site"
             : "open";
}

void addEvent(data::OperationContext& ctx, const std::string& projectId, const std::string& kind,
              const std::optional<std::string>& documentId, const std::optional<std::string>& note,
              const std::optional<json>& moves) {
  std::optional<std::string> movesText;
  // Stays NULL in the database when no moves are given, which differs from an empty list.
  if (moves) movesText = moves->dump();
  ctx.db().run(
      "INSERT INTO cctv_event (id, org_id, project_id, kind, document_id, note, \"by\", at, moves) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      data::newId(), ctx.orgId(), projectId, kind, documentId, note, ctx.currentStaffId(), ctx.now(), movesText);
}

// Raises the version without comparing it to an earlier one; a caller that must detect a
// concurrent change has to do so beforehand.
void setStatus(data::OperationContext& ctx, const std::string& projectId, const std::string& status) {
  ctx.db().run("UPDATE cctv_project SET status = ?2, updated_at = ?3, version = version + 1 WHERE id = ?1",
               projectId, status, ctx.now());
}

// Writes one stock movement for a move and answers its id. A send takes stock out and a return
// brings it back, with batches and partner shares following the same direction.
std::string postMoveStock(data::OperationContext& ctx, const Project& project, const Item& item,
                          const Move& move, const std::string& suffix) {
  const bool send = move.kind == "send";
  inventory::MovementInput input;
  input.productId = item.productId;
  input.kind = "adjustment";
  input.qty = send ? -move.qty : move.qty;
  // A cost is given only for a return, where stock comes in; for a send it is left unset.
  if (!send) input.unitCost = move.unitCost.value_or(0);
  input.occurredOn = move.occurredOn;
  // The suffix has to stay at the very end, because moveRepairs finds repaired movements by how
  // the note ends.
  input.note = project.number + (send ? " Sent to site" : " Returned from site") + suffix;
  input.cctvMoveId = move.id;
  inventory::BatchPartsRequest parts;
  if (inventory::isBatchTracked(ctx, item.productId)) {
    if (send) {
      for (const BatchPart& b : move.batches) {
        // Quantity sent without a batch is not named among the picks, as there is no id to give.
        if (b.batchId) parts.picks.push_back({*b.batchId, b.qty});
      }
    } else {
      std::vector<inventory::BatchTake> took;
      // Tracks how much of the return is covered by batches: for a return of 3000 with 2000 in
      // named parts, a part of 1000 without a batch is added.
      Quantity batched = 0;
      for (const BatchPart& b : move.batches) {
        took.push_back({b.batchId, b.qty});
        batched += b.qty;
      }
      // What came back without a batch is stock without a batch again.
      if (batched < move.qty) took.push_back({std::nullopt, move.qty - batched});
      parts.returnOf = took;
    }
  }
  inventory::StockPosting posting;
  posting.moves.push_back(input);
  const inventory::LotPosting posted = inventory::postStockWithBatches(ctx, posting, {parts});
  // The posting holds exactly one move, so the first id belongs to it; at() throws if there is
  // none.
  const std::string movementId = posted.posted.movementIds.at(0);
  for (const OwnerPart& owner : move.owners) {
    partner_stock::postMovementOwners(ctx, movementId, item.productId, send ? -owner.qty : owner.qty,
                                      owner.unitCost, move.occurredOn, owner.partnerId);
  }
  return movementId;
}

// Oldest first, which matters to repairProject: it keeps the first one and voids the rest.
std::vector<std::string> liveMovementsOf(data::OperationContext& ctx, const std::string& moveId) {
  std::vector<std::string> ids;
  for (const Row& row : ctx.db().all(
           "SELECT id FROM stock_movement WHERE cctv_move_id = ?1 AND voided_at IS NULL AND org_id = ?2 "
           "ORDER BY created_at, id",
           moveId, ctx.orgId())) {
    ids.push_back(row.get<std::string>(0));
  }
  return ids;
}

// Gathers the live movements of all the moves into one posting. Moves without any add nothing, so
// calling it again for the same moves does no harm.
void voidMoveStock(data::OperationContext& ctx, const std::vector<std::string>& moveIds) {
  inventory::StockPosting posting;
  for (const std::string& moveId : moveIds) {
    for (std::string& id : liveMovementsOf(ctx, moveId)) posting.voids.push_back(std::move(id));
  }
  if (posting.voids.empty()) return;
  inventory::postStock(ctx, posting);
}

// A serial number at a site has the status void together with the project's id; the id is what
// tells it apart from other void ones. serialToStock undoes both.
void serialToSite(data::OperationContext& ctx, const Project& project, const std::string& serialId,
                  const std::string& what, const std::string& on) {
  ctx.db().run(
      "UPDATE product_serial SET status = 'void', cctv_project_id = ?2, updated_at = ?3 WHERE id = ?1",
      serialId, project.id, ctx.now());
  inventory::serialEvent(ctx, serialId, "adjusted_out", on, project.number + " " + what);
}

void serialToStock(data::OperationContext& ctx, const Project& project, const std::string& serialId,
                   const std::string& what, const std::string& on) {
  ctx.db().run(
      "UPDATE product_serial SET status = 'in_stock', cctv_project_id = NULL, updated_at = ?2 WHERE id = ?1",
      serialId, ctx.now());
  inventory::serialEvent(ctx, serialId, "returned", on, project.number + " " + what);
}

// The set passes each product once, and an empty set skips the checks altogether.
void checkLots(data::OperationContext& ctx, const std::set<std::string>& productIds) {
  const std::vector<std::string> ids(productIds.begin(), productIds.end());
  if (ids.empty()) return;
  inventory::checkBatchBalances(ctx, ids);
  inventory::checkSerialCounts(ctx, ids);
}

// An empty answer means there is no usable note, which differs from a note saying nothing is left
// over.
std::optional<Quantity> remainingOf(const Item& item, const std::vector<Move>& moves) {
  if (!item.remainingNote) return std::nullopt;
  const json note = json::parse(*item.remainingNote, nullptr, false);
  if (!note.is_object() || !note["qty"].is_number_integer()) return std::nullopt;
  std::set<std::string> seen;
  for (const json& id : note.value("seen", json::array())) {
    if (id.is_string()) seen.insert(id.get<std::string>());
  }
  bool liveSeenSend = false;
  Quantity returnedAfter = 0;
  for (const Move& move : moves) {
    if (move.voided || move.itemId != item.id) continue;
    if (seen.count(move.id)) {
      if (move.kind == "send") liveSeenSend = true;
    } else if (move.kind == "return") {
      returnedAfter += move.qty;
    }
  }
  // The note lapses once all the sends it had seen are voided, since what it described never went
  // to the site.
  if (!liveSeenSend) return std::nullopt;
  const Quantity atSite = siteOf(moves, item.id).atSite();
  return std::max<Quantity>(0, std::min(note["qty"].get<Quantity>(), atSite) - returnedAfter);
}

// Before any live move the plan is billed; afterwards goods are billed by what is at the site,
// while services keep their planned quantity. Goods never moved are listed in notSent instead of
// being billed.
Billing billingOf(const std::vector<Item>& items, const std::vector<Move>& moves) {
  Billing billing;
  const bool anyMove = std::any_of(moves.begin(), moves.end(), [](const Move& m) { return !m.voided; });
  for (const Item& item : items) {
    BillLine line;
    // Points into the caller's list, as notSent does, so `items` must outlive the returned Billing
    // and must not be resized meanwhile.
    line.item = &item;
    if (item.service || !anyMove) {
      line.qty = item.qty;
      if (!item.service) {
        for (const json& s : item.serialPicks) {
          if (s.is_string()) line.serialIds.push_back(s.get<std::string>());
        }
      }
    } else {
      const bool itemMoved = std::any_of(moves.begin(), moves.end(), [&](const Move& m) {
        return !m.voided && m.itemId == item.id;
      });
      if (!itemMoved) {
        billing.notSent.push_back(&item);
        continue;
      }
      const Site site = siteOf(moves, item.id);
      line.qty = site.atSite();
      line.serialIds = site.serialIds;
      line.batches = site.batches;
      line.owners = site.owners;
      line.leftOver = remainingOf(item, moves).value_or(0);
    }
    // Drops goods that were sent and came back in full; they appear neither as a line nor in
    // notSent.
    if (line.qty <= 0) continue;
    line.amount = data::qtyAmount(item.rate, line.qty);
    if (item.discountKind == "amount") {
      // A fixed discount belongs to the whole planned quantity and is shared out: 500 on a planned
      // 10000 becomes 200 when 4000 is billed. A percentage needs no such step, because the amount
      // it is taken from already follows the billed quantity.
      line.discount = data::mulDiv(item.discountValue, line.qty, item.qty);
    } else if (item.discountKind == "percent") {
      line.discount = data::applyBp(line.amount, item.discountValue);
    }
    billing.lines.push_back(std::move(line));
  }
  return billing;
}

}  // namespace vorn::areas::cctv
