// The readers every sales and purchase report is made from: the issued documents of a side
// in the range with the record filters, their lines, the payments of the range, and the
// name order. Each is one query over the documents' and payments' indexes, never one per
// row. Runs on the data worker thread inside the caller's transaction.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "areas/report_frame/services.hpp"
#include "data/database.hpp"
#include "data/money.hpp"
#include "data/operation_context.hpp"
#include "data/qty.hpp"

namespace vorn::areas::sales_reports {

using report_frame::ReportCall;

enum class Side { Sales, Purchase };

struct ReportDocument {
  std::string id;
  std::string type;
  int sign = 1;  // -1 for returns
  std::string number;
  std::string issueDate;
  std::string partyId;
  std::string partyName;
  std::string categoryId;  // "" when none
  std::string categoryName;
  data::Money subtotal = 0;
  data::Money discountTotal = 0;
  data::Money exclusiveTax = 0;
  data::Money withholding = 0;
  data::Money shipping = 0;
  data::Money adjustment = 0;
  data::Money total = 0;
  std::string dueDate;  // "" when none
  bool pos = false;     // a till sale, or a return of one
};

struct ReportLine {
  std::size_t document = 0;  // index into the documents read with it
  std::string productId;      // "" for a text line
  std::string productName;
  std::string productKind;
  std::string productCode;
  std::string description;
  std::string unit;
  // Signed by the document.
  data::Quantity qty = 0;
  data::Money rate = 0;
  data::Money amount = 0;
  data::Money discount = 0;
  data::Money taxable = 0;
  data::Money tax = 0;
  data::Money net = 0;
};

struct ReportPayment {
  std::string partyId;
  std::string partyName;
  std::string partyKind;
  std::string categoryId;
  std::string categoryName;
  std::string direction;  // in or out
  std::string kind;       // receipt, writeoff, credit
  std::string documentId;  // "" when none
  bool pos = false;
  data::Money amount = 0;
  std::string paidOn;
};

// The issued documents of the side (invoices and sales returns, or purchases and purchase
// returns) dated within the call's range, with its party, party category, product and
// product category filters; by issue date, sequence, creation, id.
std::vector<ReportDocument> reportDocuments(data::OperationContext& ctx, Side side, const ReportCall& call);
// The lines of those documents, signed; only those of the filtered product or category
// unless `wholeDocuments`.
std::vector<ReportLine> reportLines(data::OperationContext& ctx, const std::vector<ReportDocument>& documents,
                                    const ReportCall& call, bool wholeDocuments = false);
// The payments that stand, paid within the range, by the party, party category and method
// filters; by paid date, creation, id.
std::vector<ReportPayment> reportPayments(data::OperationContext& ctx, const ReportCall& call);

// Open ends of a range as dates every real date sorts between, so that a range always reads
// as a range of the date indexes.
inline constexpr const char* kFirstDay = "0000-01-01";
inline constexpr const char* kLastDay = "9999-12-31";

// An optional text as a statement's parameter: NULL when none.
inline data::Param textOrNull(const std::optional<std::string>& text) {
  return text ? data::Param(std::string_view(*text)) : data::Param(nullptr);
}

// Names without case, then ids: "by name" in every report.
bool nameBefore(const std::string& aName, const std::string& aId, const std::string& bName, const std::string& bId);

// The period key of a date for "month", "week" or "day", its label and its window clipped to
// the call's range.
std::string periodKeyOf(const std::string& date, const std::string& unit);
std::string periodLabel(const std::string& key, const std::string& unit);
std::pair<std::string, std::string> periodWindowOf(const std::string& key, const std::string& unit, const ReportCall& call);

// A drill to the document list of a side: {side, partyId?, productId?, from?, to?}.
nlohmann::json drillTo(Side side, const std::optional<std::string>& partyId, const std::optional<std::string>& productId,
                       const std::optional<std::string>& from, const std::optional<std::string>& to);

}  // namespace vorn::areas::sales_reports
