// The repair of CCTV projects after an online sync pulled changes from another device (see
// services.hpp). One project at a time, each in its own savepoint.
#include <algorithm>
#include <map>

#include "areas/cctv/plan.hpp"
#include "areas/cctv/services.hpp"
#include "areas/inventory/services.hpp"
#include "areas/payments/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::cctv {

namespace {

// Brings advances and projects back in step after a sync, working from the rows now in the
// database. reconcileCctvAfterSync first runs repairAdvance over the advances split at several
// moments, then repairProject over the projects not in `skip`, each call in its own transaction.
// repairProject works in a fixed order: status and invoice, then stock movements, then serial
// numbers, because the later steps depend on the status worked out first. moveRepairs and
// serialRepairs count earlier repairs from the note texts those repairs left behind, which stops
// two devices from undoing each other without end.
constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;

// An advance applied on two devices is split at two moments. Keeps the first moment whose
// splits cover the whole advance on an issued invoice; at each later moment, the splits on
// another invoice whose live payments all come straight from this advance are reversed, and a
// repair job pointing to that invoice points to the kept one again. Answers whether anything
// changed; `twice` is set when splits of more than one moment still count.
bool repairAdvance(data::OperationContext& ctx, const std::string& advanceId, Money amount, bool& twice) {
  auto& db = ctx.db();
  // Keyed by created_at, so splits written at one moment form one application of the advance and
  // the loops below run from the earliest to the latest.
  std::map<std::int64_t, std::vector<data::Row>> moments;
  for (data::Row& r : db.all("SELECT id, document_id, amount, reversed_at IS NOT NULL, created_at FROM payment WHERE "
                             "advance_of = ?1 ORDER BY created_at, id",
                             advanceId)) {
    moments[r.get<std::int64_t>(4)].push_back(std::move(r));
  }
  // A single moment cannot be a double application; `twice` keeps the false set by the caller.
  if (moments.size() < 2) return false;
  std::optional<std::int64_t> kept;
  std::optional<std::string> keptInvoice;
  for (const auto& [at, splits] : moments) {
    Money sum = 0;
    std::optional<std::string> invoice;
    for (const data::Row& split : splits) {
      sum += split.get<std::int64_t>(2);
      // A split without a document still counts towards the sum, but it cannot name the invoice to
      // keep.
      if (split.isNull(1)) continue;
      if (db.get("SELECT 1 FROM document WHERE id = ?1 AND type = 'invoice' AND status = 'issued' AND deleted_at IS "
                 "NULL",
                 split.get<std::string>(1))) {
        invoice = split.get<std::string>(1);
      }
    }
    // Both conditions must hold. For an advance of 1000, a moment with splits of 600 and 400 adds
    // up to 1000 and is kept if one of them is on an issued invoice; a moment with only 600 is
    // passed over.
    if (sum == amount && invoice) {
      kept = at;
      keptInvoice = invoice;
      break;
    }
  }
  bool changed = false;
  if (kept) {
    for (const auto& [at, splits] : moments) {
      // Moments up to the kept one are not touched; only later applications are candidates for
      // reversal.
      if (at <= *kept) continue;
      for (const data::Row& split : splits) {
        if (split.get<std::int64_t>(3) != 0 || split.isNull(1)) continue;
        const std::string invoice = split.get<std::string>(1);
        if (invoice == *keptInvoice) continue;
        // IS NOT treats NULL as a value, so an ordinary payment, whose advance_of is NULL, also
        // counts as money from elsewhere. With such a payment the invoice keeps its splits, and
        // the double count is reported through `twice` instead.
        const bool allFromAdvance = !db.get("SELECT 1 FROM payment WHERE document_id = ?1 AND reversed_at IS NULL AND "
                                            "advance_of IS NOT ?2 LIMIT 1",
                                            invoice, advanceId);
        if (!allFromAdvance) continue;
        // Reversing one split does not spoil the test for the next one on the same invoice,
        // because the query above looks only at payments that are still live.
        payments::reversePayments(ctx, {split.get<std::string>(0)}, ctx.now());
        db.run("UPDATE repair_job SET invoice_document_id = ?2, updated_at = ?3 WHERE invoice_document_id = ?1",
               invoice, *keptInvoice, ctx.now());
        changed = true;
      }
    }
  }
  // Asks the database again instead of using the loaded rows, whose reversed flag dates from
  // before the reversals above.
  int counting = 0;
  for (const auto& [at, splits] : moments) {
    const bool live = std::any_of(splits.begin(), splits.end(), [&](const data::Row& split) {
      return db.get("SELECT 1 FROM payment WHERE id = ?1 AND reversed_at IS NULL", split.get<std::string>(0))
          .has_value();
    });
    if (live) ++counting;
  }
  twice = counting > 1;
  return changed;
}

// How many times a move's site movement was written again after a sync.
std::int64_t moveRepairs(data::OperationContext& ctx, const std::string& moveId) {
  // Voided movements are counted too, so a movement that is written and voided over and over still
  // reaches the limit. The pattern must match the suffix repairProject hands to postMoveStock.
  return ctx.db()
      .get("SELECT count(*) FROM stock_movement WHERE cctv_move_id = ?1 AND note LIKE '% (after sync)'", moveId)
      ->get<std::int64_t>(0);
}

// How many times a serial number was put right by a reconciliation in the last 24 hours.
std::int64_t serialRepairs(data::OperationContext& ctx, const std::string& serialId) {
  // The patterns match the endings of the texts repairProject gives to serialToSite and
  // serialToStock. Rewording those texts without changing the patterns would make the count stay
  // at zero and lift the repair limit.
  return ctx.db()
      .get("SELECT count(*) FROM serial_event WHERE serial_id = ?1 AND created_at > ?2 AND (note LIKE '% (after "
           "sync)' OR note LIKE '% back in stock')",
           serialId, ctx.now() - kDayMs)
      ->get<std::int64_t>(0);
}

// Answers whether anything changed; what is left as it is goes in `leftAlone`.
bool repairProject(data::OperationContext& ctx, const std::string& projectId,
                   std::vector<ReconcileConflict>& leftAlone) {
  auto& db = ctx.db();
  bool changed = false;
  Project project = loadProject(ctx, projectId);
  // Read from the events, not from the status column, so a cancellation decides the outcome
  // whatever status the project row holds.
  const bool cancelled =
      db.get("SELECT 1 FROM cctv_event WHERE project_id = ?1 AND kind = 'cancelled'", project.id).has_value();
  const std::vector<std::string> live = liveInvoices(ctx, project);
  // 1. Status, invoice and completion date.
  std::string status;
  std::optional<std::string> invoice = project.invoiceId;
  std::optional<std::string> completedOn = project.completedOn;
  if (cancelled) {
    status = "void";
    // A cancelled project keeps its invoice link only while that invoice is still live.
    if (invoice && std::find(live.begin(), live.end(), *invoice) == live.end()) invoice.reset();
  } else if (!live.empty()) {
    status = "completed";
    // The first entry is the default, which is the project's own invoice when that is live. The
    // loop then prefers the first invoice holding an unreversed payment of this project.
    invoice = live.front();
    for (const std::string& id : live) {
      if (db.get("SELECT 1 FROM payment WHERE document_id = ?1 AND cctv_project_id = ?2 AND reversed_at IS NULL",
                 id, project.id)) {
        invoice = id;
        break;
      }
    }
    completedOn = db.get("SELECT issue_date FROM document WHERE id = ?1", *invoice)->get<std::string>(0);
  } else {
    // Without a live invoice a project cannot stay completed: it goes back to at_site or open
    // depending on its moves, and the link and date are cleared.
    status = statusByMoves(ctx, project.id);
    invoice.reset();
    completedOn.reset();
  }
  // Writing only on a difference keeps the version and updated_at still when nothing is wrong, and
  // lets the function answer false.
  if (status != project.status || invoice != project.invoiceId || completedOn != project.completedOn) {
    db.run("UPDATE cctv_project SET status = ?2, invoice_document_id = ?3, completed_on = ?4, updated_at = ?5, "
           "version = version + 1 WHERE id = ?1",
           project.id, status, invoice, completedOn, ctx.now());
    project.status = status;
    project.invoiceId = invoice;
    project.completedOn = completedOn;
    changed = true;
  }
  // 2. Site stock: one live movement per live move while the project is open or at the site.
  const std::vector<Item> items = loadItems(ctx, project.id);
  const std::vector<Move> moves = loadMoves(ctx, project.id);
  // Uses the status just worked out. For a completed or void project this is false, so the
  // movements of all its moves are voided below.
  const bool atSite = status == "open" || status == "at_site";
  inventory::StockPosting extra;
  std::set<std::string> touched;
  for (const Move& move : moves) {
    std::vector<std::string> movements = liveMovementsOf(ctx, move.id);
    // The number of movements allowed to stay. A live move with three live movements keeps index
    // 0, the oldest, and voids 1 and 2; a voided move keeps none.
    const std::size_t keep = atSite && !move.voided ? 1 : 0;
    for (std::size_t i = keep; i < movements.size(); ++i) extra.voids.push_back(movements[i]);
  }
  if (!extra.voids.empty()) {
    inventory::postStock(ctx, extra);
    changed = true;
  }
  if (atSite) {
    for (const Move& move : moves) {
      // Queried afresh after the voids were posted, so only a move that now has no live movement
      // gets a new one.
      if (move.voided || move.noStock || !liveMovementsOf(ctx, move.id).empty()) continue;
      for (const Item& item : items) {
        if (item.id != move.itemId || !item.inventory) continue;
        if (moveRepairs(ctx, move.id) >= kRepeatedRepairs) {
          leftAlone.push_back({project.id,
                               "CCTV stock: left as it is after repeated repairs; sync every device and check the "
                               "project"});
          continue;
        }
        // The suffix is what moveRepairs counts the next time.
        postMoveStock(ctx, project, item, move, " (after sync)");
        touched.insert(item.productId);
        changed = true;
      }
    }
  }
  // 3. Serial numbers: the site's linked again, others let go.
  const std::string today = inventory::todayOf(ctx);
  std::set<std::string> onSite;
  if (atSite) {
    for (const Item& item : items) {
      for (const std::string& serialId : siteOf(moves, item.id).serialIds) {
        // Added before the checks below, so a serial number that is skipped as sold or repaired
        // too often is not then let go by the second loop.
        onSite.insert(serialId);
        auto serial = db.get("SELECT status, cctv_project_id FROM product_serial WHERE id = ?1", serialId);
        if (!serial || serial->get<std::optional<std::string>>(1) == project.id) continue;
        if (serial->get<std::string>(0) == "sold") continue;
        if (serialRepairs(ctx, serialId) >= kRepeatedRepairs) {
          leftAlone.push_back({serialId,
                               "CCTV stock: serial number left as it is after repeated repairs; sync every device "
                               "and check it",
                               "product_serial"});
          continue;
        }
        serialToSite(ctx, project, serialId, "Brought in step (after sync)", today);
        changed = true;
      }
    }
  }
  // Handles the serial numbers linked to the project but not expected at the site. When the
  // project is neither open nor at the site, onSite is empty and every linked one comes through
  // here.
  for (const data::Row& row :
       db.all("SELECT id FROM product_serial WHERE cctv_project_id = ?1 ORDER BY id", project.id)) {
    const std::string serialId = row.get<std::string>(0);
    if (onSite.count(serialId)) continue;
    if (serialRepairs(ctx, serialId) >= kRepeatedRepairs) {
      leftAlone.push_back({serialId,
                           "CCTV stock: serial number left as it is after repeated repairs; sync every device and "
                           "check it",
                           "product_serial"});
      continue;
    }
    serialToStock(ctx, project, serialId, "back in stock", today);
    changed = true;
  }
  // Comes last because it checks batches and serial counts together, which only agree once
  // movements and serial links have both been repaired. Only products with a rewritten movement
  // are checked.
  checkLots(ctx, touched);
  return changed;
}

}  // namespace

