// clearShopData (command, all topics): removes the shop's records (products, parties but
// the walk-in client, documents, payments, expenses, stock, payroll and service work) and
// starts every numbering series again from 1. The organization, its settings, taxes,
// payment methods, categories, terms, custom fields, staff and partners stay. Runs alone
// in the queue, after the checks of checkBeforeClear.
//
//   args:   {confirm: "CLEAR", onlyCopy: <bool>}
//   answer: {cleared: true, pushed: <bool>}
//   errors: "permission.denied", "clear.confirm", "clear.safety_copy_needed",
//           "clear.offline", "clear.only_copy", "backup.safety_copy_failed"
//   A failure leaves every record as it was.
#include <stdexcept>

#include "areas/system/clear_checks.hpp"
#include "areas/system/operations.generated.hpp"
#include "areas/system/services.hpp"
#include "areas/system/shop_rules.hpp"

namespace vorn::areas::system {

using nlohmann::json;
namespace asio = boost::asio;

namespace {

// Children before their parents.
constexpr std::string_view kEmptied[] = {
    "pay_run", "pay_item", "attendance", "worker", "supplier_claim", "warranty_claim_event",
    "warranty_claim", "warranty_cover", "commission", "credit_allocation", "serial_event",
    "document_line_serial", "document_line_batch", "document_line_tax", "stock_owner_move",
    "partner_entry", "stock_batch_move", "stock_cost_dirty", "stock_cost_meta", "stock_cost",
    "stock_movement", "payment", "cctv_event", "cctv_move", "cctv_project_item", "cctv_project",
    "recurring_run", "recurring_invoice", "pc_build_part", "pc_build", "repair_job_event",
    "repair_job", "document_line", "document", "expense_line", "expense", "product_serial",
    "product_batch", "product_tax", "product"};

void clearRecords(data::Database& db, const std::string& orgId) {
  db.exec("PRAGMA foreign_keys = OFF");
  try {
    db.transaction([&] {
      // The guards of the append-only ledger would refuse the deletions: they step aside
      // and come back as stored. The capture triggers stay, so online sync hears of every
      // deletion.
      std::vector<std::pair<std::string, std::string>> guards;
      for (const data::Row& row : db.all(
               "SELECT name, sql FROM main.sqlite_master WHERE type = 'trigger' AND substr(name, 1, 4) <> 'sync' "
               "ORDER BY name")) {
        guards.emplace_back(row.get<std::string>(0), row.get<std::string>(1));
      }
      for (const auto& guard : guards) db.exec("DROP TRIGGER main.\"" + guard.first + "\"");
      for (std::string_view table : kEmptied) {
        if (db.get("SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?1", std::string(table))) {
          db.exec("DELETE FROM main.\"" + std::string(table) + "\"");
        }
      }
      const std::optional<std::string> walkIn = walkInClient(db, orgId);
      db.run("DELETE FROM party WHERE org_id = ?1 AND id IS NOT ?2", orgId, walkIn);
      db.run("UPDATE document_sequence SET next_seq = 1 WHERE org_id = ?1", orgId);
      for (const auto& guard : guards) db.exec(guard.second);
      // Foreign keys are off for the deletions; what is left must still hold together
      // before it is committed.
      auto broken = db.all("PRAGMA main.foreign_key_check");
      if (!broken.empty()) {
        throw std::runtime_error("Clearing would leave records of " + broken.front().get<std::string>(0) +
                                 " pointing at removed records");
      }
    });
  } catch (...) {
    db.exec("PRAGMA foreign_keys = ON");
    throw;
  }
  db.exec("PRAGMA foreign_keys = ON");
}

}  // namespace

asio::awaitable<json> clearShopData(Ctx& ctx, ClearShopDataArgs args) {
  co_await checkBeforeClear(ctx, args.confirm.value_or(""), args.onlyCopy, ClearKind::kShop);
  try {
    clearRecords(ctx.db(), ctx.orgId());
  } catch (...) {
    announceWholeShop(ctx);
    throw;
  }
  announceWholeShop(ctx);
  bool pushed = false;
  if (shopSyncs(ctx.db())) {
    // The removals go out now; whether they all went is the answer's `pushed`.
    co_await syncNowQuietly(ctx);
    data::Database& db = ctx.db();
    auto status = db.get("SELECT last_error FROM sync_state WHERE id = 1");
    pushed = status && status->isNull(0) && pendingRecords(db) == 0;
  }
  json answer = json::object();
  answer["cleared"] = true;
  answer["pushed"] = pushed;
  co_return answer;
}

}  // namespace vorn::areas::system
