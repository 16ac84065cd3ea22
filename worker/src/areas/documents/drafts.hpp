// The checks and line writing every save of a document runs (the drafts themselves are
// services.hpp's). Each runs inside the caller's transaction on the worker thread; a failure
// leaves the stored document as it was once the caller rolls back.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/operation_context.hpp"
#include "areas/documents/document_input.hpp"
#include "areas/documents/document_totals.hpp"
#include "areas/documents/services.hpp"
#include "areas/partner_stock/services.hpp"

namespace vorn::areas::documents {

// What a document held before an edit: its party and, per stored line, product and taxes.
struct PreviousState {
  std::string partyId;
  struct Line {
    std::optional<std::string> productId;
    std::set<std::string> taxIds;
  };
  std::map<std::string, Line> lines;  // by line id
};


// The checks of a save, in the order a save runs them.
std::vector<TotalsTax> checkDocumentReferences(data::OperationContext& ctx, const DocumentInput& input,
                                               const PreviousState* previous);
void checkDocumentSource(data::OperationContext& ctx, const DocumentInput& input, const std::string* self);
struct ServiceSnapshot {
  bool service = false;
  data::Money serviceCost = 0;
};
std::vector<ServiceSnapshot> serviceSnapshot(data::OperationContext& ctx, const DocumentInput& input);

// Refuses line values a stored line cannot hold: negative or fractional quantities and
// rates, batch-pick quantities that are not whole thousandths.
void checkLineValues(const DocumentInput& input);
// The header fields a save stores, by the header rules, or their refusals.
struct StoredHeader {
  std::optional<std::string> discountKind;
  std::int64_t discountValue = 0;
  std::optional<std::string> customValues;
  std::optional<std::string> signature;
  std::optional<std::string> images;
  std::optional<std::string> imageDescription;
};
StoredHeader storedHeader(const DocumentInput& input);
// The named parameters of the document row a save writes: `id`, `org`, `type`, `by` (the
// staff member who acts), `now`, the header fields and the totals. They refer to the values
// given, which must outlive them.
data::Named documentRowParams(data::OperationContext& ctx, const std::string& id, const DocumentInput& input,
                              const DocumentTotals& totals, const StoredHeader& header,
                              const std::optional<std::string>& by);
// Runs the checks of a save in their order and answers the totals to store.
DocumentTotals checkAndTotal(data::OperationContext& ctx, const DocumentInput& input, const std::string* self);

// Writes the lines of `documentId` from `input` with their totals, then the document-level
// tax rates into the line-tax rows.
void writeLines(data::OperationContext& ctx, const std::string& documentId, const DocumentInput& input,
                const DocumentTotals& totals);
// "batch.not_tracked" for a line that picks batches, or (purchase, purchase order) names a
// batch number, without naming a stock-keeping product tracked by batch.
void checkBatchTracking(data::OperationContext& ctx, const DocumentInput& input);
// Links the serial numbers a line names (`serialIds`) to the stored line, each checked to
// be one of the shop's serials of the line's product.
void linkSerials(data::OperationContext& ctx, const std::string& lineId, const LineInput& line);

// An issued document's lines written again in place: the stored lines numbered out of the
// way, the ones not in `keptIds` deleted, each input updating the stored line it names
// (`lineId`) or inserting a new one, then every line's tax rows. Answers the line ids in
// input order.
std::vector<std::string> rewriteLines(data::OperationContext& ctx, const std::string& documentId,
                                      const std::vector<std::string>& storedIds,
                                      const std::set<std::string>& keptIds, const DocumentInput& input,
                                      const DocumentTotals& totals);

// A stored line as issuing and stock posting read it.
struct StoredLine {
  std::string id;
  std::optional<std::string> productId;
  std::optional<std::string> sourceLineId;
  data::Quantity qty = 0;
  data::Money rate = 0;
  std::string description;
  // The line's own discount (item-level discounts); a share of an overall discount is not one.
  data::Money discount = 0;
};
// The document's lines by line_no.
std::vector<StoredLine> storedLines(data::Database& db, const std::string& id);
// A return may not take back more of a line than was sold on it, counting the issued
// returns of its kind already made of it (other than `self`, a return being edited).
void checkReturnedLines(data::OperationContext& ctx, const std::string& type,
                        const std::vector<StoredLine>& lines, const std::string* self);
// Invoices, purchases and both returns move stock; the other kinds post nothing.
bool isStockKind(std::string_view type);
// One movement per line that names a stock-keeping product with a quantity, all in one
// posting through the stock ledger so that the issue check sees the document's own lines
// in order. Each movement's stock owners are written with it; an edited document's lines
// keep the owners they had (`earlier`, by line id) as far as those still hold the units.
// `unchangedLines`: the lines an edit posts again as they were (batch owners kept as they are).
void postDocumentStock(data::OperationContext& ctx, const std::string& id, const std::string& type,
                       const std::string& issueDate, const std::vector<StoredLine>& lines,
                       const std::map<std::string, partner_stock::EarlierLine>& earlier = {},
                       const std::set<std::string>& unchangedLines = {});

}  // namespace vorn::areas::documents
