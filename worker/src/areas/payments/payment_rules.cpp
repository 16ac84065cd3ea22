// The shared rules of the payments area's operations.
#include "areas/payments/payment_rules.hpp"

#include "areas/payment_methods/services.hpp"
#include "data/domain_error.hpp"
#include "data/values_text.hpp"

namespace vorn::areas::payments {

using data::DomainError;
using nlohmann::json;

// Turns the payment and commission input of a command into the values the area keeps, and answers
// which way money moves, which payment method applies and which rows make up a voucher.
// issuePaymentOf passes each amount through paymentAmount and each optional text but the date
// through trimmedText. The lookups at the end read the database of the context they are given and
// filter by its org. Refusals are thrown as DomainError.
Money paymentAmount(Money amount) {
  if (amount < 0) {
    throw DomainError("payment.invalid_amount",
                      "Amount must be a positive integer: " + std::to_string(amount));
  }
  return amount;
}

std::optional<std::string> trimmedText(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed(data::trimSpace(*text));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

IssuePayment issuePaymentOf(const IssuedPayment& given) {
  IssuePayment payment;
  payment.amount = paymentAmount(given.amount);
  payment.paidOn = given.paidOn;
  payment.note = trimmedText(given.note);
  payment.methodId = trimmedText(given.methodId);
  payment.slipUri = trimmedText(given.slipUri);
  if (given.tendered) payment.tendered = paymentAmount(*given.tendered);
  return payment;
}

documents::CommissionDraft commissionDraftOf(const CommissionInput& given) {
  documents::CommissionDraft draft;
  draft.staffId = given.staffId;
  draft.kind = given.kind;
  // An absent value and a JSON null both end as null here, and so as an empty text below.
  const json typed = given.value.value_or(json());
  // A string is taken without dump(), which would wrap it in quotes: "5" stays 5, and the number
  // 12.5 becomes the text 12.5. A boolean, array or object gives an empty text.
  draft.value = typed.is_string()   ? typed.get<std::string>()
                : typed.is_number() ? typed.dump()
                                    : "";
  draft.payNow = given.payNow;
  return draft;
}

std::string_view directionOf(std::string_view type) {
  if (type == "invoice" || type == "purchase_return") return "in";
  if (type == "purchase") return "out";
  return "";
}

std::optional<std::string> methodOrAutomatic(data::OperationContext& ctx,
                                             const std::optional<std::string>& given) {
  // Only an absent id picks the automatic method; a blank one is looked up like any other, so trim
  // it with trimmedText first.
  if (!given) return payment_methods::automaticPaymentMethod(ctx);
  // The org is part of the lookup, so another shop's method id is refused just like an unknown
  // one.
  if (!ctx.db().get("SELECT 1 FROM payment_method WHERE org_id = ?1 AND id = ?2", ctx.orgId(),
                    *given)) {
    throw DomainError("payment.method_not_found", "Payment method not found");
  }
  return given;
}

VoucherRows voucherRows(data::OperationContext& ctx, const std::string& key) {
  static constexpr std::string_view kColumns =
      "SELECT p.id, p.document_id, p.party_id, p.method_id, p.slip_uri, p.repair_job_id, "
      "p.cctv_project_id, "
      "p.advance_of, p.direction FROM payment p ";
  // NOT EXISTS also keeps rows with no document, such as advances, which an inner join to document
  // would drop.
  static constexpr std::string_view kNotRefund =
      " AND NOT EXISTS (SELECT 1 FROM document d WHERE d.id = p.document_id AND d.type = "
      "'credit_note')";
  VoucherRows found;
  if (key.starts_with("v:in:") || key.starts_with("v:out:")) {
    found.direction = key.starts_with("v:in:") ? "in" : "out";
    // The prefix is the direction plus three characters, "v:" and ":". For "v:in:42" that is 2 + 3
    // = 5, leaving "42".
    found.voucherNo = key.substr(found.direction.size() + 3);
    // Found through the number's index: the unary + keeps SQLite off the numbering index,
    // which would walk every receipt of the direction.
    found.rows = ctx.db().all(
        std::string(kColumns) +
            "WHERE p.org_id = ?1 AND p.voucher_no = ?2 AND p.kind = 'receipt' AND "
            "p.reversed_at IS NULL AND +coalesce(p.voucher_direction, p.direction) = ?3" +
            std::string(kNotRefund) + " ORDER BY p.created_at, p.id",
        ctx.orgId(), *found.voucherNo, found.direction);
  } else if (key.starts_with("p:")) {
    found.rows = ctx.db().all(
        std::string(kColumns) +
            "WHERE p.org_id = ?1 AND p.id = ?2 AND p.kind = 'receipt' AND p.voucher_no IS NULL "
            "AND p.reversed_at IS NULL" +
            std::string(kNotRefund),
        ctx.orgId(), key.substr(2));
    // An old receipt's key carries no direction, so it comes from column 8 of kColumns; keep that
    // order. With no row it stays empty, whereas a "v:" key sets it even when nothing is found, so
    // test rows for a match.
    if (!found.rows.empty()) found.direction = found.rows.front().get<std::string>(8);
  }
  return found;
}

}  // namespace vorn::areas::payments
