// The rows several money reports and their charts share: the periodic profit, the tax
// periods and the cash-flow months, each computed once for the report and for its chart.
// Runs on the data worker thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "areas/money_reports/money_query.hpp"
#include "data/money.hpp"

namespace vorn::areas::money_reports {

// One period of the periodic profit statement.
struct ProfitPeriod {
  std::string key;
  data::Money sale = 0;
  data::Money cost = 0;         // cost of goods, or opening + purchases + added - closing
  data::Money purchases = 0;    // stock method: purchases and stock added
  data::Money change = 0;       // stock method: closing - opening
  data::Money serviceCost = 0;
  data::Money profit() const { return sale - cost - serviceCost; }
};
// The listed periods (a sale, cost or service cost other than 0), in key order.
std::vector<ProfitPeriod> profitPeriods(data::OperationContext& ctx, const ReportRange& range, Unit unit,
                                        bool stockMethod);

// One period of the tax report: each tax's sales and purchase amounts, and the side totals
// without and with withholding.
struct TaxPeriod {
  std::string key;
  std::map<std::string, data::Money> sales;     // by tax id
  std::map<std::string, data::Money> purchase;  // by tax id
  data::Money output = 0;   // sales taxes that are not withholding
  data::Money input = 0;
  data::Money outputWithheld = 0;
  data::Money inputWithheld = 0;
};
struct TaxInfo {
  std::string name;
  std::int64_t rateBp = 0;
  bool withholding = false;
};
struct TaxFigures {
  std::vector<TaxPeriod> periods;     // key order
  std::map<std::string, TaxInfo> taxes;  // every tax with an amount, by id
};
TaxFigures taxFigures(data::OperationContext& ctx, const ReportRange& range, Unit unit);

// One month of the cash flow.
struct CashMonth {
  std::string key;  // "2026-03"
  data::Money moneyIn = 0;
  data::Money moneyOut = 0;
  data::Money expenses = 0;
  data::Money fromPartners = 0;
  data::Money toPartners = 0;
  data::Money advancesBack = 0;
  data::Money salaryAdvances = 0;
  data::Money commissionPaid = 0;
  data::Money closing = 0;
  data::Money net() const {
    return moneyIn - moneyOut - expenses + fromPartners - toPartners + advancesBack - salaryAdvances -
           commissionPaid;
  }
};
struct CashFlow {
  bool partners = false;
  bool payroll = false;
  data::Money opening = 0;
  std::vector<CashMonth> months;  // every month from the first to the last
};
CashFlow cashFlow(data::OperationContext& ctx, const ReportRange& range);

// Receipts of a range by payment method: received and paid, methods by name.
struct MethodTotals {
  std::string methodId;  // empty: none
  std::string name;
  data::Money received = 0;
  data::Money paid = 0;
};
std::vector<MethodTotals> methodTotals(data::OperationContext& ctx, const ReportRange& range,
                                       const ReportFilter& filter);

}  // namespace vorn::areas::money_reports