// Advances are handled before projects because repairProject chooses an invoice by its unreversed
// payments, and repairAdvance may reverse some. Only a DomainError is turned into a conflict; any
// other exception leaves this function and ends the run.
ReconcileResult reconcileCctvAfterSync(data::OperationContext& ctx, const std::vector<std::string>& skip) {
  ReconcileResult result;
  // 1. Advances of projects and repair jobs split at more than one moment, the advance itself
  // not on an invoice.
  std::vector<std::pair<std::string, Money>> advances;
  for (const data::Row& row : ctx.db().all(
           "SELECT a.id, a.amount FROM payment a WHERE a.org_id = ?1 AND a.advance_of IS NULL AND a.document_id IS "
           "NULL AND (a.cctv_project_id IS NOT NULL OR a.repair_job_id IS NOT NULL) AND (SELECT count(DISTINCT "
           "s.created_at) FROM payment s WHERE s.advance_of = a.id) > 1 ORDER BY a.created_at, a.id",
           ctx.orgId())) {
    advances.emplace_back(row.get<std::string>(0), row.get<std::int64_t>(1));
  }
  for (const auto& [advanceId, amount] : advances) {
    try {
      bool twice = false;
      // The transaction hands back the answer of repairAdvance, so `repaired` goes up only when
      // something was changed.
      if (ctx.db().transaction([&] { return repairAdvance(ctx, advanceId, amount, twice); })) ++result.repaired;
      if (twice) {
        result.leftAlone.push_back(
            {advanceId, "An advance may be counted twice: check the payments of this customer", "payment"});
      }
    } catch (const data::DomainError& error) {
      result.conflicts.push_back({advanceId, "CCTV stock: " + std::string(error.what()), "payment"});
    }
  }
  std::vector<std::string> ids;
  for (const data::Row& row :
       ctx.db().all("SELECT id FROM cctv_project WHERE org_id = ?1 ORDER BY created_at, id", ctx.orgId())) {
    ids.push_back(row.get<std::string>(0));
  }
  for (const std::string& id : ids) {
    if (std::find(skip.begin(), skip.end(), id) != skip.end()) continue;
    try {
      // Collected per project and joined to the result only after the transaction succeeds. A
      // project that fails is reported as a conflict alone, without notes from work that was
      // rolled back.
      std::vector<ReconcileConflict> leftAlone;
      if (ctx.db().transaction([&] { return repairProject(ctx, id, leftAlone); })) ++result.repaired;
      result.leftAlone.insert(result.leftAlone.end(), leftAlone.begin(), leftAlone.end());
    } catch (const data::DomainError& error) {
      result.conflicts.push_back({id, "CCTV stock: " + std::string(error.what())});
    }
  }
  return result;
}

}  // namespace vorn::areas::cctv
