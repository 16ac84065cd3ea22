// The figures every profit report is made of, each read in one query over its index: the
// sales value and the service lines of a range, the stock cost ledger's sums (the shop's
// part: what partners own is taken off), the partner parts of sales and of cost movements,
// expenses with commission and write-offs, and the rows of profit by product. Runs on the
// data worker thread; readers of the cost ledger bring it up to date first.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "areas/money_reports/money_query.hpp"
#include "data/money.hpp"
#include "data/qty.hpp"

namespace vorn::areas::money_reports {

// Brings the shop's stock cost cache up to date before a ledger read.
void freshCosts(data::OperationContext& ctx);

// The partner-owned part of one sale or sales-return line of an issued document, valued
// as the partner's account values it; signed (a return is negative).
struct PartnerSalePart {
  std::string documentId;
  std::string productId;
  std::string issueDate;
  data::Quantity qty = 0;
  data::Money sale = 0;
  data::Money shopShare = 0;
};
std::vector<PartnerSalePart> partnerSaleParts(data::OperationContext& ctx, const std::string& low,
                                              const std::string& high);

// The partners' part of one stock movement (their owner moves on it), signed as stored.
struct PartnerStep {
  std::string productId;
  std::string kind;
  std::string occurredOn;
  data::Quantity movementQty = 0;  // the whole movement's quantity
  data::Quantity qty = 0;    // the partners' quantity
  data::Money value = 0;     // the partners' value change
  data::Money cogs = 0;      // minus the value for sales, returns and stock lost
};
// By movement id, for the movements dated from `low` to `high`.
std::map<std::string, PartnerStep> partnerSteps(data::OperationContext& ctx, const std::string& low,
                                                const std::string& high);

// Partner transfers (owner moves without a stock movement) up to `high`: the value that
// left the shop's own stock for a partner's (negative when it came back).
struct PartnerTransfer {
  std::string productId;
  std::string occurredOn;
  data::Money value = 0;
};
std::vector<PartnerTransfer> partnerTransfers(data::OperationContext& ctx, const std::string& high);

// A line's service cost: the unit service cost times the quantity, rounded once on the
// line's own size, then signed, so a return takes back exactly what its sale counted.
data::Money lineServiceCost(data::Money unitServiceCost, data::Quantity qty, int sign);

// Kinds of the cost ledger.
bool isLost(const std::string& kind, data::Quantity qty);
bool isAdded(const std::string& kind, data::Quantity qty);

// Expenses of a range as the profit statements take them.
struct ExpenseFigures {
  data::Money lines = 0;              // every expense line dated in the range
  data::Money chargedToPartners = 0;  // lines of expenses charged to a partner
  data::Money commission = 0;         // earned on the issued invoices of the range
  data::Money writeOffs = 0;
  std::vector<std::pair<std::string, data::Money>> categories;  // by name
  data::Money expenses() const { return lines + commission - chargedToPartners; }
};
ExpenseFigures expenseFigures(data::OperationContext& ctx, const ReportRange& range);

// One row of profit by product (or by the first line of a text line's description).
struct ProductProfit {
  std::string key;  // product id, or "text:" and the folded first line
  std::optional<std::string> productId;
  std::string name;
  std::string unit;
  std::optional<std::string> parentId;
  std::string parentName;
  std::optional<std::string> categoryId;
  std::string categoryName;
  bool service = false;
  bool hasSales = false;
  bool partnerTouched = false;
  data::Quantity qty = 0;
  data::Money sale = 0;
  data::Money cost = 0;  // cost of goods and service cost
  data::Money serviceCost = 0;
  data::Quantity costQty = 0;
  data::Money profit() const { return sale - cost; }
};
// Every product (and text line) with a sale or a costed movement in the range, by name.
std::vector<ProductProfit> productProfitRows(data::OperationContext& ctx, const ReportRange& range);

// What the cost-of-goods statement adds up beside the product rows.
struct CogsFigures {
  data::Money sold = 0;  // the shop's value change of sales, returns and stock lost
  data::Money back = 0;
  data::Money lost = 0;
};
CogsFigures cogsFigures(data::OperationContext& ctx, const ReportRange& range, bool partnerStock);

// The service lines and the sales value of a range.
struct SalesFigures {
  data::Money salesValue = 0;  // taxable totals of invoices less those of sales returns
  data::Money serviceIncome = 0;
  data::Money serviceCost = 0;
  data::Money partnerSales = 0;
  data::Money partnerShare = 0;
};
SalesFigures salesFigures(data::OperationContext& ctx, const ReportRange& range, bool partnerStock);

// The profit summary from its parts.
ProfitSummary summaryOf(const SalesFigures& sales, data::Money costOfGoods,
                        const ExpenseFigures& expenses, bool partnerStock);

// The summary lines under the periodic and wise statements.
void appendSummaryLines(data::ReportDoc& doc, const ProfitSummary& summary, std::size_t width);

}  // namespace vorn::areas::money_reports
