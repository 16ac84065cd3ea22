/*
 * Keeps the fixed table of document kinds and answers questions about a kind or a document's state
 * from its arguments alone. Lookups go through findKind; kindOf turns its null into a domain
 * error, and permissionFor relies on that, so an unknown type throws before any permission is
 * chosen. The return, conversion and progress rules compare type names directly instead of reading
 * the table, so a new or renamed kind must be changed in both places.
 */
#include "areas/documents/doc_kinds.hpp"

#include <array>

#include "data/domain_error.hpp"
#include "data/values_text.hpp"

namespace vorn::areas::documents {

namespace {

constexpr std::array<std::string_view, 0> kNothing{};
constexpr std::array<std::string_view, 2> kFromEstimateOrOrder{"sale_order", "estimate"};
constexpr std::array<std::string_view, 1> kFromInvoice{"invoice"};
constexpr std::array<std::string_view, 1> kFromSalesReturn{"sales_return"};
constexpr std::array<std::string_view, 1> kFromPurchaseOrder{"purchase_order"};
constexpr std::array<std::string_view, 1> kFromPurchase{"purchase"};
constexpr std::array<std::string_view, 2> kEstimateStatuses{"expired", "invoiced"};
constexpr std::array<std::string_view, 1> kOrderStatuses{"fulfilled"};

// The spans in each row point at the arrays above, which have static storage, so rows and pointers
// to them stay valid for the whole run.
const std::array<DocKind, 9> kKinds = {{
    {"invoice", "client", "Invoice", "in", false, false, kFromEstimateOrOrder, kNothing},
    {"sales_return", "client", "Sales Return", "", false, true, kFromInvoice, kNothing},
    {"credit_note", "client", "Credit Note", "", false, true, kFromSalesReturn, kNothing},
    {"estimate", "client", "Estimate", "", false, false, kNothing, kEstimateStatuses},
    {"sale_order", "client", "Sale Order", "", false, false, kNothing, kOrderStatuses},
    {"purchase", "supplier", "Purchase", "out", true, false, kFromPurchaseOrder, kNothing},
    {"purchase_return", "supplier", "Purchase Return", "in", true, true, kFromPurchase, kNothing},
    {"purchase_order", "supplier", "Purchase Order", "", true, false, kNothing, kOrderStatuses},
    {"delivery_note", "client", "Delivery Note", "", false, false, kFromInvoice, kNothing},
}};

}  // namespace

std::span<const DocKind> docKinds() { return kKinds; }

const DocKind* findKind(std::string_view type) {
  for (const DocKind& kind : kKinds) {
    if (kind.type == type) return &kind;
  }
  return nullptr;
}

const DocKind& kindOf(std::string_view type) {
  if (const DocKind* kind = findKind(type)) return *kind;
  throw data::DomainError("document.invalid_input", "Unknown document type: " + data::quoted(type));
}

bool isReturn(std::string_view type) { return type == "sales_return" || type == "purchase_return"; }

bool isConversion(std::string_view type, std::string_view sourceType) {
  return (type == "invoice" && (sourceType == "estimate" || sourceType == "sale_order")) ||
         (type == "purchase" && sourceType == "purchase_order");
}

std::string_view permissionFor(std::string_view type, DocAction action) {
  // Comes before the switch, so purchase kinds need this permission even for viewing.
  if (kindOf(type).purchaseKind) return "purchases.manage";
  switch (action) {
    case DocAction::kView:
      return "";
    case DocAction::kSaveDraft:
    case DocAction::kIssue:
      return "sales.create";
    case DocAction::kVoid:
      return "sales.void";
    case DocAction::kEditIssued:
      return "sales.edit";
  }
  return "sales.create";
}

std::string_view paymentStatus(data::Money total, data::Money paid) {
  // Tested first, so a zero total with nothing paid is "paid", as is an overpayment; 100 with 40
  // paid falls through to "partial".
  if (total - paid <= 0) return "paid";
  if (paid == 0) return "unpaid";
  return "partial";
}

bool isOverdue(std::string_view status, data::Money balance, const std::optional<std::string>& dueDate,
               std::string_view today) {
  // Dates compare as text, so both must share a format that sorts by time; a document due today is
  // not overdue.
  return status == "issued" && balance > 0 && dueDate && !dueDate->empty() && *dueDate < today;
}

std::string progressOf(std::string_view type, std::string_view status,
                       const std::optional<std::string>& manualStatus, const Carried& carried) {
  if (status == "void") return "void";
  if (status != "issued") return "open";
  if (type == "estimate") {
    // For an estimate, carried lines outrank the manual status; for orders below, the manual
    // status wins.
    if (carried.any) return "invoiced";
    return manualStatus.value_or("open");
  }
  if (type == "sale_order" || type == "purchase_order") {
    if (manualStatus) return *manualStatus;
    if (!carried.any) return "open";
    // Two of three lines carried in full leaves `all` false, giving "partial".
    if (carried.all && !carried.partial) return "completed";
    return "partial";
  }
  return "open";
}

}  // namespace vorn::areas::documents
