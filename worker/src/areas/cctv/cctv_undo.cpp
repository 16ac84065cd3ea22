// cctvUndo: one send or return taken back. Its moves are voided with their stock
// movements; serial numbers of an undone send go back in stock (or stay with another open
// project whose site holds them), those of an undone return go back to the site. Nothing is
// undone that would leave a count below nought.
#include <set>

#include "areas/cctv/plan.hpp"
#include "areas/inventory/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::cctv {

using data::DomainError;
using nlohmann::json;

namespace {

// Works in two phases: first in memory, marking the entry's moves as voided and replaying the
// project's remaining ones to see whether the counts still hold, then in the database. There the
// stock movements go first, the serial numbers next, the move rows after them and the lot check
// last. Status and event follow once the moves are voided. Refusals from the replay, the serial
// checks and the stock helpers all reach the caller under the one code thrown here.
[[noreturn]] void notPossible() {
  throw DomainError("cctv.undo_not_possible", "This entry can no longer be undone.");
}

}  // namespace

json cctvUndo(Ctx& ctx, const CctvUndoArgs& args) {
  auto& db = ctx.db();
  const Project project = loadProject(ctx, args.id);
  std::vector<Move> moves = loadMoves(ctx, project.id);
  std::vector<Move*> entry;
  // The pointers in entry point into moves, so moves must not grow or be reordered after this
  // loop. Moves already voided are passed over, so undoing the same entry twice ends in
  // entry_not_found.
  for (Move& move : moves) {
    if (move.entryId == args.entryId && !move.voided) entry.push_back(&move);
  }
  if (entry.empty()) throw DomainError("cctv.entry_not_found", "This entry no longer exists.");
  if (project.status == "void") throw DomainError("cctv.locked", "This project is completed, so it cannot change.");
  // Completion does not lock every entry: one can still be undone if none of its moves is named by
  // a "completed" event and none has live stock movements. One such move locks the whole entry.
  if (project.status == "completed") {
    std::set<std::string> billed;
    for (const data::Row& row : db.all("SELECT moves FROM cctv_event WHERE project_id = ?1 AND kind = 'completed'",
                                       project.id)) {
      // With exceptions switched off, text that does not parse gives a discarded value, which
      // is_array() turns down; a NULL column is read as an empty list.
      const json list = json::parse(row.get<std::optional<std::string>>(0).value_or("[]"), nullptr, false);
      if (list.is_array()) {
        for (const json& id : list) {
          if (id.is_string()) billed.insert(id.get<std::string>());
        }
      }
    }
    for (const Move* move : entry) {
      if (billed.count(move->id) || !liveMovementsOf(ctx, move->id).empty()) {
        throw DomainError("cctv.locked", "This project is completed, so it cannot change.");
      }
    }
  }
  // What the site would hold without the entry: no count may go below nought.
  std::set<std::string> itemIds;
  for (Move* move : entry) {
    // Set through the pointer, this flag makes the replay below skip the move. The row itself
    // changes only at the UPDATE further down.
    move->voided = true;
    itemIds.insert(move->itemId);
  }
  for (const std::string& itemId : itemIds) {
    Quantity sent = 0;
    Quantity returned = 0;
    std::map<std::string, Quantity> batches;
    std::map<std::string, Quantity> owners;
    std::map<std::string, int> serials;
    for (const Move& move : moves) {
      if (move.voided || move.itemId != itemId) continue;
      const Quantity sign = move.kind == "send" ? 1 : -1;
      (move.kind == "send" ? sent : returned) += move.qty;
      // Tested after each move, not just on the total. With send 3000, return 2000, send 1000,
      // undoing the first send is refused at the return (0 - 2000), although a later send follows.
      if (sent - returned < 0) notPossible();
      for (const BatchPart& b : move.batches) batches[b.batchId.value_or("")] += sign * b.qty;
      for (const OwnerPart& o : move.owners) owners[o.partnerId] += sign * o.qty;
      // A send counts +1 and a return -1. Undoing the send of a serial number that has since come
      // back leaves -1, so the return has to be undone first.
      for (const std::string& s : move.serialIds) serials[s] += static_cast<int>(sign);
    }
    for (const auto& [id, qty] : batches) {
      if (qty < 0) notPossible();
    }
    for (const auto& [id, qty] : owners) {
      if (qty < 0) notPossible();
    }
    for (const auto& [id, count] : serials) {
      if (count < 0) notPossible();
    }
  }
  const std::string today = inventory::todayOf(ctx);
  std::set<std::string> touched;
  std::vector<std::string> moveIds;
  for (const Move* move : entry) moveIds.push_back(move->id);
  try {
    voidMoveStock(ctx, moveIds);
    for (const Move* move : entry) {
      auto product = db.get("SELECT product_id FROM cctv_project_item WHERE id = ?1", move->itemId);
      touched.insert(product->get<std::string>(0));
      for (const std::string& serialId : move->serialIds) {
        auto serial = db.get("SELECT status, cctv_project_id FROM product_serial WHERE id = ?1", serialId);
        if (move->kind == "send") {
          // The serial number must still point at this project; one with no project also compares
          // unequal and stops the undo.
          if (serial->get<std::optional<std::string>>(1) != project.id) notPossible();
          // Another open project whose site holds it keeps it.
          auto other = db.get(
              "SELECT m.project_id FROM cctv_move m JOIN cctv_project p ON p.id = m.project_id WHERE m.voided_at "
              "IS NULL AND m.project_id <> ?2 AND p.status IN ('open','at_site') AND m.kind = 'send' AND "
              "EXISTS (SELECT 1 FROM json_each(m.parts, '$.serialIds') j WHERE j.value = ?1) "
              "ORDER BY m.created_at DESC LIMIT 1",
              serialId, project.id);
          // Only the project link is moved here, to the newest matching send; serialToStock is not
          // called, so the number does not become available in stock.
          if (other) {
            db.run("UPDATE product_serial SET cctv_project_id = ?2, updated_at = ?3 WHERE id = ?1", serialId,
                   other->get<std::string>(0), ctx.now());
          } else {
            serialToStock(ctx, project, serialId, "Send undone", today);
          }
        } else {
          // A returned number can go back to the site only while it is in stock and tied to no
          // project. If it has been used since, the undo stops.
          if (serial->get<std::string>(0) != "in_stock" || !serial->isNull(1)) notPossible();
          serialToSite(ctx, project, serialId, "Return undone", today);
        }
      }
    }
    // Same conditions as the selection of entry above, so the rows voided are the ones that were
    // replayed.
    db.run("UPDATE cctv_move SET voided_at = ?2 WHERE entry_id = ?1 AND project_id = ?3 AND voided_at IS NULL",
           args.entryId, ctx.now(), project.id);
    // Stays inside the try, so that a stock or batch refusal from this check is also translated
    // below.
    checkLots(ctx, touched);
  } catch (const DomainError& error) {
    if (error.code() == "cctv.undo_not_possible") throw;
    // rfind(prefix, 0) == 0 tests whether the code starts with the prefix. Errors from other areas
    // pass through unchanged.
    if (error.code().rfind("stock.", 0) == 0 || error.code().rfind("batch.", 0) == 0 ||
        error.code().rfind("serial.", 0) == 0 || error.code().rfind("partner.", 0) == 0) {
      notPossible();
    }
    throw;
  }
  // A completed project keeps its status; for the others it is worked out again now that voided_at
  // is written.
  if (project.status == "open" || project.status == "at_site") setStatus(ctx, project.id, statusByMoves(ctx, project.id));
  addEvent(ctx, project.id, "undone");
  return nullptr;
}

}  // namespace vorn::areas::cctv
