// returnStart: a draft return of the chosen lines of an issued invoice or purchase, made by
// createReturnFromSource in the command's one transaction.
#include "areas/returns/operations.generated.hpp"
#include "areas/returns/return_rules.hpp"
#include "areas/returns/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::returns {

using data::DomainError;
using data::Money;
using data::Quantity;
using nlohmann::json;

// Reads the source, merges the choices, copies prices, discounts and taxes from the source's
// lines, and has checkFormLines test the result before the draft is created. The permission is
// required here as well, so callers other than returnStart are covered.
std::string createReturnFromSource(data::OperationContext& ctx, const std::string& sourceId,
                                   const std::vector<ReturnedLine>& chosen, std::optional<Money> adjustment) {
  auto& db = ctx.db();
  auto source = db.get(
      "SELECT type, status, party_id, discount_level, discount_kind, discount_value, subtotal FROM document "
      "WHERE org_id = ?1 AND id = ?2 AND deleted_at IS NULL",
      ctx.orgId(), sourceId);
  if (!source) throw DomainError("document.not_found", "This document no longer exists.");
  const std::string sourceType = source->get<std::string>("type");
  if (sourceType != "invoice" && sourceType != "purchase") {
    throw DomainError("return.not_returnable", "This type of document cannot be returned.");
  }
  if (source->get<std::string>("status") != "issued") {
    throw DomainError("document.not_issued", "The document being returned is not issued");
  }
  // Only invoice and purchase get past the type check above, so "not an invoice" means a purchase
  // here.
  const FormKind& kind = formKind(sourceType == "invoice" ? "sales" : "purchase");
  ctx.requirePermission(documents::permissionFor(kind.type, documents::DocAction::kSaveDraft));
  if (chosen.empty()) throw DomainError("return.no_lines", "Choose at least one item to return.");

  // Choices of one source line add up, in the order the source lists its lines.
  std::map<std::string, ReturnedLine> merged;
  for (const ReturnedLine& line : chosen) {
    ReturnedLine& into = merged[line.sourceLineId];
    into.sourceLineId = line.sourceLineId;
    // Two choices of one line, 1000 and 2000, become a single line of 3000. Serial numbers are
    // joined without dropping repeats; checkFormLines refuses a repeated one later.
    into.qty += line.qty;
    into.serialIds.insert(into.serialIds.end(), line.serialIds.begin(), line.serialIds.end());
    into.batchPicks.insert(into.batchPicks.end(), line.batchPicks.begin(), line.batchPicks.end());
  }

  // Discounts sit either on the lines or on the whole document. This flag decides which of the two
  // is carried over, so that a return does not receive both.
  const bool itemLevel = source->get<std::string>("discount_level") == "item";
  documents::DraftInput input;
  input.type = std::string(kind.type);
  input.partyId = source->get<std::string>("party_id");
  input.issueDate = todayOf(ctx);
  input.discountLevel = source->get<std::string>("discount_level");
  input.sourceDocumentId = sourceId;
  input.adjustment = adjustment.value_or(0);
  // Creates the empty list inside the optional; the loop below pushes into it and its size is read
  // afterwards.
  input.lines.emplace();
  // The source lines' taxes, read once, each line's in the order they were written.
  std::map<std::string, std::vector<std::pair<std::string, std::optional<std::int64_t>>>> taxesOf;
  for (const data::Row& tax : db.all("SELECT t.line_id, t.tax_id, t.rate_bp FROM document_line_tax t "
                                     "JOIN document_line l ON l.id = t.line_id WHERE l.document_id = ?1 "
                                     "ORDER BY t.rowid",
                                     sourceId)) {
    taxesOf[tax.get<std::string>(0)].emplace_back(tax.get<std::string>(1), tax.get<std::optional<std::int64_t>>(2));
  }
  // The returned lines' value before discounts, used further down to size the share of a
  // document-wide amount discount.
  Money returnedGross = 0;
  for (const data::Row& row : db.all(
           "SELECT id, product_id, description, unit, qty, rate, discount_kind, discount_value, partner_id "
           "FROM document_line WHERE document_id = ?1 ORDER BY line_no",
           sourceId)) {
    auto taken = merged.find(row.get<std::string>(0));
    if (taken == merged.end()) continue;
    const ReturnedLine& choice = taken->second;
    documents::DraftInputLine line;
    line.sourceLineId = choice.sourceLineId;
    line.productId = row.get<std::optional<std::string>>(1);
    line.description = row.get<std::string>(2);
    line.unit = row.get<std::optional<std::string>>(3);
    line.qty = choice.qty;
    // The rate comes from the source line, not from the caller, so goods go back at the price they
    // were sold or bought for.
    line.rate = row.get<std::int64_t>(5);
    if (sourceType == "purchase") line.partnerId = row.get<std::optional<std::string>>(8);
    const Quantity sold = row.get<std::int64_t>(4);
    const auto discountKind = row.get<std::optional<std::string>>(6);
    // A percentage fits any quantity and is copied as it is. A fixed amount covers the whole line
    // and is cut to the returned part: 900 on a line of 3000, with 1000 returned, gives 300.
    if (itemLevel && discountKind == "percent") {
      line.discount = json{{"kind", "percent"}, {"bp", row.get<std::int64_t>(7)}};
    } else if (itemLevel && discountKind == "amount") {
      line.discount = json{{"kind", "amount"}, {"minor", shareOf(row.get<std::int64_t>(7), choice.qty, sold)}};
    }
    // Both are created even when the line has no taxes, so the draft states an empty set of taxes
    // instead of leaving the field absent.
    line.taxIds.emplace();
    line.taxRates.emplace();
    if (auto taxes = taxesOf.find(choice.sourceLineId); taxes != taxesOf.end()) {
      for (const auto& [taxId, rate] : taxes->second) {
        line.taxIds->push_back(taxId);
        // A tax stored without a rate is still listed by id, but gets no entry among the rates.
        if (rate) (*line.taxRates)[taxId] = *rate;
      }
    }
    if (!choice.serialIds.empty()) line.serialIds = choice.serialIds;
    if (!choice.batchPicks.empty()) line.batchPicks = choice.batchPicks;
    // The rate is per whole unit and the quantity in thousandths, hence the division: rate 250
    // with quantity 1500 adds 375. This has to come before the line is moved into the list.
    returnedGross += data::mulDiv(line.rate, line.qty, 1000);
    input.lines->push_back(std::move(line));
  }
  // An id that is not a line of this source was never met in the loop, so fewer lines than choices
  // means that at least one choice was foreign.
  if (input.lines->size() != merged.size()) {
    throw DomainError("return.unknown_line", "The item does not belong to this document.");
  }
  if (!itemLevel) {
    const auto discountKind = source->get<std::optional<std::string>>("discount_kind");
    const std::int64_t value = source->get<std::int64_t>("discount_value");
    if (discountKind == "percent") {
      input.overallDiscount = json{{"kind", "percent"}, {"bp", value}};
    } else if (discountKind == "amount") {
      // A fixed discount on the whole document is shared out by value: 1000 on a subtotal of
      // 10000, with goods worth 2500 returned, gives 250. A subtotal of 0 gives 0.
      input.overallDiscount =
          json{{"kind", "amount"}, {"minor", shareOf(value, returnedGross, source->get<std::int64_t>("subtotal"))}};
    }
  }
  // There is no `self` yet because the draft is not stored. Quantities over the limit and wrong
  // serial numbers are refused here, before anything is created.
  checkFormLines(ctx, kind, sourceId, input, nullptr);
  return documents::createDraftDocument(ctx, input);
}

