// buildReturn: a sales return of a sold build's lines through the returns area, carrying the
// sale's leftover adjustment when it takes back everything still returnable; issued at once
// when asked, or when the units come back faulty (then marked faulty and, if asked, written
// off).
#include <map>
#include <set>

#include "areas/builds/build_records.hpp"
#include "areas/builds/operations.generated.hpp"
#include "areas/documents/services.hpp"
#include "areas/inventory/services.hpp"
#include "areas/returns/services.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::builds {

using data::DomainError;
using nlohmann::json;

namespace {

// Takes back some or all of a sold build's invoice lines and, for faulty units, updates serial
// numbers and stock. buildReturn loads what is still returnable, turns the requested mode into a
// list of chosen lines, and hands that list to the returns area to create the return document.
// Issuing is a separate step, and the faulty handling runs only after it, since it needs the
// return's issue date and looks for serials that are in stock. Quantities are in thousandths
// throughout, so one serial-numbered unit is 1000.
struct SaleLine {
  std::string id;
  std::string productId;
  Quantity returnable = 0;
  std::vector<std::string> soldSerials;  // still sold on the line
};

// Subtracts issued, undeleted returns only, so a draft return does not lower what can come back.
// Lines with nothing left are still listed; buildReturn skips them where it matters.
std::vector<SaleLine> returnableLines(data::OperationContext& ctx, const std::string& saleId,
                                      const std::string& buildId) {
  std::vector<SaleLine> lines;
  for (const data::Row& row : ctx.db().all(
           "SELECT l.id, l.product_id, l.qty - coalesce((SELECT sum(r.qty) FROM document_line r JOIN document rd "
           "ON rd.id = r.document_id WHERE r.source_line_id = l.id AND rd.type = 'sales_return' AND "
           "rd.status = 'issued' AND rd.deleted_at IS NULL), 0) FROM document_line l WHERE l.document_id = ?1 "
           "AND l.build_id = ?2 ORDER BY l.line_no",
           saleId, buildId)) {
    SaleLine line{row.get<std::string>(0), row.get<std::optional<std::string>>(1).value_or(""),
                  row.get<std::int64_t>(2), {}};
    // Serials that have already left the 'sold' status are not offered again, even if they were
    // sold on this line.
    for (const data::Row& serial : ctx.db().all(
             "SELECT id FROM product_serial WHERE sold_line_id = ?1 AND status = 'sold' ORDER BY serial_key, id",
             line.id)) {
      line.soldSerials.push_back(serial.get<std::string>(0));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Adds a history row and nothing else; the caller changes the serial's status itself.
void serialEvent(data::OperationContext& ctx, const std::string& serialId, const char* kind,
                 const std::string& documentId, const std::string& on, const std::string& note) {
  ctx.db().run(
      "INSERT INTO serial_event (id, org_id, serial_id, kind, document_id, occurred_on, note, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      data::newId(), ctx.orgId(), serialId, kind, documentId, on, note, ctx.now());
}

}  // namespace

json buildReturn(Ctx& ctx, const BuildReturnArgs& args) {
  // Asked before anything is read or written, because the faulty path changes serial statuses and
  // can post stock adjustments.
  if (args.faulty) ctx.requirePermission("inventory.manage");
  const StoredBuild build = loadBuild(ctx, args.id);
  if (build.status != "sold" || !build.soldDocumentId) {
    throw DomainError("build.not_sold", "This build is not sold.");
  }
  const std::string saleId = *build.soldDocumentId;
  const std::vector<SaleLine> saleLines = returnableLines(ctx, saleId, build.id);

  std::vector<returns::ReturnedLine> chosen;
  // A string mode means everything still returnable, with every serial still sold on each line.
  // Otherwise mode is walked as a list of lines with their own quantities and serials.
  if (args.mode.is_string()) {
    for (const SaleLine& line : saleLines) {
      if (line.returnable <= 0) continue;
      chosen.push_back({line.id, line.returnable, line.soldSerials, {}});
    }
  } else {
    for (const json& given : args.mode) {
      const std::string lineId = given.at("lineId").get<std::string>();
      auto sale = std::find_if(saleLines.begin(), saleLines.end(), [&](const SaleLine& l) { return l.id == lineId; });
      // saleLines holds just this build's lines, so a line of the same invoice that belongs to
      // something else is refused too.
      if (sale == saleLines.end()) {
        throw DomainError("return.unknown_line", "This line is not on the build's sale.", lineId);
      }
      returns::ReturnedLine line{lineId, given.at("qty").get<std::int64_t>(), {}, {}};
      if (given.contains("serialIds") && given["serialIds"].is_array()) {
        line.serialIds = given["serialIds"].get<std::vector<std::string>>();
      }
      const std::set<std::string> sold(sale->soldSerials.begin(), sale->soldSerials.end());
      for (const std::string& serialId : line.serialIds) {
        if (!sold.contains(serialId)) {
          throw DomainError("serial.not_sold_on_line", "This serial number was not sold on the line being returned.",
                            serialId);
        }
      }
      // A line that still has sold serials needs exactly one id per unit: a quantity of 2000 needs
      // two ids, and 1500 can never match. Lines without such serials skip the check.
      if (!sale->soldSerials.empty() && static_cast<std::int64_t>(line.serialIds.size()) * 1000 != line.qty) {
        throw DomainError("return.serial_required", "Choose the serial number of each returned unit.", lineId);
      }
      chosen.push_back(std::move(line));
    }
  }
  if (chosen.empty()) throw DomainError("return.no_lines", "Choose at least one line to return.");

  // Everything still returnable taken back: the return also carries what is left of the
  // sale's adjustment.
  std::map<std::string, Quantity> taken;
  // The same line may be given more than once, so quantities are added up: two entries of 1000
  // count as 2000 against the line.
  for (const returns::ReturnedLine& line : chosen) taken[line.sourceLineId] += line.qty;
  // Lines with nothing left do not stand in the way; each other line must be covered in full.
  const bool everything = std::all_of(saleLines.begin(), saleLines.end(), [&](const SaleLine& line) {
    auto found = taken.find(line.id);
    return line.returnable <= 0 || (found != taken.end() && found->second >= line.returnable);
  });
  std::optional<Money> adjustment;
  if (everything) {
    // What earlier issued returns carried is taken off first: an adjustment of 500 with 200
    // already returned leaves 300. For a partial return the value stays unset.
    adjustment = ctx.db()
                     .get("SELECT d.adjustment - coalesce((SELECT sum(r.adjustment) FROM document r WHERE "
                          "r.source_document_id = d.id AND r.type = 'sales_return' AND r.status = 'issued' AND "
                          "r.deleted_at IS NULL), 0) FROM document d WHERE d.id = ?1",
                          saleId)
                     ->get<std::int64_t>(0);
  }

  const std::string returnId = returns::createReturnFromSource(ctx, saleId, chosen, adjustment);
  json out = {{"returnId", returnId}, {"number", nullptr}, {"faulty", 0}, {"writtenOff", 0}};
  // A faulty return is issued even when issue was not asked for. A return left as a draft answers
  // with a null number.
  if (!args.issue && !args.faulty) return out;
  out["number"] = documents::issueDocument(ctx, returnId);
  if (!args.faulty) return out;

  const std::string on = ctx.db().get("SELECT issue_date FROM document WHERE id = ?1", returnId)->get<std::string>(0);
  // An empty note counts as none, giving "Returned faulty" and, for write-offs, "Returned faulty,
  // written off".
  const std::string note = args.faulty->note && !args.faulty->note->empty() ? *args.faulty->note : "Returned faulty";
  const std::string writeOffNote = note + ", written off";
  Quantity faulty = 0, writtenOff = 0;
  for (const returns::ReturnedLine& line : chosen) {
    auto product = ctx.db().get(
        "SELECT p.id, p.inventory_enabled FROM document_line l JOIN product p ON p.id = l.product_id "
        "WHERE l.id = ?1",
        line.sourceLineId);
    // The join finds nothing for a line without a product, which has no stock or serials to
    // handle.
    if (!product) continue;
    const std::string productId = product->get<std::string>(0);
    const bool keepsStock = product->get<bool>(1);
    // Posts the quantity as a negative adjustment dated with the return. Products that do not keep
    // stock post nothing, though their units still count in writtenOff.
    auto takeOut = [&](Quantity qty) {
      if (!keepsStock) return;
      inventory::AdjustmentLine out;
      out.productId = productId;
      out.qty = -qty;
      out.note = writeOffNote;
      out.occurredOn = on;
      inventory::postAdjustment(ctx, out);
    };
    if (line.serialIds.empty()) {
      if (args.faulty->writeOff) {
        // Integer division drops the part below a whole unit: 2500 becomes 2000, and the remaining
        // 500 is not written off. Lines without serials never add to the faulty total.
        const Quantity units = line.qty / 1000 * 1000;
        if (units > 0) {
          takeOut(units);
          writtenOff += units;
        }
      }
      continue;
    }
    for (const std::string& serialId : line.serialIds) {
      // Only a serial now in stock can be marked faulty. This also covers an id listed twice,
      // since the first pass has already moved it out of 'in_stock'.
      if (!ctx.db().get("SELECT 1 FROM product_serial WHERE id = ?1 AND status = 'in_stock'", serialId)) continue;
      ctx.db().run("UPDATE product_serial SET status = 'faulty', updated_at = ?2 WHERE id = ?1", serialId, ctx.now());
      serialEvent(ctx, serialId, "faulty", returnId, on, note);
      faulty += 1000;
      // A written-off serial passes through 'faulty' to 'void', so its history shows both events,
      // in that order.
      if (args.faulty->writeOff) {
        ctx.db().run("UPDATE product_serial SET status = 'void', updated_at = ?2 WHERE id = ?1", serialId, ctx.now());
        takeOut(1000);
        serialEvent(ctx, serialId, "adjusted_out", returnId, on, writeOffNote);
        writtenOff += 1000;
      }
    }
  }
  // Both totals are in thousandths, so two faulty serials are reported as 2000.
  out["faulty"] = faulty;
  out["writtenOff"] = writtenOff;
  return out;
}

}  // namespace vorn::areas::builds
