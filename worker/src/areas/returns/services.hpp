// What other areas use of returns: a draft return made from the chosen lines of an issued
// invoice or purchase (service work returns a sold build through it). Runs inside the
// caller's transaction on the worker thread; a refusal leaves nothing once the caller rolls
// back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "areas/documents/services.hpp"
#include "data/money.hpp"
#include "data/operation_context.hpp"
#include "data/qty.hpp"

namespace vorn::areas::returns {

// One source line taken back: its quantity (thousandths), the serial numbers of the units and,
// for a batch-tracked product, the batches they go back to.
struct ReturnedLine {
  std::string sourceLineId;
  data::Quantity qty = 0;
  std::vector<std::string> serialIds;
  std::vector<documents::DraftInputLineBatchPicksItem> batchPicks;
};

// A draft sales return of an issued invoice, or a draft purchase return of an issued
// purchase, dated today with the source's party and discount level; its id. Choices of one
// source line add up. Each line copies the source line's description, rate, taxes, product,
// unit (and a purchase's partner) and carries its share of an amount discount. Refuses
// "return.not_returnable" (another kind), "document.not_issued", "return.no_lines",
// "return.unknown_line", "return.invalid_qty", "return.exceeds_sold",
// "return.serial_required" and the draft's own refusals.
std::string createReturnFromSource(data::OperationContext& ctx, const std::string& sourceId,
                                   const std::vector<ReturnedLine>& lines,
                                   std::optional<data::Money> adjustment = std::nullopt);

}  // namespace vorn::areas::returns
