// docMakeDraftFrom: an invoice draft from an issued estimate or sale order, or a purchase
// draft from an issued purchase order, for all or part of what is left of its lines.
#include "areas/documents/doc_kinds.hpp"
#include "areas/documents/operations.generated.hpp"
#include "areas/documents/services.hpp"
#include "areas/documents/source_lines.hpp"
#include "areas/documents/taxes.hpp"
#include "data/qty.hpp"

namespace vorn::areas::documents {

using nlohmann::json;

namespace {

// The line of the new draft continuing `source` for `chosen` units.
DraftInputLine carriedLine(data::OperationContext& ctx, const data::Row& source, data::Quantity chosen, bool itemLevel,
                           std::string_view target) {
  auto& db = ctx.db();
  const std::string lineId = source.get<std::string>("id");
  const data::Quantity lineQty = source.get<std::int64_t>("qty");
  DraftInputLine line;
  line.description = source.get<std::string>("description");
  line.qty = chosen;
  line.rate = source.get<std::int64_t>("rate");
  line.sourceLineId = lineId;
  line.taxRates = lineRatesOf(db, lineId);
  // Set even when the source line has no taxes, so an untaxed line carries an empty list and not
  // an unset one.
  line.taxIds.emplace();
  for (const data::Row& tax : db.all("SELECT tax_id FROM document_line_tax WHERE line_id = ?1 ORDER BY rowid", lineId)) {
    line.taxIds->push_back(tax.get<std::string>(0));
  }
  line.productId = source.get<std::optional<std::string>>("product_id");
  line.unit = source.get<std::optional<std::string>>("unit");
  // A line discount is carried only when the document discounts by item; otherwise
  // makeDraftFromSource carries the overall one.
  if (auto kind = source.get<std::optional<std::string>>("discount_kind"); itemLevel && kind) {
    // An amount of 1000 on a line of 4000 with 1000 taken becomes 1000 * 1000 / 4000 = 250. A line
    // of zero quantity gets 0, which avoids dividing by zero.
    const std::int64_t value = source.get<std::int64_t>("discount_value");
    // A percent holds for any part of the line; an amount is shared by the units taken.
    line.discount = *kind == "percent"
                        ? json{{"kind", "percent"}, {"bp", value}}
                        : json{{"kind", "amount"}, {"minor", lineQty == 0 ? 0 : data::mulDiv(value, chosen, lineQty)}};
  }
  line.buildId = source.get<std::optional<std::string>>("build_id");
  line.buildPartId = source.get<std::optional<std::string>>("build_part_id");

  // An invoice takes the technician, serial numbers and picks from stocked batches; the other
  // target takes the batch details written on the line and the partner.
  if (target == "invoice") {
    if (auto staff = source.get<std::optional<std::string>>("staff_id")) {
      DraftInputLineTechnician technician;
      technician.staffId = *staff;
      if (auto kind = source.get<std::optional<std::string>>("commission_kind")) {
        technician.commission = LineCommission{*kind, source.get<std::int64_t>("commission_value")};
      }
      line.technician = std::move(technician);
    }
    // One serial number per whole unit taken, of those linked to the line still in stock.
    std::vector<std::string> serialIds;
    // Quantities are in thousandths and the division drops the fraction, so 2500 asks for two
    // serials. With fewer in stock, the line carries fewer.
    for (const data::Row& serial : db.all(
             "SELECT ps.id FROM document_line_serial ls JOIN product_serial ps ON ps.id = ls.serial_id "
             "WHERE ls.line_id = ?1 AND ps.status = 'in_stock' ORDER BY ls.rowid LIMIT ?2",
             lineId, chosen / 1000)) {
      serialIds.push_back(serial.get<std::string>(0));
    }
    if (!serialIds.empty()) line.serialIds = std::move(serialIds);
    std::vector<DraftInputLineBatchPicksItem> picks;
    // Counts down what the picks still have to cover, so together they never exceed the chosen
    // quantity.
    data::Quantity toCover = chosen;
    for (const data::Row& pick : db.all(
             "SELECT b.batch_id, b.qty, max(pb.qty, 0) FROM document_line_batch b "
             "JOIN product_batch pb ON pb.id = b.batch_id WHERE b.line_id = ?1 ORDER BY b.rowid",
             lineId)) {
      // Takes the least of the source's pick, the batch's present stock and what is still
      // uncovered. For 5000 chosen, a pick of 3000 from a batch now holding 2000 gives 2000, and a
      // next pick of 4000 from a full enough batch gives 3000. If the batches run short, the rest
      // stays without a pick.
      const data::Quantity take =
          std::min({pick.get<std::int64_t>(1), pick.get<std::int64_t>(2), toCover});
      // Skips a batch with no stock, and every batch after the quantity is covered.
      if (take <= 0) continue;
      picks.push_back({pick.get<std::string>(0), take});
      toCover -= take;
    }
    if (!picks.empty()) line.batchPicks = std::move(picks);
  } else {
    if (auto batchNo = source.get<std::optional<std::string>>("batch_no")) {
      line.batch = DraftInputLineBatch{*batchNo, source.get<std::optional<std::string>>("batch_expiry_on"),
                                       source.get<std::optional<std::string>>("batch_made_on")};
    }
    line.partnerId = source.get<std::optional<std::string>>("partner_id");
  }
  return line;
}

}  // namespace

// Checks the source, settles how much of each line to take, then builds the lines through
// carriedLine and the document fields around them. The source's type decides the target, which in
// turn decides what linesLeft counts and which stock details a line carries.
std::string makeDraftFromSource(data::OperationContext& ctx, const std::string& sourceId,
                                const std::optional<std::vector<ChosenLine>>& lines) {
  auto& db = ctx.db();
  const data::Row source = sourceDocument(ctx, sourceId);
  checkConversionSource(source);
  const std::string_view target = conversionTarget(source.get<std::string>("type"));
  const std::vector<LineLeft> left = linesLeft(ctx, sourceId, target, "", true);

  std::vector<ChosenLine> asked;
  // A list that is given is used as it stands, even when empty; only a missing one means
  // everything left.
  if (lines) {
    asked = *lines;
  } else {
    for (const LineLeft& line : left) {
      // Lines already used up are left out, so they do not reach the draft with a zero quantity.
      if (line.remaining() > 0) asked.push_back({line.lineId, line.remaining()});
    }
  }
  const std::map<std::string, data::Quantity> chosen = chosenLines(
      asked, left, "The line does not belong to this document", "More than is left on the source document");

  // True only when nothing was counted against any line before and each is now taken in full. For
  // a line of 4000 with 1000 already counted, taking the remaining 3000 still makes this a part.
  bool whole = true;
  for (const LineLeft& line : left) {
    auto taken = chosen.find(line.lineId);
    if (line.counted != 0 || (taken == chosen.end() ? 0 : taken->second) != line.qty) whole = false;
  }

  const bool itemLevel = source.get<std::string>("discount_level") == "item";
  DraftInput input;
  input.lines.emplace();
  data::Money chosenValue = 0;  // D: the chosen units at their rates
  for (const data::Row& line : db.all("SELECT * FROM document_line WHERE document_id = ?1 ORDER BY line_no", sourceId)) {
    auto taken = chosen.find(line.get<std::string>("id"));
    if (taken == chosen.end()) continue;
    // Summed before any discount, as the share of the subtotal that an overall amount discount is
    // split by.
    chosenValue += data::qtyAmount(line.get<std::int64_t>("rate"), taken->second);
    input.lines->push_back(carriedLine(ctx, line, taken->second, itemLevel, target));
  }

  // A percent is carried unchanged, while an amount shrinks with the part taken: 500 off a
  // subtotal of 10000, with lines worth 4000 chosen, becomes 200. A zero subtotal gives 0 instead
  // of a division by zero.
  if (auto kind = source.get<std::optional<std::string>>("discount_kind"); !itemLevel && kind) {
    const std::int64_t value = source.get<std::int64_t>("discount_value");
    const data::Money subtotal = source.get<std::int64_t>("subtotal");
    input.overallDiscount =
        *kind == "percent"
            ? json{{"kind", "percent"}, {"bp", value}}
            : json{{"kind", "amount"}, {"minor", subtotal == 0 ? 0 : data::mulDiv(value, chosenValue, subtotal)}};
  }

  input.type = std::string(target);
  input.partyId = source.get<std::string>("party_id");
  input.discountLevel = source.get<std::string>("discount_level");
  input.issueDate = todayOf(ctx);
  input.sourceDocumentId = sourceId;
  input.taxRates = validDocumentRates(db, ctx.orgId(), documentRatesOf(db, sourceId));
  // Shipping and adjustment belong to the whole order: a part carries neither.
  input.shipping = whole ? source.get<std::int64_t>("shipping") : 0;
  input.adjustment = whole ? source.get<std::int64_t>("adjustment") : 0;
  input.note = source.get<std::optional<std::string>>("note");
  input.terms = source.get<std::optional<std::string>>("terms");
  return createDraftDocument(ctx, input);
}

json docMakeDraftFrom(Ctx& ctx, const DocMakeDraftFromArgs& args) {
  // createDraftDocument checks the target kind's permission.
  return makeDraftFromSource(ctx, args.sourceId, args.lines);
}

}  // namespace vorn::areas::documents
