#include "areas/inventory/lot_args.hpp"
#include "areas/inventory/lots.hpp"
#include "areas/inventory/operations.generated.hpp"

namespace vorn::areas::inventory {

// faulty, back (in stock again), void, or writeOff (void, with the unit taken out of
// stock). Any other action is refused rather than taken as a write-off: a page that sends
// a misspelt action must not lose a unit of stock.
nlohmann::json serialAction(Ctx& ctx, const SerialActionArgs& args) {
  auto& db = ctx.db();
  const std::string& id = args.id;
  auto row = db.get("SELECT s.product_id, s.status, s.serial, p.inventory_enabled FROM product_serial s "
                    "JOIN product p ON p.id = s.product_id WHERE s.org_id = ?1 AND s.id = ?2",
                    ctx.orgId(), id);
  if (!row) throw data::DomainError("serial.not_found", "This serial number no longer exists");
  const std::string& action = args.action;
  const std::string status = row->get<std::string>(1);
  const std::string today = todayOf(ctx);
  auto setStatus = [&](const char* to) {
    db.run("UPDATE product_serial SET status = ?2, updated_at = ?3 WHERE id = ?1", id, to, ctx.now());
  };
  auto from = [&](std::initializer_list<const char*> allowed) {
    for (const char* state : allowed) {
      if (status == state) return;
    }
    throw data::DomainError("serial.invalid_move", "serial " + row->get<std::string>(2) + " is " + status);
  };
  if (action == "faulty") {
    from({"in_stock"});
    setStatus("faulty");
    serialEvent(ctx, id, "faulty", today, std::nullopt);
  } else if (action == "back") {
    from({"faulty"});
    setStatus("in_stock");
    serialEvent(ctx, id, "returned", today, "Back in stock");
  } else if (action == "void") {
    from({"in_stock", "faulty"});
    setStatus("void");
    serialEvent(ctx, id, "voided", today, std::nullopt);
  } else if (action == "writeOff") {
    from({"in_stock", "faulty"});
    setStatus("void");
    if (row->get<bool>(3)) {
      postLotAdjustment(ctx, row->get<std::string>(0), -1000, std::nullopt, "Write off " + row->get<std::string>(2),
                        {});
    }
    serialEvent(ctx, id, "adjusted_out", today, "Written off");
  } else {
    throw data::DomainError("serial.unknown_action", "unknown serial action " + action);
  }
  return nullptr;
}

}  // namespace vorn::areas::inventory
