// The rules the payments area's operations share: the money and texts of a command's
// arguments as they are kept, the document types that take payments and the voucher keys. Runs on
// the data worker thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/documents/services.hpp"
#include "areas/payments/services.hpp"
#include "areas/payments/shapes.generated.hpp"

namespace vorn::areas::payments {

// An amount of 0 or more, or "payment.invalid_amount".
Money paymentAmount(Money amount);
// A trimmed text, none when absent or blank.
std::optional<std::string> trimmedText(const std::optional<std::string>& text);

// A payment the editor typed beside the bill.
IssuePayment issuePaymentOf(const IssuedPayment& given);
// The editor's commission draft, its value as typed (a number as its JSON text).
documents::CommissionDraft commissionDraftOf(const CommissionInput& given);

// The direction money moves for a document type paid directly, empty when none: invoice
// in, purchase out, purchase return in.
std::string_view directionOf(std::string_view type);

// A method the caller named must be the shop's; otherwise the automatic one.
std::optional<std::string> methodOrAutomatic(data::OperationContext& ctx,
                                             const std::optional<std::string>& given);

// The standing receipts of a voucher key: "v:<direction>:<number>", or "p:<id>" for an old
// receipt without a number. A credit note's refund is never a voucher. Empty when none.
struct VoucherRows {
  std::string direction;
  std::optional<std::string> voucherNo;
  std::vector<data::Row> rows;  // id, document_id, party_id, method_id, slip_uri, repair_job_id,
                                // cctv_project_id, advance_of, direction
};
VoucherRows voucherRows(data::OperationContext& ctx, const std::string& key);

}  // namespace vorn::areas::payments