json returnStart(Ctx& ctx, const ReturnStartArgs& args) {
  // The kind names the source's type: a purchase's id under the sales kind is no source.
  const FormKind& kind = formKind(args.kind);
  // Who may not make the kind's returns learns nothing of its sources either.
  const std::string_view permission = documents::permissionFor(kind.type, documents::DocAction::kSaveDraft);
  if (!permission.empty()) ctx.requirePermission(permission);
  auto type = ctx.db().get("SELECT type FROM document WHERE org_id = ?1 AND id = ?2 AND deleted_at IS NULL",
                           ctx.orgId(), args.sourceId);
  // Only the mix-up of invoice and purchase is answered here. A missing document or one of another
  // type goes on to createReturnFromSource, which has its own errors for those.
  if (type && type->get<std::string>(0) != kind.sourceType &&
      (type->get<std::string>(0) == "invoice" || type->get<std::string>(0) == "purchase")) {
    throw DomainError("document.not_found", "This document no longer exists.");
  }
  std::vector<ReturnedLine> lines;
  // Copies the page's lines into the form createReturnFromSource takes; absent serial numbers or
  // batch picks become empty lists, which it treats as none given.
  for (const StartLine& line : args.lines) {
    ReturnedLine returned;
    returned.sourceLineId = line.sourceLineId;
    returned.qty = line.qty;
    returned.serialIds = line.serialIds.value_or(std::vector<std::string>{});
    for (const auto& pick : line.batchPicks.value_or(decltype(line.batchPicks)::value_type{})) {
      returned.batchPicks.push_back({pick.batchId, pick.qty});
    }
    lines.push_back(std::move(returned));
  }
  return createReturnFromSource(ctx, args.sourceId, lines, args.adjustment);
}

}  // namespace vorn::areas::returns
